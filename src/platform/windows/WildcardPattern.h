#pragma once

#include <string_view>

// The wildcards of a file name as Windows users type them: `*` stands for
// any run of characters, none included, and `?` for exactly one. Which
// characters count as the same (the file system ignores letter case) is
// the caller's to say. As the shells of Linux have it, a name that begins
// with a full stop is matched only by a pattern that begins with one, so
// that the same pattern picks the same files on both systems.
namespace WildcardPattern {

using SameCharacter = bool (*)(char16_t, char16_t);

// Whether the text holds a `*` or a `?`.
bool hasWildcard(std::u16string_view text);

// Whether the name, a whole last component, matches the pattern.
bool matches(std::u16string_view pattern, std::u16string_view name, SameCharacter same);

}  // namespace WildcardPattern
