#include "frontends/dialogue/ProgressIndicator.h"

#include <algorithm>
#include <string_view>

#include "core/RunError.h"
#include "core/TextOperations.h"

namespace {
constexpr int barCells = 20;
constexpr int darkShade = 178;
constexpr int lightShade = 176;
constexpr std::string_view leadingBlanks = "    ";
constexpr std::string_view percentSignAndBlanks = "%                         ";
static_assert(percentSignAndBlanks.size() == 26);
}  // namespace

ProgressIndicator::ProgressIndicator(Console& console, TextFile& files) : console_(console), files_(files) {}

void ProgressIndicator::countLines(RunState& state) {
    files_.openInput(countChannel, state.inputName);
    LineReader& input = files_.reader(countChannel);
    while (!input.atEnd()) {
        // A break ends the count at once, before the output is created.
        console_.checkpoint();
        // Seen where it stands when it can be: only the count is kept.
        (void)input.nextLine(line_);
        ++state.lineTotal;
    }
    files_.closeAll();
    line_.clear();
}

void ProgressIndicator::updateProgress(const RunState& state) {
    // A block with no lines counted means the input changed under the run.
    if (state.lineTotal == 0) raiseRunError(ErrorNumber::DivisionByZero);
    const std::uint64_t percentage = 100 * state.linesRead / state.lineTotal;
    if (percentage % 5 != 0) return;
    if (percentage != drawn_) {
        // Past 100 per cent (an input that grew) the light count goes
        // negative and repeatChar refuses it with RunError 5.
        const int filled = static_cast<int>(std::min<std::uint64_t>(percentage / 5, std::uint64_t{2} * barCells));
        const Text bar = TextPrimitives::joinText(TextPrimitives::repeatChar(filled, darkShade),
                                                  TextPrimitives::repeatChar(barCells - filled, lightShade));
        shown_ =
            Text(leadingBlanks) + bar + Console::numberText(static_cast<int>(percentage)) + Text(percentSignAndBlanks);
        drawn_ = percentage;
    }
    // Four blanks, the bar, the number and the percent sign with the
    // blanks behind it, as one text: the whole line fits on the row, so
    // the fit rule moves none of its parts, and it is written at once.
    console_.moveCursor(15, 21);
    console_.writeText(shown_);
    console_.endLine();
}
