#pragma once

#include <cstdint>

// One key as the reply reader sees it.
struct Key {
    enum class Kind {
        Character,  // a printable ASCII character, code 32 to 126
        Backspace,
        Left,  // the left-arrow key
        Escape,
        Enter,
        Refused,      // a character the reply cannot hold: a letter outside ASCII
        Ignored,      // any other key: control bytes, other escape sequences, Alt with a key
        Interrupted,  // the wait was woken by a signal; the break flag may be set
        EndOfInput,   // the keyboard has no more keys, ever
    };
    Kind kind = Kind::Ignored;
    std::uint8_t code = 0;

    static Key character(std::uint8_t c) { return {Kind::Character, c}; }
    static Key of(Kind kind) { return {kind, 0}; }
    bool operator==(const Key&) const = default;
};
