#include "platform/windows/CodePageText.h"

#include <windows.h>

#include <climits>

std::string CodePageText::fromUtf8(std::string_view text, unsigned codePage) {
    if (codePage == 0 || codePage == CP_UTF8 || text.empty() || text.size() > INT_MAX) return std::string(text);
    // A byte that is no part of a character becomes U+FFFD, which no code
    // page but UTF-8 has: it comes out as the default character too.
    const int length = static_cast<int>(text.size());
    const int wideLength = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
    if (wideLength <= 0) return std::string(text);
    std::wstring wide(static_cast<std::size_t>(wideLength), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), length, wide.data(), wideLength);
    // No best fit: a letter the code page lacks is `?`, not a look-alike
    // (`l` for `ł`). The code pages that take neither that nor a default
    // character (the ISO-2022 and UTF-7 ones) go without them.
    const char question = '?';
    DWORD flags = WC_NO_BEST_FIT_CHARS;
    const char* fallback = &question;
    int bytes = ::WideCharToMultiByte(codePage, flags, wide.data(), wideLength, nullptr, 0, fallback, nullptr);
    if (bytes <= 0) {
        flags = 0;
        fallback = nullptr;
        bytes = ::WideCharToMultiByte(codePage, flags, wide.data(), wideLength, nullptr, 0, fallback, nullptr);
    }
    if (bytes <= 0) return std::string(text);
    std::string written(static_cast<std::size_t>(bytes), '\0');
    ::WideCharToMultiByte(codePage, flags, wide.data(), wideLength, written.data(), bytes, fallback, nullptr);
    return written;
}
