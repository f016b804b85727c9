#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "engine/BreakFlag.h"
#include "frontends/dialogue/Display.h"
#include "frontends/dialogue/Keyboard.h"

// The operator's side of a run held in memory: a keyboard that types the
// given replies and then ends, a break key never pressed, and a display that
// shows nothing, so that a benchmark sees the run's own work only.

class TypedReplies : public Keyboard {
public:
    // '\n' stands for Enter.
    explicit TypedReplies(std::string_view typed) : typed_(typed) {}

    Key waitKey() override {
        if (next_ == typed_.size()) return Key::of(Key::Kind::EndOfInput);
        const char character = typed_[next_++];
        return character == '\n' ? Key::of(Key::Kind::Enter) : Key::character(static_cast<std::uint8_t>(character));
    }
    void discardPending() override {}

private:
    std::string typed_;
    std::size_t next_ = 0;
};

class BreakNeverPressed : public BreakFlag {
public:
    bool isSet() const override { return false; }
    int exitStatus() const override { return 130; }
    void clear() override {}
};

class NoDisplay : public Display {
public:
    void refresh(ScreenModel&) override {}
    void refreshSoon(ScreenModel&) override {}
    void ringBell() override {}
};
