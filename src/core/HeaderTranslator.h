#pragma once

#include <string_view>

#include "core/LineWriter.h"
#include "core/ProgramKind.h"
#include "core/Text.h"

// Turns the program header block (comma-separated fields: the program
// number between the first and second comma, the comment between the
// second and third) into the header line "% MPF <number>" of a main program
// or "% SPF<renumbered number>" of a subprogram, followed by a comment line
// "(<comment>)" when the comment is not empty.
class HeaderTranslator {
public:
    // The lines written for one header block, and the number field they
    // were made from (after the text up to its first P was taken off).
    struct Translated {
        Text headerLine;
        Text commentLine;  // empty when no comment line was written
        Text numberField;
    };

    explicit HeaderTranslator(LineWriter& output);

    // Raises RunError 5 for a block with fewer than three commas and, in a
    // subprogram, 6 for a program number outside -32768..32767. Both are
    // raised before anything is written, so such a block leaves no line.
    Translated translateHeader(std::string_view block, ProgramKind kind);

private:
    // A subprogram's number: the thousands move down into the hundreds
    // (1001 -> 101, 2015 -> 215), written with a leading blank or minus.
    static Text mapSubprogramNumber(std::string_view numberText);

    LineWriter& output_;
};
