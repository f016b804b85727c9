/*
 * Checks the number primitives along the path a value takes: toNumber reads text at extended
 * precision, storeNumber narrows the result to single precision, and toText writes a value back as
 * text. The last tests cover conversion to 16-bit integers and their quotient, remainder and
 * product. Cases stand mostly in tables that a short loop runs through, while failures go through
 * runErrorNumberOf, whose result is compared with an ErrorNumber. Unreadable text gives 0, whereas
 * a result out of range raises an error, so the two kinds of bad input are tested differently.
 */
#include "core/NumberConversions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>

#include "core/RunError.h"
#include "support/RunErrorNumber.h"

using namespace std::string_view_literals;
using namespace TextPrimitives;

namespace {

// ---------------------------------------------------------------------------
// Reading numbers

struct ReadCase {
    std::string_view text;
    long double expected;
};

// The results are compared exactly at extended precision: the digits are
// one whole number scaled by a single exact power of ten, so they are the
// correctly rounded values of the literals.
const ReadCase decimalCases[] = {
    {"  42"sv, 42.0L},
    {"\t\n 42"sv, 42.0L},
    {"+7"sv, 7.0L},
    {"-1234"sv, -1234.0L},
    {"12.5"sv, 12.5L},
    {".5"sv, 0.5L},
    {"0.5"sv, 0.5L},
    {"-.5"sv, -0.5L},
    {"0.1"sv, 0.1L},
    {"0012"sv, 12.0L},
    {"1 2"sv, 1.0L},
    {"12P"sv, 12.0L},
    {"12.5.3"sv, 12.5L},
    {"P12"sv, 0.0L},
    {""sv, 0.0L},
    {"   "sv, 0.0L},
    {"-"sv, 0.0L},
    {"+"sv, 0.0L},
    {"."sv, 0.0L},
    {"-."sv, 0.0L},
    {"+ 5"sv, 0.0L},
    {"+-5"sv, 0.0L},
    {"\r5"sv, 0.0L},  // only blanks, tabs and line feeds are skipped
    {"1E3"sv, 1000.0L},
    {"1e3"sv, 1000.0L},
    {"2D2"sv, 200.0L},
    {"2d+2"sv, 200.0L},
    {"1.5E-1"sv, 0.15L},
    {"5.E2"sv, 500.0L},
    {"1E3X"sv, 1000.0L},
    {"12 E3"sv, 12.0L},
    {"12E"sv, 0.0L},
    {"12E+"sv, 0.0L},
    {"12EX"sv, 0.0L},
    {"12D-"sv, 0.0L},
    {".E2"sv, 0.0L},
    {"0000000000000000001"sv, 0.0L},
    {"000000000000000001"sv, 1.0L},
    {"123456789.1234567890"sv, 0.0L},
    {"123456789.12345678"sv, 123456789.12345678L},
    {"999999999999999999"sv, 999999999999999999.0L},
    {"1E307"sv, 0.0L},
    {"1E-307"sv, 0.0L},
    {"0.01E-305"sv, 0.0L},  // the power of the last digit counts, -307
    {"1E00000000000000000000000000003"sv, 1000.0L},
    {"1E99999999999999999999999999999"sv, 0.0L},
};

// Reading stops at the first character that cannot continue the number, so "12P" gives 12. An
// exponent mark without digits voids the whole number instead: "12E" gives 0, while the blank in
// "12 E3" ends the number before the mark and leaves 12. Leading zeros count towards the limit of
// 18 digits, so a 1 behind 17 zeros is read as 1 and behind 18 zeros as 0.
TEST(NumberRead, DecimalForm) {
    for (const ReadCase& c : decimalCases) {
        EXPECT_EQ(toNumber(c.text), c.expected) << "\"" << c.text << "\"";
    }
}

// The digits form a 16-bit pattern read as a signed number: &HFFFF is 65535 - 65536 = -1, and
// &H8000 is -32768. A larger pattern such as &H10000 gives 0 and raises nothing, though leading
// zeros do no harm. Without a letter the digits are octal, so &17 is 1 * 8 + 7 = 15, and the first
// digit the radix lacks ends the number, so &18 is 1.
const ReadCase radixCases[] = {
    {"&H1F"sv, 31.0L},
    {"&h1f"sv, 31.0L},
    {"  &H1F"sv, 31.0L},
    {"&H1FZ"sv, 31.0L},
    {"&HFFFF"sv, -1.0L},
    {"&H0000FFFF"sv, -1.0L},
    {"&H7FFF"sv, 32767.0L},
    {"&H8000"sv, -32768.0L},
    {"&H10000"sv, 0.0L},
    {"&HFFFFF"sv, 0.0L},
    {"&17"sv, 15.0L},
    {"&O17"sv, 15.0L},
    {"&o17"sv, 15.0L},
    {"&Q17"sv, 15.0L},
    {"&q17"sv, 15.0L},
    {"&18"sv, 1.0L},
    {"&177777"sv, -1.0L},
    {"&B101"sv, 5.0L},
    {"&b1111111111111111"sv, -1.0L},
    {"&B12"sv, 1.0L},
    {"&B2"sv, 0.0L},
    {"&H"sv, 0.0L},
    {"&HG"sv, 0.0L},
    {"&8"sv, 0.0L},
    {"&"sv, 0.0L},
    {"&X1"sv, 0.0L},
    {"&H 1"sv, 0.0L},
    {"-&H1"sv, 0.0L},
};

TEST(NumberRead, RadixForm) {
    for (const ReadCase& c : radixCases) {
        EXPECT_EQ(toNumber(c.text), c.expected) << "\"" << c.text << "\"";
    }
}

// Powers beyond the 27th are not exact at extended precision; they may move
// the last bits, far from any digit the run writes.
TEST(NumberRead, WidestPowersAreAllowed) {
    // The power allowed is that of the last digit, not of the value: 1.25E-300 counts as 125 with
    // the power -302, still within the limit.
    const ReadCase cases[] = {
        {"1E306"sv, 1e306L},
        {"-1E-306"sv, -1e-306L},
        {"1000E303"sv, 1e306L},  // the power of the last digit is 303
        {"1.25E-300"sv, 1.25e-300L},
    };
    for (const ReadCase& c : cases) {
        // Dividing by the expected value lets one bound serve results from 1e-306 to 1e306, and
        // makes the ratio positive for the negative case too. The bound of 1e-18 is about nine
        // steps of a 64-bit significand near 1.
        const long double relativeError = std::fabs(toNumber(c.text) / c.expected - 1.0L);
        EXPECT_LT(static_cast<double>(relativeError), 1e-18) << c.text;
    }
}

TEST(NumberRead, NumbersBeyondSinglePrecisionFailOnlyWhenStored) {
    // 1E39 lies above the largest single-precision value, about 3.4E38, but extended precision
    // holds it, so reading succeeds and the error waits for storeNumber.
    const long double tooLarge = toNumber("1E39"sv);
    EXPECT_EQ(tooLarge, 1e39L);
    EXPECT_EQ(runErrorNumberOf([&] { storeNumber(tooLarge); }), ErrorNumber::Overflow);
    EXPECT_EQ(runErrorNumberOf([] { storeNumber(toNumber("-1E39"sv)); }), ErrorNumber::Overflow);
    // 1E-50 is far below the smallest denormal number, about 1.4E-45, and becomes 0 without an
    // error.
    EXPECT_EQ(storeNumber(toNumber("1E-50"sv)), 0.0f);
}

// ---------------------------------------------------------------------------
// Storing numbers

TEST(NumberStore, RoundsToSinglePrecisionNearestEven) {
    EXPECT_EQ(storeNumber(0.1L), 0.1f);
    EXPECT_EQ(storeNumber(16777217.0L), 16777216.0f);  // a tie goes to the even one
    // 16777219 lies midway between 16777218 and 16777220, the neighbours in single precision here;
    // the second has the even significand, so this tie goes up where the one before went down.
    EXPECT_EQ(storeNumber(16777219.0L), 16777220.0f);
    // The literal is slightly above the largest float, yet less than half a step away, so it
    // rounds back to that float instead of overflowing.
    EXPECT_EQ(storeNumber(3.4028235e38L), std::numeric_limits<float>::max());
    EXPECT_EQ(storeNumber(-3.4028235e38L), std::numeric_limits<float>::lowest());
}

TEST(NumberStore, UnderflowIsSilent) {
    EXPECT_EQ(storeNumber(1e-40L), 1e-40f);  // a denormal number
    // Less than half of the smallest denormal number, so the nearest value is 0.
    EXPECT_EQ(storeNumber(1e-46L), 0.0f);
    EXPECT_EQ(storeNumber(0.0L), 0.0f);
}

TEST(NumberStore, OverflowAndInvalidResultsRaise6) {
    EXPECT_EQ(runErrorNumberOf([] { storeNumber(3.41e38L); }), ErrorNumber::Overflow);
    EXPECT_EQ(runErrorNumberOf([] { storeNumber(std::numeric_limits<long double>::max()); }), ErrorNumber::Overflow);
    EXPECT_EQ(runErrorNumberOf([] { storeNumber(std::numeric_limits<long double>::infinity()); }),
              ErrorNumber::Overflow);
    // A NaN compares false with any limit, so a range check made of plain comparisons has to be
    // written so that it fails for a NaN.
    EXPECT_EQ(runErrorNumberOf([] { storeNumber(std::numeric_limits<long double>::quiet_NaN()); }),
              ErrorNumber::Overflow);
}

// ---------------------------------------------------------------------------
// Writing numbers

struct WriteCase {
    // Cases with an f suffix are rounded to single precision first and then widened without
    // change, so the expected text shows the digits of the stored float, not those of the literal.
    long double value;
    // A value that is not negative has a blank where the minus would stand.
    std::string_view expected;
};

// Negative zero loses its sign. 123456789.0f becomes 123456792 because floats of that size are 8
// apart.
const WriteCase wholeNumberCases[] = {
    {0.0L, " 0"sv},
    {-0.0L, " 0"sv},
    {101.0L, " 101"sv},
    {-334.0L, "-334"sv},
    {100.0L, " 100"sv},
    {4099.0L, " 4099"sv},
    {-4099.0L, "-4099"sv},
    {123456789.0f, " 123456792"sv},
    {9999999999999999.0L, " 9999999999999999"sv},
    {1e15L, " 1000000000000000"sv},
};

// No zero is written before the point, and zeros at the end of the fraction are dropped. 0.1f is
// 0.10000000149011612 when written longer, and is cut to 16 significant digits by rounding.
const WriteCase fixedFormCases[] = {
    {12.5L, " 12.5"sv},
    {-0.75L, "-.75"sv},
    {0.5L, " .5"sv},
    {0.1f, " .1000000014901161"sv},
    {1.0f / 3.0f, " .3333333432674408"sv},
    {99.99f, " 99.98999786376953"sv},
    {-1.5L, "-1.5"sv},
    {0.125L, " .125"sv},
};

// Between 10^15 and 10^16 the 16 digits leave no room for a fraction: the
// value is rounded to a whole number, a tie to the even one.
const WriteCase sixteenDigitCases[] = {
    {1e15L + 0.5L, " 1000000000000000"sv},
    {1e15L + 1.5L, " 1000000000000002"sv},
    {1234567890123456.75L, " 1234567890123457"sv},
};

// 0.05f takes the exponent form although 0.1f above is written in fixed form; at the upper end
// 1E16 takes it too. The exponent has a sign and three digits here, and a mantissa without a
// fraction loses its point as well, as in 1E+016.
const WriteCase exponentFormCases[] = {
    {0.05f, " 5.000000074505806E-002"sv},
    {1e20f, " 1.000000020040877E+020"sv},
    {1e16f, " 1.000000027256422E+016"sv},
    {1e16L, " 1E+016"sv},
    {-0.0625L, "-6.25E-002"sv},
    {1e-10f, " 1.000000013351432E-010"sv},
    {std::numeric_limits<float>::max(), " 3.402823466385289E+038"sv},
    {std::numeric_limits<float>::denorm_min(), " 1.401298464324817E-045"sv},
    {-std::numeric_limits<float>::min(), "-1.175494350822288E-038"sv},
};

// Values whose 16 digits round up to 10^16 give the 17 digits of 10^16,
// which lose all their zeros after the point.
const WriteCase seventeenDigitCases[] = {
    {std::nextafter(1.0L, 0.0L), " 1"sv},
    {99999999999999999.5L, " 1E+017"sv},
    {9999999999999999.5L, " 10000000000000000"sv},
};

// Runs the half-open range from first up to last. EXPECT_EQ does not end the test, so one wrong
// case does not hide those after it.
void expectWrites(const WriteCase* first, const WriteCase* last) {
    for (; first != last; ++first) {
        EXPECT_EQ(toText(first->value), first->expected);
    }
}

TEST(NumberWrite, WholeNumbersAsPlainDigits) {
    expectWrites(std::begin(wholeNumberCases), std::end(wholeNumberCases));
}

TEST(NumberWrite, FixedForm) {
    expectWrites(std::begin(fixedFormCases), std::end(fixedFormCases));
}

TEST(NumberWrite, NonWholeNumbersOfSixteenDigits) {
    expectWrites(std::begin(sixteenDigitCases), std::end(sixteenDigitCases));
}

TEST(NumberWrite, ExponentForm) {
    expectWrites(std::begin(exponentFormCases), std::end(exponentFormCases));
}

// The form follows the value before rounding: 9999999999999999.5 is below 10^16 and stays in plain
// digits even though it rounds up to 10^16, while 1E16 itself is written as 1E+016.
TEST(NumberWrite, RoundingUpToSeventeenDigits) {
    expectWrites(std::begin(seventeenDigitCases), std::end(seventeenDigitCases));
}

TEST(NumberWrite, ValuesThatAreNotFiniteRaise6) {
    EXPECT_EQ(runErrorNumberOf([] { toText(std::numeric_limits<long double>::infinity()); }), ErrorNumber::Overflow);
    EXPECT_EQ(runErrorNumberOf([] { toText(-std::numeric_limits<long double>::infinity()); }), ErrorNumber::Overflow);
    EXPECT_EQ(runErrorNumberOf([] { toText(std::numeric_limits<long double>::quiet_NaN()); }), ErrorNumber::Overflow);
}

TEST(NumberWrite, ReadsBackWhatItWrites) {
    const float values[] = {0.1f, 0.05f, 1e20f, 12.5f, -3.25e-7f, 6.02e23f};
    for (float value : values) {
        // The round trip relies on toNumber skipping the blank that toText puts first, on
        // accepting a number that starts with its point, and on 16 digits being within the 18 it
        // reads. Nine significant digits are enough to tell any two floats apart, so rounding to
        // 16 loses nothing here.
        EXPECT_EQ(storeNumber(toNumber(toText(value))), value) << toText(value);
    }
}

// ---------------------------------------------------------------------------
// Integers

TEST(NumberToInteger, RoundsToNearestEven) {
    // Ties go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. The range applies to the rounded
    // result, so -32768.5 is accepted because it rounds to -32768.
    const struct {
        long double value;
        std::int16_t expected;
    } cases[] = {
        {2.5L, 2},  {3.5L, 4},       {-2.5L, -2},       {12.5L, 12},         {13.5L, 14},         {12.4999L, 12},
        {-0.5L, 0}, {0.5000001L, 1}, {32767.4L, 32767}, {-32768.0L, -32768}, {-32768.5L, -32768}, {4099.0L, 4099},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(toInteger(c.value), c.expected) << static_cast<double>(c.value);
    }
}

TEST(NumberToInteger, OutOfRangeRaises6) {
    // 32767.5 is a tie whose even neighbour is 32768, one too many. -32768.5000001 is just past
    // its tie and rounds to -32769.
    const long double values[] = {
        32767.5L,
        32768.0L,
        -32769.0L,
        -32768.5000001L,
        1e30L,
        std::numeric_limits<long double>::infinity(),
        std::numeric_limits<long double>::quiet_NaN(),
    };
    for (long double value : values) {
        EXPECT_EQ(runErrorNumberOf([&] { toInteger(value); }), ErrorNumber::Overflow) << static_cast<double>(value);
    }
}

// In each case dividend = quotient * divisor + remainder: for -1234 and 1000 that is -1 * 1000 -
// 234. Rounding the quotient down instead would give -2 and 766.
TEST(IntegerArithmetic, QuotientTruncatesAndRemainderFollowsDividend) {
    const struct {
        std::int16_t dividend;
        std::int16_t divisor;
        std::int16_t quotient;
        std::int16_t remainder;
    } cases[] = {
        {-1234, 1000, -1, -234}, {1234, 1000, 1, 234},  {31999, 1000, 31, 999}, {1234, -1000, -1, 234},
        {-1234, -1000, 1, -234}, {-999, 1000, 0, -999}, {-32768, 1, -32768, 0}, {32767, -1, -32767, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(integerQuotient(c.dividend, c.divisor), c.quotient) << c.dividend << " / " << c.divisor;
        EXPECT_EQ(integerRemainder(c.dividend, c.divisor), c.remainder) << c.dividend << " / " << c.divisor;
    }
}

TEST(IntegerArithmetic, ZeroDivisorOrQuotientOutOfRangeRaises11) {
    EXPECT_EQ(runErrorNumberOf([] { integerQuotient(5, 0); }), ErrorNumber::DivisionByZero);
    EXPECT_EQ(runErrorNumberOf([] { integerQuotient(0, 0); }), ErrorNumber::DivisionByZero);
    // The quotient would be 32768, which does not fit in 16 bits, and this is reported as a
    // division error, not as Overflow. The remainder fails for the same operands below, although
    // it would be 0.
    EXPECT_EQ(runErrorNumberOf([] { integerQuotient(-32768, -1); }), ErrorNumber::DivisionByZero);
    EXPECT_EQ(runErrorNumberOf([] { integerRemainder(5, 0); }), ErrorNumber::DivisionByZero);
    EXPECT_EQ(runErrorNumberOf([] { integerRemainder(-32768, -1); }), ErrorNumber::DivisionByZero);
}

TEST(IntegerArithmetic, ProductInRange) {
    EXPECT_EQ(integerProduct(-4, 1000), -4000);
    EXPECT_EQ(integerProduct(-32768, 1), -32768);
    EXPECT_EQ(integerProduct(181, 181), 32761);
}

// The products just miss the range: 182 * 181 is 32942, and 256 * -129 is -33024. Unlike the
// quotient, -32768 times -1 raises Overflow.
TEST(IntegerArithmetic, ProductOutOfRangeRaises6) {
    EXPECT_EQ(runErrorNumberOf([] { integerProduct(-32768, -1); }), ErrorNumber::Overflow);
    EXPECT_EQ(runErrorNumberOf([] { integerProduct(182, 181); }), ErrorNumber::Overflow);
    EXPECT_EQ(runErrorNumberOf([] { integerProduct(256, -129); }), ErrorNumber::Overflow);
}

}  // namespace
