/*
 * Matches a whole name against a wildcard pattern, byte by byte: "*" takes any run of bytes, "?"
 * takes one, brackets hold a set and a backslash makes the next byte plain. matches walks pattern
 * and name together; at a "[" it asks endOfSet for the closing bracket and inSet for the verdict.
 * Separators get no special treatment, so "*" also runs across a "/".
 */
#include "archive/NameGlob.h"

#include <utility>

namespace {

// Only ASCII letters are folded, whatever the locale; other bytes stay as they are.
char lower(char byte) {
    return byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte - 'A' + 'a') : byte;
}

char upper(char byte) {
    return byte >= 'a' && byte <= 'z' ? static_cast<char>(byte - 'a' + 'A') : byte;
}

}  // namespace

NameGlob::NameGlob(std::string pattern, Case letterCase) : pattern_(std::move(pattern)), case_(letterCase) {}

bool NameGlob::same(char a, char b) const {
    return case_ == Case::Ignored ? lower(a) == lower(b) : a == b;
}

// Gives the index of the closing "]", or npos when there is none: 3 for "[]a]", npos for "[]".
std::size_t NameGlob::endOfSet(std::size_t at) const {
    std::size_t index = at + 1;
    if (index < pattern_.size() && (pattern_[index] == '!' || pattern_[index] == '^')) ++index;
    // A "]" first in the set is one of its bytes.
    if (index < pattern_.size() && pattern_[index] == ']') ++index;
    for (; index < pattern_.size(); ++index) {
        if (pattern_[index] == ']') return index;
    }
    return std::string::npos;
}

bool NameGlob::inSet(std::size_t open, std::size_t close, char byte) const {
    std::size_t index = open + 1;
    const bool negated = pattern_[index] == '!' || pattern_[index] == '^';
    if (negated) ++index;
    // char may be signed, which would put bytes above 127 before the letters in a range.
    const auto code = [](char c) { return static_cast<unsigned char>(c); };
    const auto holds = [&](char c) {
        for (std::size_t item = index; item < close; ++item) {
            const char first = pattern_[item];
            // A "-" right before the closing bracket is a plain byte: "[a-]" holds "a" and "-".
            if (item + 2 < close && pattern_[item + 1] == '-') {
                if (code(first) <= code(c) && code(c) <= code(pattern_[item + 2])) return true;
                item += 2;
            } else if (first == c) {
                return true;
            }
        }
        return false;
    };
    bool found = holds(byte);
    // The byte is folded, not the ends of a range: "b" is found in "[A-C]" as "B". Negation comes
    // last, so "[!a]" refuses "A" too.
    if (!found && case_ == Case::Ignored) found = holds(lower(byte)) || holds(upper(byte));
    return found != negated;
}

bool NameGlob::matches(std::string_view name) const {
    // The usual backtracking over the last "*": on a mismatch the bytes the
    // star took grow by one and the rest is tried again.
    std::size_t at = 0;
    std::size_t in = 0;
    std::size_t starAt = std::string::npos;
    std::size_t starIn = 0;
    while (in < name.size()) {
        if (at < pattern_.size()) {
            const char wanted = pattern_[at];
            if (wanted == '*') {
                starAt = at++;
                starIn = in;
                continue;
            }
            if (wanted == '?') {
                ++at;
                ++in;
                continue;
            }
            if (wanted == '[') {
                const std::size_t close = endOfSet(at);
                if (close != std::string::npos) {
                    if (inSet(at, close, name[in])) {
                        at = close + 1;
                        ++in;
                        continue;
                    }
                } else if (same('[', name[in])) {
                    ++at;
                    ++in;
                    continue;
                }
            } else {
                const bool escaped = wanted == '\\' && at + 1 < pattern_.size();
                if (same(pattern_[escaped ? at + 1 : at], name[in])) {
                    at += escaped ? 2 : 1;
                    ++in;
                    continue;
                }
            }
        }
        if (starAt == std::string::npos) return false;
        // For "*ab" and "aab", "b" fails against the second "a"; the star then takes one byte and
        // "ab" fits the rest.
        at = starAt + 1;
        in = ++starIn;
    }
    while (at < pattern_.size() && pattern_[at] == '*') ++at;
    return at == pattern_.size();
}
