// toNumber on arbitrary text, and the conversions that follow it in the
// header rule: reading never fails and gives a finite value; storing it in
// a single-precision variable and rounding it to an integer fail only with
// 6; what toText writes reads back as the same stored value.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "core/NumberConversions.h"
#include "core/RunError.h"

using namespace TextPrimitives;

namespace {

bool canStartNumber(char c) {
    return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == '&';
}

bool isSkippedBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n';
}

// Runs a conversion that may only raise 6; returns false when it did.
template <typename Conversion>
bool onlyOverflowFails(Conversion conversion, const char* invariant) {
    try {
        conversion();
    } catch (const RunError& error) {
        require(error.number() == ErrorNumber::Overflow, invariant);
        return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(bytes), size);

    const long double value = toNumber(text);
    require(std::isfinite(value), "a number read from text is finite");
    require(toNumber(" " + std::string(text)) == value, "leading blanks are skipped");

    std::size_t first = 0;
    while (first < text.size() && isSkippedBlank(text[first])) ++first;
    if (first == text.size() || !canStartNumber(text[first])) {
        require(value == 0.0L, "a text that does not begin with a number reads as 0");
    }

    float stored = 0;
    if (!onlyOverflowFails([&] { stored = storeNumber(value); }, "storing fails only with 6")) return 0;

    // Sixteen significant digits are far more than a single-precision value
    // needs to come back unchanged.
    const Text written = toText(stored);
    require(!written.empty() && (written[0] == ' ' || written[0] == '-'), "toText begins with a blank or minus");
    require(storeNumber(toNumber(written)) == stored, "toText reads back as the same stored value");

    std::int16_t whole = 0;
    if (!onlyOverflowFails([&] { whole = toInteger(stored); }, "rounding to an integer fails only with 6")) {
        require(std::fabs(stored) >= 32767.5f, "only a value beyond the 16-bit range fails to round");
        return 0;
    }
    require(std::fabs(static_cast<long double>(whole) - stored) <= 0.5L, "rounding moves at most one half");
    require(toNumber(toText(whole)) == whole, "a whole number reads back as itself");
    return 0;
}
