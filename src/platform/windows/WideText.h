#pragma once

#include <optional>
#include <string>
#include <string_view>

// UTF-8, the program's encoding of file names and messages, and UTF-16,
// Windows' own.
namespace WideText {

// Nothing when the bytes are not valid UTF-8.
std::optional<std::wstring> fromUtf8(std::string_view text);
// An unpaired surrogate becomes U+FFFD.
std::string toUtf8(std::wstring_view text);

}  // namespace WideText
