#pragma once

#include <string_view>

#include "core/Text.h"

// The text operations under the translation rules and the progress line.
// Positions and counts are 16-bit integers in the run's terms; a bad
// argument raises RunError 5, an over-long join RunError 15, and a text that
// cannot be allocated RunError 14. Bytes compare by value, byte 0 included.
namespace TextPrimitives {

// Position (from 1) of the first occurrence of pattern at or after start,
// 0 when there is none; start < 1 raises 5.
int find(int start, std::string_view text, std::string_view pattern);
int find(std::string_view text, std::string_view pattern);

// The last min(count, length) bytes; count < 0 raises 5.
Text rightPart(std::string_view text, int count);
// At most count bytes from position start, cut off at the end of the text
// (empty from a start past the end); count < 0, then start < 1, raise 5.
Text midPart(std::string_view text, int start, int count);
int textLength(std::string_view text);
// first followed by second; a result longer than 32767 bytes raises 15.
Text joinText(std::string_view first, std::string_view second);
// count copies of the byte code; a code outside 0..255, then count < 0,
// raise 5.
Text repeatChar(int count, int code);

}  // namespace TextPrimitives
