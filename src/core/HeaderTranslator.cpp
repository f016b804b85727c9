#include "core/HeaderTranslator.h"

#include <cstdint>
#include <utility>

#include "core/NumberConversions.h"
#include "core/TextOperations.h"

using namespace TextPrimitives;

HeaderTranslator::HeaderTranslator(LineWriter& output) : output_(output) {}

HeaderTranslator::Translated HeaderTranslator::translateHeader(std::string_view block, ProgramKind kind) {
    // The comma positions are counted from the block's first character,
    // wherever DFS stands; a missing comma makes a field's count negative,
    // and midPart raises 5 for it.
    const int firstComma = find(block, ",");
    const int secondComma = find(firstComma + 1, block, ",");
    Text numberText = midPart(block, firstComma + 1, secondComma - firstComma - 1);

    // Everything up to and including the first P goes; without a P the
    // field stays whole.
    const int pPosition = find(numberText, "P");
    numberText = rightPart(numberText, textLength(numberText) - pPosition);

    const int thirdComma = find(secondComma + 1, block, ",");
    const Text commentText = midPart(block, secondComma + 1, thirdComma - secondComma - 1);

    // Both lines are made before the first is written, so that every error
    // of this block comes before any of its output.
    Translated lines;
    lines.headerLine = kind == ProgramKind::Subprogram ? joinText("% SPF", mapSubprogramNumber(numberText))
                                                       : joinText("% MPF ", numberText);
    if (!commentText.empty()) lines.commentLine = joinText(joinText("(", commentText), ")");

    output_.writeLine(lines.headerLine);
    if (!lines.commentLine.empty()) {
        output_.writeLine(lines.commentLine);
    }
    lines.numberField = std::move(numberText);
    return lines;
}

Text HeaderTranslator::mapSubprogramNumber(std::string_view numberText) {
    // The number is held in a single-precision variable before it is
    // rounded to an integer; that storing can itself round (13.4999999
    // becomes 13.5 and then 14).
    const float value = storeNumber(toNumber(numberText));
    const std::int16_t number = toInteger(value);
    const std::int16_t hundreds = integerProduct(integerQuotient(number, 1000), 100);
    const std::int16_t lastThreeDigits = integerRemainder(number, 1000);
    // The sum lies in -4099..4099 for every 16-bit number.
    const auto renumbered = static_cast<std::int16_t>(hundreds + lastThreeDigits);
    return toText(renumbered);
}
