#include "platform/posix/SequenceCut.h"

#include <algorithm>

namespace {

constexpr char escape = '\x1b';

// The parameters and intermediates between ESC [ and the final byte.
bool isParameterByte(char byte) {
    return byte >= 0x20 && byte <= 0x3f;
}

// The length of the control sequence's part that `rest` still owes, given
// what of it `begun` (from its ESC on) already holds.
std::size_t restOfSequence(std::string_view begun, std::string_view rest) {
    std::size_t at = 0;
    if (begun.size() == 1) {
        // ESC alone: the next byte says what it is; only ESC [ goes on.
        if (rest.empty()) return 0;
        if (rest[0] != '[') return 1;
        at = 1;
    } else if (begun[1] != '[' ||
               std::any_of(begun.begin() + 2, begun.end(), [](char byte) { return !isParameterByte(byte); })) {
        // A sequence of two bytes, or one whose final byte (or whatever
        // else ended it) went out.
        return 0;
    }
    while (at < rest.size() && isParameterByte(rest[at])) ++at;
    return std::min(at + 1, rest.size());
}

// The continuation bytes that `rest` still owes a UTF-8 character that the
// end of `sent` began.
std::size_t restOfCharacter(std::string_view sent, std::string_view rest) {
    std::size_t continuations = 0;
    for (std::size_t back = 1; back <= std::min<std::size_t>(sent.size(), 4); ++back) {
        const auto byte = static_cast<unsigned char>(sent[sent.size() - back]);
        if ((byte & 0xc0) == 0x80) {
            ++continuations;
            continue;
        }
        const std::size_t length = byte >= 0xf0 ? 4 : byte >= 0xe0 ? 3 : byte >= 0xc0 ? 2 : 1;
        if (length <= continuations + 1) return 0;
        const std::size_t owed = length - continuations - 1;
        std::size_t taken = 0;
        while (taken < owed && taken < rest.size() && (static_cast<unsigned char>(rest[taken]) & 0xc0) == 0x80) {
            ++taken;
        }
        return taken;
    }
    return 0;
}

}  // namespace

std::size_t SequenceCut::completion(std::string_view sent, std::string_view rest) {
    const std::size_t lastEscape = sent.rfind(escape);
    if (lastEscape != std::string_view::npos) {
        const std::size_t owed = restOfSequence(sent.substr(lastEscape), rest);
        if (owed > 0) return owed;
    }
    return restOfCharacter(sent, rest);
}
