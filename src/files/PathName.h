#pragma once

#include <string>
#include <string_view>

// How the program takes file names apart and puts them together: the
// output name made from an input name, and the base name an output
// directory is given.
namespace PathName {

// The text before the name's first full stop, then ".sim".
std::string outputName(std::string_view name);
// The part of the name after its last "/".
std::string_view baseName(std::string_view name);

}  // namespace PathName
