#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "checks/Warning.h"
#include "checks/WarningOptions.h"
#include "core/Escaping.h"

// The warnings of one file in the form GCC gives them, so that editors and
// CI annotations pick them up: "FILE:LINE:COLUMN: warning: TEXT [-WNAME]",
// or, for a warning taken as an error, "FILE:LINE:COLUMN: error: TEXT
// [-Werror=NAME]", in the order given (a file's warnings come in the order
// of their places, ProgramWarning::before); under each the file's line
// and a caret under the place (SourceQuote), where the line is known; and
// after a warning that points at another file too, a line "FILE:LINE:
// COLUMN: note: TEXT" of its own, with that file's line.
namespace WarningLines {

// How the diagnostics are shown.
struct Style {
    bool colour = false;                  // in GCC's colours: the place bold, the kinds and their lines in theirs
    bool caret = true;                    // with the source line and the caret
    Escaping::NameCharacters characters;  // the user's, for names and the program's texts
};

// The lines of the files that the diagnostics point at, by the file's name
// as the call gave it and the line's number, without their line ends.
using SourceLines = std::map<std::pair<std::string, std::uint64_t>, std::string>;

// The files' lines that the warnings of `input` point at.
std::vector<std::pair<std::string, std::uint64_t>> linesPointedAt(const std::string& input,
                                                                  const std::vector<ProgramWarning>& warnings);

std::string of(std::string_view shownFile, const std::vector<ProgramWarning>& warnings, const WarningOptions& options,
               const Style& style = {}, const std::string& input = {}, const SourceLines& sources = {});

// A failure of a file in the same form: "FILE:LINE:COLUMN: error: TEXT"
// where it has a place in the file (line 0: none), with the line and its
// caret where `sourceLine` is given; "FILE: error: TEXT" otherwise.
std::string error(std::string_view shownFile, std::uint64_t line, std::uint64_t column, std::string_view text,
                  const Style& style = {}, const std::string* sourceLine = nullptr);

}  // namespace WarningLines
