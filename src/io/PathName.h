#pragma once

#include <string>
#include <string_view>

// How the program takes file names apart and puts them together, for the
// separators of either system: the directory a name lies in, the output
// name made from an input name, and an output name in another directory.
// A name is never made canonical: the parts keep the text as written, so
// that every message names a file the way the user wrote it.
namespace PathName {

// POSIX names separate their components with "/"; Windows names with "\"
// or "/", and a drive's ":" ends the drive ("A:PART.ISO" lies on drive A).
enum class Style { Posix, Windows };

#ifdef _WIN32
inline constexpr Style native = Style::Windows;
#else
inline constexpr Style native = Style::Posix;
#endif

// A name as its directory, up to and including the last separator (empty
// when there is none), and its last component, after it.
struct Parts {
    std::string_view directory;
    std::string_view last;
};

Parts split(std::string_view name, Style style = native);

// The directory the name's last component lies in, as a name of its own:
// "." for a name without a directory, the directory without its trailing
// separators otherwise, a root ("/", "\", "C:\") keeping its one.
std::string directoryOf(std::string_view name, Style style = native);

// The text before the first full stop of the name's last component, then
// ".sim", in the directory the name gives: "nc.v2/part.iso" gives
// "nc.v2/part.sim", and a last component that begins with a full stop
// gives ".sim" in its directory.
std::string outputName(std::string_view input, Style style = native);

// The output of `input` in `directory`: its last component named by the
// same rule, joined to the directory with the system's separator.
std::string outputNameIn(std::string_view directory, std::string_view input, Style style = native);

// `name` in `directory`, with a separator between them unless the directory
// is empty or already ends with one (on Windows a drive's ":" counts).
std::string join(std::string_view directory, std::string_view name, Style style = native);

}  // namespace PathName
