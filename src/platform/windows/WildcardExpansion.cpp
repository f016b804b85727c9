#include "platform/windows/WildcardExpansion.h"

#include <algorithm>
#include <string_view>

#include "io/NameGlob.h"
#include "io/PathName.h"
#include "platform/windows/WideText.h"

namespace {

bool hasWildcard(std::string_view text) {
    return text.find_first_of("*?") != std::string_view::npos;
}

// The names in the directory (empty: the current one) that match the
// pattern. A directory that cannot be listed has none.
std::vector<std::string> matching(FileSystem& files, const std::string& directory, std::string_view pattern) {
    std::vector<std::string> found;
    std::vector<FileSystem::Entry> entries;
    if (files.listDirectory(directory, entries).failed()) return found;
    // As dir and copy have it, a leading full stop is a character like
    // any other.
    const NameGlob glob(pattern, NameGlob::Syntax::Wildcards, files.letterCase());
    std::vector<std::string> names;
    for (const FileSystem::Entry& entry : entries) {
        if (glob.matches(entry.name)) names.push_back(entry.name);
    }
    std::sort(names.begin(), names.end(),
              [&files](const std::string& a, const std::string& b) { return files.listsBefore(a, b); });
    for (const std::string& name : names) found.push_back(directory + name);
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
