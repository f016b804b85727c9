#pragma once

#include <string>
#include <string_view>

// A file name as batch mode prints it in its messages: every byte that a
// terminal could take for a command (bytes below 32, 127, the C1 controls)
// and every byte that is not part of well-formed UTF-8 is written as an
// escape (\n, \t, \033, \xff), and a backslash as \\, so that no name can
// move the cursor, retitle or clear the terminal, or split a message in two,
// and no two names are shown alike. An empty name is shown as ''.
namespace ShownName {

std::string of(std::string_view name);

}  // namespace ShownName
