#include "frontends/dialogue/Console.h"

#include "core/NumberConversions.h"
#include "core/RunError.h"
#include "frontends/dialogue/ProgramEnd.h"

namespace {
constexpr int lastScrollingRow = 24;
}  // namespace

Console::Console(ScreenModel& screen, Keyboard& keyboard, BreakFlag& breakFlag, Display& display)
    : screen_(screen), keyboard_(keyboard), breakFlag_(breakFlag), display_(display) {}

void Console::clearScreen() {
    screen_.blankAll();
    screen_.placeCursor(1, 1);
}

void Console::moveCursor(int row, int column) {
    if (row < 1 || row > ScreenModel::rows || column < 1 || column > ScreenModel::columns) {
        raiseRunError(ErrorNumber::IllegalArgument);
    }
    screen_.placeCursor(row, column);
}

void Console::endLine() {
    advanceLine();
    // The end of a line is the end of a whole statement on the screen (a
    // redraw of the progress line, a message): only then may the display
    // show the work, so that it never shows a line half rewritten.
    display_.refreshSoon(screen_);
}

void Console::advanceLine() {
    if (screen_.cursorRow() >= lastScrollingRow) {
        screen_.scrollUp(1, lastScrollingRow);
        screen_.placeCursor(lastScrollingRow, 1);
    } else {
        screen_.placeCursor(screen_.cursorRow() + 1, 1);
    }
}

void Console::putCharacter(char character) {
    screen_.put(screen_.cursorRow(), screen_.cursorColumn(), static_cast<std::uint8_t>(character));
    if (screen_.cursorColumn() == ScreenModel::columns) {
        advanceLine();
    } else {
        screen_.placeCursor(screen_.cursorRow(), screen_.cursorColumn() + 1);
    }
}

void Console::writeText(std::string_view text) {
    actOnBreakIfSet();
    // A text that does not fit in the rest of the row starts on the next.
    if (screen_.cursorColumn() - 1 + static_cast<long long>(text.size()) > ScreenModel::columns) advanceLine();
    // Row by row: each piece fills the row up to column 80 at most, and a
    // piece that ends in column 80 moves the cursor on by the line-end rule.
    while (!text.empty()) {
        const int freeCells = ScreenModel::columns - screen_.cursorColumn() + 1;
        const auto room = static_cast<std::size_t>(freeCells);
        const std::string_view piece = text.substr(0, room);
        screen_.put(screen_.cursorRow(), screen_.cursorColumn(), piece);
        text.remove_prefix(piece.size());
        if (piece.size() == room) {
            advanceLine();
        } else {
            screen_.placeCursor(screen_.cursorRow(), screen_.cursorColumn() + static_cast<int>(piece.size()));
        }
    }
}

Text Console::numberText(int value) {
    // The number as a text, then the one blank the console writes after it.
    return TextPrimitives::toText(value) + ' ';
}

void Console::writeNumber(int value) {
    writeText(numberText(value));
}

Text Console::formReply(std::string_view typed) {
    const std::size_t start = typed.find_first_not_of(' ');
    if (start == std::string_view::npos) return {};
    std::string_view rest = typed.substr(start);
    if (rest.front() == '"') {
        rest.remove_prefix(1);
        return Text(rest.substr(0, rest.find('"')));
    }
    return Text(rest.substr(0, rest.find(',')));
}

void Console::eraseLastTyped(Text& typed) {
    typed.pop_back();
    int row = screen_.cursorRow();
    int column = screen_.cursorColumn() - 1;
    if (column < 1) {
        if (row == 1) return;  // nothing on the screen before the first cell
        --row;
        column = ScreenModel::columns;
    }
    screen_.put(row, column, ' ');
    screen_.placeCursor(row, column);
}

Text Console::readReply() {
    Text typed;
    // A refused key leaves a gap in the line that the screen cannot show:
    // `деталь1.iso` shows as `1.iso`, a name the operator never typed. Such a
    // line is not taken: Enter is refused too, until the line is erased back
    // to where the first refused key came, the length the line had then.
    bool hasGap = false;
    std::size_t gapAt = 0;
    const auto refuse = [&] {
        display_.ringBell();
        if (!hasGap) gapAt = typed.size();
        hasGap = true;
    };
    const auto forgiveIfErasedBack = [&] {
        if (typed.size() <= gapAt) hasGap = false;
    };
    for (;;) {
        actOnBreakIfSet();
        display_.refresh(screen_);
        const Key key = keyboard_.waitKey();
        switch (key.kind) {
            case Key::Kind::Character:
                if (typed.size() < maxReplyLength && key.code >= 32 && key.code <= 126) {
                    typed.push_back(static_cast<char>(key.code));
                    putCharacter(static_cast<char>(key.code));
                } else {
                    refuse();
                }
                break;
            case Key::Kind::Backspace:
            case Key::Kind::Left:
                if (!typed.empty()) eraseLastTyped(typed);
                forgiveIfErasedBack();
                break;
            case Key::Kind::Escape:
                while (!typed.empty()) eraseLastTyped(typed);
                forgiveIfErasedBack();
                break;
            case Key::Kind::Enter:
                if (hasGap) {
                    display_.ringBell();
                    break;
                }
                endLine();
                return formReply(typed);
            case Key::Kind::EndOfInput:
                // No reply can come any more: end rather than loop on empty replies.
                endProgram(1);
            // A key that types nothing leaves no gap in the line.
            case Key::Kind::Ignored: display_.ringBell(); break;
            case Key::Kind::Refused: refuse(); break;
            case Key::Kind::Interrupted: break;
        }
    }
}

void Console::writeFatalReport(int number, int locator) {
    advanceLine();
    const Text report = "Error" + numberText(number) + " at pgm-ctr:" + numberText(locator);
    for (const char character : report) putCharacter(character);
    display_.refresh(screen_);
}

void Console::actOnBreakIfSet() {
    if (!breakFlag_.isSet()) return;
    const int status = breakFlag_.exitStatus();
    breakFlag_.clear();
    keyboard_.discardPending();
    endProgram(status);
}

void Console::endProgram(int status) {
    if (handBack_ != nullptr) handBack_->handBack(screen_);
    throw ProgramEnd{status};
}
