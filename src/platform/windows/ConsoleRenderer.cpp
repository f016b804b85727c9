#include "platform/windows/ConsoleRenderer.h"

#include <algorithm>

#include "text/CodePage866.h"

void ConsoleRenderer::refresh(ScreenModel& screen) {
    // The console sends no reliable word of a resize (wine sends none at
    // all), so the size is looked at on every frame.
    const TerminalSize size = cells_.size();
    const bool whole = !painted_ || size != size_;
    size_ = size;

    bool wrote = false;
    if (whole) {
        paintWhole(screen);
        wrote = true;
    } else if (screen.anyDamage()) {
        paintChanges(screen);
        wrote = true;
    }
    screen.clearDamage();

    const Position cursor = clippedCursor(screen);
    if (whole || cursor != sentCursor_) cells_.placeCursor(cursor.row, cursor.column);
    sentCursor_ = cursor;
    painted_ = true;
    if (wrote) lastSend_ = clock_.now();
}

void ConsoleRenderer::refreshSoon(ScreenModel& screen) {
    // Nothing changed: not even the clock needs to be read, so that the
    // redraws of an unchanged progress line cost nearly nothing.
    if (painted_ && !screen.anyDamage()) return;
    if (painted_ && clock_.now() - lastSend_ < updateInterval) return;
    refresh(screen);
}

void ConsoleRenderer::paintWhole(const ScreenModel& screen) {
    for (int row = 1; row <= visibleRows(); ++row) {
        paintRun(screen, row, 1, visibleColumns());
        if (size_.columns > ScreenModel::columns) {
            cells_.write(row, ScreenModel::columns + 1,
                         std::u16string(static_cast<std::size_t>(size_.columns - ScreenModel::columns), u' '));
        }
    }
    const std::u16string blankRow(static_cast<std::size_t>(std::max(size_.columns, 0)), u' ');
    for (int row = ScreenModel::rows + 1; row <= size_.rows; ++row) cells_.write(row, 1, blankRow);
}

namespace {
// A short stretch of unchanged cells between two changes is written again
// rather than split into two calls.
constexpr int maxBridgedCells = 4;
}  // namespace

void ConsoleRenderer::paintChanges(const ScreenModel& screen) {
    for (int row = 1; row <= visibleRows(); ++row) {
        if (!screen.rowDamaged(row)) continue;
        int column = 1;
        while (column <= visibleColumns()) {
            if (screen.cell(row, column) == sent(row, column)) {
                ++column;
                continue;
            }
            const int first = column;
            int last = column;
            for (; column <= visibleColumns() && column - last <= maxBridgedCells + 1; ++column) {
                if (screen.cell(row, column) != sent(row, column)) last = column;
            }
            paintRun(screen, row, first, last);
            column = last + 1;
        }
    }
}

void ConsoleRenderer::paintRun(const ScreenModel& screen, int row, int firstColumn, int lastColumn) {
    if (lastColumn < firstColumn) return;
    run_.clear();
    for (int column = firstColumn; column <= lastColumn; ++column) {
        const ScreenModel::Cell& cell = screen.cell(row, column);
        run_.push_back(CodePage866::utf16[cell.character]);
        sent(row, column) = cell;
    }
    cells_.write(row, firstColumn, run_);
}

int ConsoleRenderer::visibleRows() const {
    return std::clamp(size_.rows, 0, ScreenModel::rows);
}

int ConsoleRenderer::visibleColumns() const {
    return std::clamp(size_.columns, 0, ScreenModel::columns);
}

ConsoleRenderer::Position ConsoleRenderer::clippedCursor(const ScreenModel& screen) const {
    return {std::clamp(screen.cursorRow(), 1, std::max(visibleRows(), 1)),
            std::clamp(screen.cursorColumn(), 1, std::max(visibleColumns(), 1))};
}

ScreenModel::Cell& ConsoleRenderer::sent(int row, int column) {
    return sent_[static_cast<std::size_t>(row - 1) * ScreenModel::columns + static_cast<std::size_t>(column - 1)];
}
