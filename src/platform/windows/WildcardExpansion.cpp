#include "platform/windows/WildcardExpansion.h"

#include <windows.h>

#include <algorithm>
#include <optional>
#include <string_view>

#include "io/PathName.h"
#include "platform/windows/WideText.h"
#include "platform/windows/WildcardPattern.h"

namespace {

// As the file system compares names: by Windows' own upper-case table.
bool sameInName(char16_t left, char16_t right) {
    if (left == right) return true;
    const auto* l = reinterpret_cast<const WCHAR*>(&left);
    const auto* r = reinterpret_cast<const WCHAR*>(&right);
    return ::CompareStringOrdinal(l, 1, r, 1, TRUE) == CSTR_EQUAL;
}

std::u16string_view asUtf16(const std::wstring& text) {
    return {reinterpret_cast<const char16_t*>(text.data()), text.size()};
}

// The names in the directory (empty: the current one) that match the pattern.
std::vector<std::string> matching(const std::string& directory, const std::wstring& pattern) {
    std::vector<std::string> found;
    const std::optional<std::wstring> folder = WideText::fromUtf8(directory);
    if (!folder) return found;
    WIN32_FIND_DATAW entry{};
    const HANDLE search = ::FindFirstFileExW((*folder + L"*").c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch,
                                             nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (search == INVALID_HANDLE_VALUE) return found;
    do {
        const std::wstring name = entry.cFileName;
        if (name == L"." || name == L"..") continue;
        if (WildcardPattern::matches(asUtf16(pattern), asUtf16(name), sameInName)) {
            found.push_back(directory + WideText::toUtf8(name));
        }
    } while (::FindNextFileW(search, &entry));
    ::FindClose(search);
    // std::string compares as unsigned bytes: the order of the C locale.
    std::sort(found.begin(), found.end());
    return found;
}

}  // namespace

std::vector<std::string> WildcardExpansion::expand(const std::vector<std::string>& files) {
    std::vector<std::string> expanded;
    expanded.reserve(files.size());
    for (const std::string& file : files) {
        const std::string directory(PathName::split(file).directory);
        const std::optional<std::wstring> last = WideText::fromUtf8(file.substr(directory.size()));
        // The prefix of a long name, \\?\, is no wildcard.
        const std::string_view prefix = "\\\\?\\";
        const std::optional<std::wstring> before =
            WideText::fromUtf8(directory.starts_with(prefix) ? directory.substr(prefix.size()) : directory);
        if (!last || !before || !WildcardPattern::hasWildcard(asUtf16(*last)) ||
            WildcardPattern::hasWildcard(asUtf16(*before))) {
            expanded.push_back(file);
            continue;
        }
        std::vector<std::string> found = matching(directory, *last);
        if (found.empty()) found.push_back(file);
        expanded.insert(expanded.end(), found.begin(), found.end());
    }
    return expanded;
}
