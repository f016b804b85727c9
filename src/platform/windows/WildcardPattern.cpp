#include "platform/windows/WildcardPattern.h"

#include <cstddef>

namespace {

bool isHighSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool isLowSurrogate(char16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// The UTF-16 units of the character that starts at `at`: two for a
// surrogate pair, so that `?` stands for a whole character.
std::size_t unitsOfCharacterAt(std::u16string_view text, std::size_t at) {
    return at + 1 < text.size() && isHighSurrogate(text[at]) && isLowSurrogate(text[at + 1]) ? 2 : 1;
}

}  // namespace

bool WildcardPattern::hasWildcard(std::u16string_view text) {
    return text.find_first_of(u"*?") != std::u16string_view::npos;
}

bool WildcardPattern::matches(std::u16string_view pattern, std::u16string_view name, SameCharacter same) {
    if (name.starts_with(u'.') && !pattern.starts_with(u'.')) return false;
    std::size_t p = 0;
    std::size_t n = 0;
    // Where the last `*` stood, and the first name unit it does not yet
    // cover: a mismatch later lets that star take one more character.
    std::size_t starAt = std::u16string_view::npos;
    std::size_t resumeAt = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == u'*') {
            starAt = p++;
            resumeAt = n;
            continue;
        }
        if (p < pattern.size() && pattern[p] == u'?') {
            ++p;
            n += unitsOfCharacterAt(name, n);
            continue;
        }
        if (p < pattern.size() && same(pattern[p], name[n])) {
            ++p;
            ++n;
            continue;
        }
        if (starAt == std::u16string_view::npos) return false;
        p = starAt + 1;
        resumeAt += unitsOfCharacterAt(name, resumeAt);
        n = resumeAt;
    }
    while (p < pattern.size() && pattern[p] == u'*') ++p;
    return p == pattern.size();
}
