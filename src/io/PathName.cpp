#include "io/PathName.h"

namespace {

// The characters after which a new component begins.
std::string_view separatorsOf(PathName::Style style) {
    return style == PathName::Style::Windows ? "\\/:" : "/";
}

// The characters that separate directories (a drive's ":" is not one: it
// cannot be repeated or left off a root).
bool isDirectorySeparator(char character, PathName::Style style) {
    return character == '/' || (style == PathName::Style::Windows && character == '\\');
}

std::string_view stemOf(std::string_view component) {
    return component.substr(0, component.find('.'));
}

}  // namespace

PathName::Parts PathName::split(std::string_view name, Style style) {
    const std::size_t separator = name.find_last_of(separatorsOf(style));
    if (separator == std::string_view::npos) return {{}, name};
    return {name.substr(0, separator + 1), name.substr(separator + 1)};
}

std::string PathName::directoryOf(std::string_view name, Style style) {
    const std::string_view written = split(name, style).directory;
    if (written.empty()) return ".";
    std::size_t end = written.size();
    while (end > 0 && isDirectorySeparator(written[end - 1], style)) --end;
    // A root keeps its separator: "/" and "C:\" are not "" and "C:", the
    // current directory of the drive.
    const bool isRoot = end == 0 || (end < written.size() && written[end - 1] == ':');
    return std::string(written.substr(0, isRoot ? end + 1 : end));
}

std::string PathName::outputName(std::string_view input, Style style) {
    const Parts parts = split(input, style);
    return std::string(parts.directory) + std::string(stemOf(parts.last)) + ".sim";
}

std::string PathName::outputNameIn(std::string_view directory, std::string_view input, Style style) {
    return join(directory, std::string(stemOf(split(input, style).last)) + ".sim", style);
}

std::string PathName::join(std::string_view directory, std::string_view name, Style style) {
    std::string joined(directory);
    if (!joined.empty() && separatorsOf(style).find(joined.back()) == std::string_view::npos) {
        joined += style == Style::Windows ? '\\' : '/';
    }
    return joined + std::string(name);
}
