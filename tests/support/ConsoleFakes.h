#pragma once

#include <deque>
#include <string_view>

#include "engine/BreakFlag.h"
#include "frontends/dialogue/Display.h"
#include "frontends/dialogue/Keyboard.h"

// A keyboard that plays a script of keys. Typed text is given as a string in
// which '\n' stands for Enter; after the script the input has ended. A break
// can be scheduled to be set when a given key is taken.
class ScriptedKeyboard : public Keyboard {
public:
    ScriptedKeyboard() = default;
    explicit ScriptedKeyboard(std::string_view typed) { type(typed); }

    void type(std::string_view typed) {
        for (const char character : typed) {
            keys_.push_back(character == '\n' ? Key::of(Key::Kind::Enter)
                                              : Key::character(static_cast<std::uint8_t>(character)));
        }
    }
    void press(Key::Kind kind) { keys_.push_back(Key::of(kind)); }
    void press(Key key) { keys_.push_back(key); }

    Key waitKey() override {
        ++waits;
        if (keys_.empty()) return Key::of(Key::Kind::EndOfInput);
        const Key key = keys_.front();
        keys_.pop_front();
        return key;
    }
    void discardPending() override {
        keys_.clear();
        ++discards;
    }

    std::size_t remaining() const { return keys_.size(); }
    int waits = 0;
    int discards = 0;

private:
    std::deque<Key> keys_;
};

class FakeBreakFlag : public BreakFlag {
public:
    bool isSet() const override { return set; }
    int exitStatus() const override { return status; }
    void clear() override { set = false; }

    bool set = false;
    int status = 130;
};

// A display that only counts how it was asked to update, and the bells.
class CountingDisplay : public Display {
public:
    void refresh(ScreenModel& screen) override {
        ++refreshes;
        screen.clearDamage();
    }
    void refreshSoon(ScreenModel&) override { ++soonRequests; }
    void ringBell() override { ++bells; }

    int refreshes = 0;
    int soonRequests = 0;
    int bells = 0;
};
