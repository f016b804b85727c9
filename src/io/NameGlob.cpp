#include "io/NameGlob.h"

#include <optional>

#include "core/Utf8.h"

namespace {

char32_t lower(char32_t character) {
    return character >= U'A' && character <= U'Z' ? character - U'A' + U'a' : character;
}

}  // namespace

bool NameGlob::caseCounts(char32_t inPattern, char32_t inName) {
    return inPattern == inName;
}

bool NameGlob::asciiCaseIgnored(char32_t inPattern, char32_t inName) {
    return lower(inPattern) == lower(inName);
}

NameGlob::NameGlob(std::string_view pattern, Syntax syntax, LetterCase same)
    : syntax_(syntax), same_(same), written_(pattern), pattern_(charactersOf(pattern)) {}

std::u32string NameGlob::charactersOf(std::string_view text) const {
    std::u32string characters;
    characters.reserve(text.size());
    while (!text.empty()) {
        const std::optional<Utf8::Character> character =
            syntax_ == Syntax::Wildcards ? Utf8::first(text) : std::nullopt;
        if (character) {
            characters.push_back(character->code);
            text.remove_prefix(character->length);
        } else {
            // A byte of its own; in the Wildcards syntax one that is not
            // UTF-8 becomes a surrogate half, which no character decodes
            // to, so that it is the same as that byte only.
            const auto byte = static_cast<unsigned char>(text.front());
            characters.push_back(static_cast<char32_t>(syntax_ == Syntax::Wildcards ? 0xDC00U + byte : byte));
            text.remove_prefix(1);
        }
    }
    return characters;
}

std::size_t NameGlob::endOfSet(std::size_t at) const {
    std::size_t index = at + 1;
    if (index < pattern_.size() && (pattern_[index] == U'!' || pattern_[index] == U'^')) ++index;
    // A "]" first in the set is one of its characters.
    if (index < pattern_.size() && pattern_[index] == U']') ++index;
    for (; index < pattern_.size(); ++index) {
        if (pattern_[index] == U']') return index;
    }
    return std::u32string::npos;
}

bool NameGlob::inSet(std::size_t open, std::size_t close, char32_t character) const {
    std::size_t index = open + 1;
    const bool negated = pattern_[index] == U'!' || pattern_[index] == U'^';
    if (negated) ++index;
    bool found = false;
    for (std::size_t item = index; item < close && !found; ++item) {
        if (item + 2 < close && pattern_[item + 1] == U'-') {
            // A range of bytes: any of them may be the same as the one named.
            for (char32_t member = pattern_[item]; member <= pattern_[item + 2] && !found; ++member) {
                found = same_(member, character);
            }
            item += 2;
        } else {
            found = same_(pattern_[item], character);
        }
    }
    return found != negated;
}

bool NameGlob::matches(std::string_view text) const {
    const std::u32string name = charactersOf(text);
    const bool shell = syntax_ == Syntax::Shell;
    // The usual backtracking over the last "*": on a mismatch the
    // characters the star took grow by one and the rest is tried again.
    std::size_t at = 0;
    std::size_t in = 0;
    std::size_t starAt = std::u32string::npos;
    std::size_t starIn = 0;
    while (in < name.size()) {
        if (at < pattern_.size()) {
            const char32_t wanted = pattern_[at];
            if (wanted == U'*') {
                starAt = at++;
                starIn = in;
                continue;
            }
            if (wanted == U'?') {
                ++at;
                ++in;
                continue;
            }
            const std::size_t close = shell && wanted == U'[' ? endOfSet(at) : std::u32string::npos;
            if (close != std::u32string::npos) {
                if (inSet(at, close, name[in])) {
                    at = close + 1;
                    ++in;
                    continue;
                }
            } else {
                const bool escaped = shell && wanted == U'\\' && at + 1 < pattern_.size();
                if (same_(pattern_[escaped ? at + 1 : at], name[in])) {
                    at += escaped ? 2 : 1;
                    ++in;
                    continue;
                }
            }
        }
        if (starAt == std::u32string::npos) return false;
        at = starAt + 1;
        in = ++starIn;
    }
    while (at < pattern_.size() && pattern_[at] == U'*') ++at;
    return at == pattern_.size();
}
