#pragma once

#include <string_view>

#include "text/Text.h"

// The text operations under the translation rules and the progress line.
// Positions and counts are 16-bit integers in the run's terms; a bad
// argument raises RunError 5, an over-long join RunError 15.
namespace TextPrimitives {

// Position (from 1) of the first occurrence of pattern at or after start,
// 0 when there is none; start < 1 raises 5.
int find(int start, std::string_view text, std::string_view pattern);
int find(std::string_view text, std::string_view pattern);

Text leftPart(std::string_view text, int count);
Text rightPart(std::string_view text, int count);
Text midPart(std::string_view text, int start, int count);
int textLength(std::string_view text);
Text joinText(std::string_view first, std::string_view second);
bool sameText(std::string_view first, std::string_view second);
Text repeatChar(int count, int code);

}  // namespace TextPrimitives
