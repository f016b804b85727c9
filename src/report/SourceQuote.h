#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/Escaping.h"

// The two lines GCC shows under a diagnostic: the file's line, after its
// number right-aligned in a margin ("    7 | N30 M300"), and a caret under
// the place with a tilde under each further column of the text flagged
// ("      |     ^~~~"). The line is shown in the user's characters: a tab
// as the blanks to the next multiple of 8 columns, trailing blanks left
// off, a control byte as <U+001A> and a byte whose character the user's
// set lacks as <f2>, as GCC shows them, and the caret stays under the
// character of the column. Coloured, the flagged text and the caret take
// the diagnostic's colour.
namespace SourceQuote {

// `line`: the line's bytes without its line end; `column` counts its
// bytes from 1, and may lie beyond its end; `colour`: an SGR parameter
// ("01;35"), empty for none.
std::string lines(std::uint64_t number, std::string_view line, std::size_t column, std::size_t length,
                  const Escaping::NameCharacters& characters, std::string_view colour);

// A text in a colour as GCC writes it: the SGR sequence, an erase to the
// end of the line (so that a line broken by the terminal keeps no colour
// past it), the text, and both taken back. Empty `colour`: the text alone.
std::string inColour(std::string_view text, std::string_view colour);

}  // namespace SourceQuote
