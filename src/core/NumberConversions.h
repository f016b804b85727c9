#pragma once

#include <cstdint>
#include <limits>
#include <string_view>

#include "core/Text.h"

// The run's numbers are single-precision values computed at x87 extended
// precision; the conversions below depend on that format bit for bit.
static_assert(std::numeric_limits<long double>::digits == 64,
              "cc300to850 needs long double to be the x87 extended format (64-bit significand)");

namespace TextPrimitives {

// Reads the number at the start of the text (decimal or &H/&O/&B radix
// form); a text that is not a well-formed number reads as 0. Never fails.
long double toNumber(std::string_view text);

// Stores a number in a run variable: rounds to single precision, nearest
// even; a magnitude beyond the single range raises 6, underflow is silent.
float storeNumber(long double value);

// Writes a number: "-" or a blank, then the digits (plain, fixed or
// exponent form); no blank after. A value that is not finite raises 6.
// The exponent has three digits for every single-precision value (more
// only for extended values beyond 1E+999 or below 1E-999).
Text toText(long double value);

// Rounds to nearest, ties to even; outside -32768..32767 raises 6.
std::int16_t toInteger(long double value);

// 16-bit integer arithmetic: the quotient truncates toward zero, the
// remainder has the sign of the dividend; a zero divisor or a quotient out
// of range raises 11; a product out of range raises 6.
std::int16_t integerQuotient(std::int16_t dividend, std::int16_t divisor);
std::int16_t integerRemainder(std::int16_t dividend, std::int16_t divisor);
std::int16_t integerProduct(std::int16_t first, std::int16_t second);

}  // namespace TextPrimitives
