#pragma once

#include <cstdint>
#include <optional>

#include "frontends/dialogue/Console.h"
#include "frontends/dialogue/ProgressDisplay.h"
#include "io/TextFile.h"

// The progress line on row 15: a 20-cell bar of dark and light shades and
// the share of blocks read, redrawn for every block whose whole percentage
// is a multiple of 5. Before the conversion it reads the input once on
// channel 1 to count its lines. The line of the share it drew last is
// kept, so that the redraws of one step (a fifth of all blocks) make none.
class ProgressIndicator : public ProgressDisplay {
public:
    static constexpr int countChannel = 1;

    ProgressIndicator(Console& console, TextFile& files);

    void countLines(RunState& state) override;
    void updateProgress(const RunState& state) override;

private:
    Console& console_;
    TextFile& files_;
    Text line_;  // the counting pass's line, reused, never kept
    // The percentage drawn last and its whole line.
    std::optional<std::uint64_t> drawn_;
    Text shown_;
};
