// Taking names apart and putting them together, for any bytes at all, under
// the separators of both systems. The first byte chooses the style (its
// lowest bit: POSIX or Windows); the rest is a name, or, when it holds a
// NUL byte, a directory before it and a name after it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "io/PathName.h"

namespace {

using PathName::Style;

// Under Windows a colon separates too, so "C:x" has the directory part "C:" and the last component
// "x".
std::string_view separatorsOf(Style style) {
    return style == Style::Windows ? "\\/:" : "/";
}

// The size test comes first: for a text shorter than the suffix the subtraction would wrap around
// and substr would throw.
bool endsWithSuffix(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Together these checks allow only one split, right after the last separator, with an empty
// directory part when there is none.
void checkSplit(std::string_view name, Style style) {
    const PathName::Parts parts = PathName::split(name, style);
    require(std::string(parts.directory) + std::string(parts.last) == name, "the parts make up the name");
    require(parts.last.find_first_of(separatorsOf(style)) == std::string_view::npos,
            "the last component holds no separator");
    require(parts.directory.empty() || separatorsOf(style).find(parts.directory.back()) != std::string_view::npos,
            "a directory part ends with a separator");
    require(PathName::join(parts.directory, parts.last, style) == name, "joining the parts gives the name back");
}

// Separators at the end of the directory part may be dropped, so "a//b" may lie in "a", but a
// Windows colon may not: "C:x" must keep "C:".
void checkDirectory(std::string_view name, Style style) {
    const std::string_view written = PathName::split(name, style).directory;
    const std::string directory = PathName::directoryOf(name, style);
    if (written.empty()) {
        require(directory == ".", "a name without a directory lies in \".\"");
        return;
    }
    // substr cuts its length to what is there, so a directory longer than the written part
    // compares unequal. When the check holds, directory.size() is a valid start for the substr in
    // the loop.
    require(!directory.empty() && written.substr(0, directory.size()) == directory,
            "the directory is the directory part as written");
    for (const char rest : written.substr(directory.size())) {
        require(rest == '/' || (style == Style::Windows && rest == '\\'),
                "only separators are left off the directory part");
    }
    require(PathName::directoryOf(PathName::join(directory, "f", style), style) == directory,
            "a name joined to the directory lies in that directory");
}

void checkOutputNames(std::string_view directory, std::string_view name, Style style) {
    const std::string output = PathName::outputName(name, style);
    require(endsWithSuffix(output, ".sim"), "an output name ends with .sim");
    const PathName::Parts in = PathName::split(name, style);
    const PathName::Parts out = PathName::split(output, style);
    require(out.directory == in.directory, "the output lies in the input's directory as written");
    require(PathName::directoryOf(output, style) == PathName::directoryOf(name, style),
            "the output lies in the input's directory");
    // The four bytes of ".sim" hold no separator, so the suffix checked above lies wholly in the
    // last component. For "a/b.c.iso" the stem must be "b".
    const std::string_view stem = out.last.substr(0, out.last.size() - 4);
    require(stem.find('.') == std::string_view::npos, "the output's stem holds no full stop");
    require(in.last.substr(0, stem.size()) == stem, "the output's stem begins the input's last component");
    // Equal sizes mean a component without a full stop; testing them first keeps the index inside
    // it. The stem may be empty, as for ".iso".
    require(stem.size() == in.last.size() || in.last[stem.size()] == '.',
            "the stem ends at the first full stop of the last component");

    const std::string elsewhere = PathName::outputNameIn(directory, name, style);
    require(elsewhere == PathName::join(directory, out.last, style),
            "an output in another directory has the same last component");
    require(PathName::split(elsewhere, style).last == out.last, "the directory given does not change the name");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const Style style = (data[0] & 1) != 0 ? Style::Windows : Style::Posix;
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::size_t nul = rest.find('\0');
    // Only the first NUL divides the rest, so the name may hold more of them. The bytes 1, 'd', 0,
    // 'a' give Windows, the directory "d" and the name "a".
    const std::string_view directory = nul == std::string_view::npos ? std::string_view() : rest.substr(0, nul);
    const std::string_view name = nul == std::string_view::npos ? rest : rest.substr(nul + 1);
    checkSplit(name, style);
    checkDirectory(name, style);
    checkOutputNames(directory, name, style);
    return 0;
}
