#pragma once

#include <string>

// A text of the run: a counted string of code page 866 bytes, 0 to 32767
// long, any byte value allowed (byte 0 included). Positions count from 1.
using Text = std::string;

inline constexpr int maxTextLength = 32767;
