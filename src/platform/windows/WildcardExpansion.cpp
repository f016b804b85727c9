#include "platform/windows/WildcardExpansion.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <string_view>

#include "io/NameGlob.h"
#include "io/PathName.h"
#include "platform/windows/WideText.h"

namespace {

// As the file system compares names: by Windows' own upper-case table,
// which has letters of the basic multilingual plane only.
bool sameInName(char32_t inPattern, char32_t inName) {
    if (inPattern == inName) return true;
    if (inPattern > 0xFFFF || inName > 0xFFFF) return false;
    const std::array<WCHAR, 2> units{static_cast<WCHAR>(inPattern), static_cast<WCHAR>(inName)};
    return ::CompareStringOrdinal(&units[0], 1, &units[1], 1, TRUE) == CSTR_EQUAL;
}

bool hasWildcard(std::string_view text) {
    return text.find_first_of("*?") != std::string_view::npos;
}

// The names in the directory (empty: the current one) that match the
// pattern. A directory that cannot be listed has none.
std::vector<std::string> matching(FileSystem& files, const std::string& directory, std::string_view pattern) {
    std::vector<std::string> found;
    std::vector<FileSystem::Entry> entries;
    if (files.listDirectory(directory, entries).failed()) return found;
    const NameGlob glob(pattern, NameGlob::Syntax::Wildcards, sameInName);
    // As the shells of Linux have it, a name that begins with a full stop
    // is matched only by a pattern that begins with one, so that the same
    // pattern picks the same files on both systems.
    const bool hiddenToo = pattern.starts_with('.');
    for (const FileSystem::Entry& entry : entries) {
        if (entry.name.starts_with('.') && !hiddenToo) continue;
        if (glob.matches(entry.name)) found.push_back(directory + entry.name);
    }
    // std::string compares as unsigned bytes: the order of the C locale.
    std::sort(found.begin(), found.end());
    return found;
}

}  // namespace

std::vector<std::string> WildcardExpansion::expand(FileSystem& files, const std::vector<std::string>& names) {
    std::vector<std::string> expanded;
    expanded.reserve(names.size());
    for (const std::string& name : names) {
        const std::string directory(PathName::split(name).directory);
        const std::string_view last = std::string_view(name).substr(directory.size());
        // The prefix of a long name, \\?\, is no wildcard.
        const std::string_view prefix = "\\\\?\\";
        const std::string_view before =
            std::string_view(directory).substr(directory.starts_with(prefix) ? prefix.size() : 0);
        // A name that is not UTF-8 names no file of Windows.
        if (!WideText::fromUtf8(name) || !hasWildcard(last) || hasWildcard(before)) {
            expanded.push_back(name);
            continue;
        }
        std::vector<std::string> found = matching(files, directory, last);
        if (found.empty()) found.push_back(name);
        expanded.insert(expanded.end(), found.begin(), found.end());
    }
    return expanded;
}
