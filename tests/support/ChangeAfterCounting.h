#pragma once

#include <functional>
#include <utility>

#include "frontends/dialogue/ProgressDisplay.h"
#include "frontends/dialogue/ProgressIndicator.h"

// The real progress indicator, with a change made to the disk right after
// it has counted the input: the input changes between the two passes.
class ChangeAfterCounting : public ProgressDisplay {
public:
    ChangeAfterCounting(ProgressIndicator& progress, std::function<void()> change)
        : progress_(progress), change_(std::move(change)) {}
    void countLines(RunState& state) override {
        progress_.countLines(state);
        if (change_) change_();
        change_ = nullptr;  // only the first run sees the change
    }
    void updateProgress(const RunState& state) override { progress_.updateProgress(state); }

private:
    ProgressIndicator& progress_;
    std::function<void()> change_;
};
