#pragma once

#include <string>
#include <utility>

#include "platform/Clock.h"
#include "platform/OutputSink.h"
#include "platform/RepaintCue.h"
#include "platform/SizeSource.h"

// Stand-ins for the terminal side of the renderer: what it writes is kept,
// the time, the size and the repaint cue are set by the test.

struct RecordingOutput final : OutputSink {
    std::string bytes;
    int writes = 0;
    bool cutShort = false;  // as if a write had been cut short
    void write(std::string_view sent) override {
        bytes.append(sent);
        ++writes;
    }
    bool everythingWritten() const override { return !cutShort; }
    std::string take() { return std::exchange(bytes, {}); }
};

struct SettableClock final : Clock {
    std::chrono::steady_clock::time_point time{};
    std::chrono::steady_clock::time_point now() const override { return time; }
};

struct SettableSize final : SizeSource {
    TerminalSize current{};
    TerminalSize size() override { return current; }
};

struct SettableCue final : RepaintCue {
    bool asked = false;
    bool takeRepaintRequest() override { return std::exchange(asked, false); }
    bool repaintPending() const override { return asked; }
};
