#include "report/StatusLine.h"

#include <algorithm>

std::size_t StatusLine::room() const {
    const std::size_t columns = columns_ ? columns_() : 0;
    return columns > 0 ? columns - 1 : std::string::npos;
}

void StatusLine::show(std::string text) {
    const std::size_t room = this->room();
    if (text.size() > room) text.resize(room);
    std::string shown = "\r" + text;
    // Blanks over the end of a longer line, and the cursor back after the
    // text, in the same write.
    const std::size_t over = std::min(shownWidth_, room);
    if (text.size() < over) shown.append(over - text.size(), ' ').append("\r" + text);
    shownWidth_ = text.size();
    write_(shown);
}

void StatusLine::clear() {
    if (shownWidth_ == 0) return;
    // Blanks between two carriage returns, made in one piece.
    std::string blanks(shownWidth_ + 2, ' ');
    blanks.front() = '\r';
    blanks.back() = '\r';
    write_(blanks);
    shownWidth_ = 0;
}
