#include "core/NumberConversions.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <new>
#include <string>

#include "core/RunError.h"

namespace TextPrimitives {

namespace {

// ---------------------------------------------------------------------------
// Powers of ten at extended precision

// Ten to the power k (k >= 0) by binary exponentiation. Every factor up to
// 10^16 and every product up to 10^27 fits the 64-bit significand, so those
// powers come out exact; higher ones pick up a rounding per multiplication,
// far below the 16 digits the run ever looks at.
long double powerOfTen(int k) {
    long double result = 1.0L;
    long double factor = 10.0L;
    while (k > 0) {
        if ((k & 1) != 0) {
            result *= factor;
        }
        k >>= 1;
        if (k > 0) {
            factor *= factor;
        }
    }
    return result;
}

// value * 10^power (or value / 10^-power), the power applied in steps small
// enough that neither the power nor an intermediate leaves the extended
// range for any finite value.
long double scaleByPowerOfTen(long double value, int power) {
    constexpr int largestStep = 4096;
    while (power > largestStep) {
        value *= powerOfTen(largestStep);
        power -= largestStep;
    }
    while (power < -largestStep) {
        value /= powerOfTen(largestStep);
        power += largestStep;
    }
    return power >= 0 ? value * powerOfTen(power) : value / powerOfTen(-power);
}

// ---------------------------------------------------------------------------
// Reading

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The value of c as a digit of any base up to 36, or 36 when it is none.
int digitValue(char c) {
    if (isDigit(c)) {
        return c - '0';
    }
    if (c >= 'A' && c <= 'Z') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 10;
    }
    return 36;
}

// Reads what follows an "&": a base letter and the digits of that base,
// as a 16-bit pattern taken signed. No digit, or more than 16 bits, is 0.
long double readRadixForm(std::string_view text) {
    int base = 8;
    std::size_t next = 0;
    if (!text.empty()) {
        switch (text[0]) {
            case 'H':
            case 'h':
                base = 16;
                next = 1;
                break;
            case 'B':
            case 'b':
                base = 2;
                next = 1;
                break;
            case 'O':
            case 'o':
            case 'Q':
            case 'q':
                base = 8;
                next = 1;
                break;
            default: break;  // base 8, and this character is the first digit
        }
    }
    long value = 0;
    bool anyDigit = false;
    for (; next < text.size(); ++next) {
        const int digit = digitValue(text[next]);
        if (digit >= base) {
            break;
        }
        value = value * base + digit;
        if (value > 65535) {
            return 0.0L;
        }
        anyDigit = true;
    }
    if (!anyDigit) {
        return 0.0L;
    }
    return static_cast<long double>(value >= 32768 ? value - 65536 : value);
}

// The decimal form: sign, integer digits, "." and fraction digits, and an
// exponent marker E or D (either case) with its optional sign and digits,
// read as far as they fit. Whatever is not a well-formed number is 0.
long double readDecimalForm(std::string_view text) {
    constexpr int mostDigits = 18;
    constexpr int widestPower = 306;

    std::size_t at = 0;
    auto more = [&] { return at < text.size(); };

    bool negative = false;
    if (more() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }

    // At most 18 digits are allowed, so the digits stay an exact whole number.
    std::uint64_t digits = 0;
    int digitCount = 0;
    int fractionDigits = 0;
    auto readDigitRun = [&](bool isFraction) {
        for (; more() && isDigit(text[at]); ++at) {
            if (++digitCount > mostDigits) {
                return false;
            }
            digits = digits * 10 + static_cast<std::uint64_t>(text[at] - '0');
            if (isFraction) {
                ++fractionDigits;
            }
        }
        return true;
    };

    if (!readDigitRun(false)) {
        return 0.0L;
    }
    if (more() && text[at] == '.') {
        ++at;
        if (!readDigitRun(true)) {
            return 0.0L;
        }
    }
    if (digitCount == 0) {
        return 0.0L;
    }

    // The exponent's value is capped: once it is far beyond the widest power
    // the result is 0 anyway, and the cap keeps the sum from overflowing.
    long exponent = 0;
    if (more() && (text[at] == 'E' || text[at] == 'e' || text[at] == 'D' || text[at] == 'd')) {
        ++at;
        bool negativeExponent = false;
        if (more() && (text[at] == '+' || text[at] == '-')) {
            negativeExponent = text[at] == '-';
            ++at;
        }
        if (!more() || !isDigit(text[at])) {
            return 0.0L;
        }
        constexpr long exponentCap = 1000000;
        for (; more() && isDigit(text[at]); ++at) {
            exponent = std::min(exponent * 10 + (text[at] - '0'), exponentCap);
        }
        if (negativeExponent) {
            exponent = -exponent;
        }
    }

    const long power = exponent - fractionDigits;
    if (power < -widestPower || power > widestPower) {
        return 0.0L;
    }
    const long double magnitude = scaleByPowerOfTen(static_cast<long double>(digits), static_cast<int>(power));
    return negative ? -magnitude : magnitude;
}

// ---------------------------------------------------------------------------
// Writing

std::string decimalDigits(std::uint64_t value) {
    return std::to_string(value);
}

// Drops the zeros at the end of the digits after the point, and the point
// itself when no digit is left after it.
void trimFraction(std::string& digits) {
    const std::size_t point = digits.find('.');
    if (point == std::string::npos) {
        return;
    }
    std::size_t end = digits.find_last_not_of('0');
    if (end == point) {
        end = point - 1;
    }
    digits.erase(end + 1);
}

// The exponent part: "E", its sign, and at least three digits.
std::string exponentPart(long power) {
    std::string magnitude = std::to_string(power < 0 ? -power : power);
    if (magnitude.size() < 3) {
        magnitude.insert(0, 3 - magnitude.size(), '0');
    }
    return std::string("E") + (power < 0 ? '-' : '+') + magnitude;
}

// The magnitude m (finite, > 0, not a whole number below 10^16) as D x 10^e
// with D of 16 digits, or 17 when the rounding reaches 10^16.
struct SignificantDigits {
    std::uint64_t digits;
    int power;
};

SignificantDigits toSixteenDigits(long double magnitude) {
    constexpr long double lowest = 1e15L;
    constexpr long double highest = 1e16L;

    // The decimal logarithm only estimates the scale; near a power of ten it
    // may be one off, and one step corrects it.
    int scale = 15 - static_cast<int>(std::floor(std::log10(magnitude)));
    long double scaled = scaleByPowerOfTen(magnitude, scale);
    if (scaled < lowest) {
        ++scale;
        scaled = scaleByPowerOfTen(magnitude, scale);
    } else if (scaled >= highest) {
        const long double lower = scaleByPowerOfTen(magnitude, scale - 1);
        // A value just below a power of ten can land on either side of the
        // range; it then stays above and rounds to the 17 digits of 10^16.
        if (lower >= lowest) {
            --scale;
            scaled = lower;
        }
    }
    return {static_cast<std::uint64_t>(std::nearbyint(scaled)), -scale};
}

std::string writeMagnitude(long double magnitude) {
    if (magnitude == 0.0L) {
        return "0";
    }
    if (magnitude < 1e16L && magnitude == std::floor(magnitude)) {
        return decimalDigits(static_cast<std::uint64_t>(magnitude));
    }
    const SignificantDigits significant = toSixteenDigits(magnitude);
    std::string digits = decimalDigits(significant.digits);
    const int power = significant.power;
    if (power == 0) {
        return digits;
    }
    if (power >= -16 && power <= -1) {
        digits.insert(digits.size() - static_cast<std::size_t>(-power), 1, '.');
        trimFraction(digits);
        return digits;
    }
    const long leadingPower = power + static_cast<long>(digits.size()) - 1;
    digits.insert(1, 1, '.');
    trimFraction(digits);
    return digits + exponentPart(leadingPower);
}

}  // namespace

long double toNumber(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size() && (text[start] == ' ' || text[start] == '\t' || text[start] == '\n')) {
        ++start;
    }
    text.remove_prefix(start);
    if (!text.empty() && text[0] == '&') {
        return readRadixForm(text.substr(1));
    }
    return readDecimalForm(text);
}

float storeNumber(long double value) {
    // A value that is already not finite comes from an invalid or
    // overflowed operation; a finite one may still be too large to store.
    if (!std::isfinite(value)) {
        raiseRunError(ErrorNumber::Overflow);
    }
    const float stored = static_cast<float>(value);
    if (std::isinf(stored)) {
        raiseRunError(ErrorNumber::Overflow);
    }
    return stored;
}

Text toText(long double value) {
    if (!std::isfinite(value)) {
        raiseRunError(ErrorNumber::Overflow);
    }
    try {
        const char sign = value < 0.0L ? '-' : ' ';
        return sign + writeMagnitude(std::fabs(value));
    } catch (const std::bad_alloc&) {
        raiseRunError(ErrorNumber::OutOfTextStorage);
    }
}

std::int16_t toInteger(long double value) {
    if (std::isnan(value)) {
        raiseRunError(ErrorNumber::Overflow);
    }
    const long double rounded = std::nearbyint(value);
    if (rounded < -32768.0L || rounded > 32767.0L) {
        raiseRunError(ErrorNumber::Overflow);
    }
    return static_cast<std::int16_t>(rounded);
}

namespace {

// The 16-bit division checks shared by quotient and remainder: both are one
// signed division, which fails for a zero divisor and for -32768 / -1.
void checkDivision(std::int16_t dividend, std::int16_t divisor) {
    if (divisor == 0 || (dividend == -32768 && divisor == -1)) {
        raiseRunError(ErrorNumber::DivisionByZero);
    }
}

std::int16_t checkedInteger(int exact) {
    if (exact < -32768 || exact > 32767) {
        raiseRunError(ErrorNumber::Overflow);
    }
    return static_cast<std::int16_t>(exact);
}

}  // namespace

std::int16_t integerQuotient(std::int16_t dividend, std::int16_t divisor) {
    checkDivision(dividend, divisor);
    return static_cast<std::int16_t>(dividend / divisor);
}

std::int16_t integerRemainder(std::int16_t dividend, std::int16_t divisor) {
    checkDivision(dividend, divisor);
    return static_cast<std::int16_t>(dividend % divisor);
}

std::int16_t integerProduct(std::int16_t first, std::int16_t second) {
    return checkedInteger(first * second);
}

}  // namespace TextPrimitives
