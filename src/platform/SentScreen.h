#pragma once

#include <algorithm>
#include <array>
#include <cstddef>

#include "frontends/dialogue/ScreenModel.h"
#include "platform/SizeSource.h"

// What a display last showed of the screen model, and where: a copy of
// every cell it sent, and the size of the terminal or window they stand
// in, which clips the screen when it is smaller than 25 by 80. Both the
// terminal renderer and the console renderer mirror the model through it,
// so that they send the same cells.
class SentScreen {
public:
    struct Position {
        int row = 1;
        int column = 1;
        bool operator==(const Position&) const = default;
    };

    void resize(TerminalSize size) { size_ = size; }
    const TerminalSize& size() const { return size_; }
    int visibleRows() const { return std::clamp(size_.rows, 0, ScreenModel::rows); }
    int visibleColumns() const { return std::clamp(size_.columns, 0, ScreenModel::columns); }

    // The model's cursor, kept inside the part of the screen that shows.
    Position clippedCursor(const ScreenModel& screen) const {
        return {std::clamp(screen.cursorRow(), 1, std::max(visibleRows(), 1)),
                std::clamp(screen.cursorColumn(), 1, std::max(visibleColumns(), 1))};
    }

    ScreenModel::Cell& cell(int row, int column) {
        return cells_[static_cast<std::size_t>(row - 1) * ScreenModel::columns + static_cast<std::size_t>(column - 1)];
    }

    // Calls send(row, first, last) for each run of cells of a visible row
    // that differs from what was sent, in the rows the model marks as
    // changed. A short stretch of unchanged cells between two changes is
    // sent again rather than jumped over: moving to the next run costs more
    // than a few cells. send paints the run and records its cells with cell().
    template <class Send>
    void forEachChangedRun(const ScreenModel& screen, Send send) {
        for (int row = 1; row <= visibleRows(); ++row) {
            if (!screen.rowDamaged(row)) continue;
            int column = 1;
            while (column <= visibleColumns()) {
                if (screen.cell(row, column) == cell(row, column)) {
                    ++column;
                    continue;
                }
                const int first = column;
                int last = column;
                for (; column <= visibleColumns() && column - last <= maxBridgedCells + 1; ++column) {
                    if (screen.cell(row, column) != cell(row, column)) last = column;
                }
                send(row, first, last);
                column = last + 1;
            }
        }
    }

private:
    static constexpr int maxBridgedCells = 4;

    TerminalSize size_{};
    std::array<ScreenModel::Cell, std::size_t{ScreenModel::rows} * ScreenModel::columns> cells_{};
};
