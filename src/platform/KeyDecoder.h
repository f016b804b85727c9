#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "frontends/dialogue/Key.h"
#include "platform/ByteSource.h"

// Turns the bytes a terminal sends for the keys typed into Keys. Printable
// ASCII is a character; DEL and BS are Backspace; CR or LF is Enter, and a
// CR directly followed by LF is a single Enter; ESC [ D and ESC O D are the
// left arrow. The keypad in application mode is the keys it shows: ESC O M
// is Enter, ESC O p to ESC O y the digits, ESC O j, k, l, m, n, o, X and
// blank the signs * + , - . / = and the blank (in numeric mode the keypad
// sends those keys' own bytes).
//
// An ESC that nothing follows within sequenceGap is Esc. An ESC followed
// within it by a printable character, DEL or a non-ASCII character is that
// key with Alt, as terminals send it, and one Ignored key: Esc typed
// quickly before a letter counts as Alt with it. An ESC followed by another
// control byte is Esc, and then that key.
//
// A UTF-8 character of more than one byte, or a byte above 127 of an 8-bit
// character set, is one Refused key: a letter the reply cannot hold. Every
// other escape sequence, mouse reports of every encoding included (ESC [ M
// and three bytes, ESC [ < ... M or m, ESC [ ... M), and every other
// control byte is one Ignored key, consumed whole, so that its tail never
// shows up as typed characters.
//
// A signal that wakes the wait in the middle of a sequence is reported at
// once; the half-read sequence is kept and completed by the next call.
class KeyDecoder {
public:
    // How long the rest of an escape sequence or UTF-8 character may take
    // to arrive; a terminal sends a key's bytes together.
    static constexpr std::chrono::milliseconds sequenceGap{40};

    explicit KeyDecoder(ByteSource& source) : source_(source) {}

    // Blocks until a whole key has been read, the wait was interrupted or
    // the input has ended (for good: every later call says so too).
    Key next();

    // Forgets a half-read sequence, for when the pending input is thrown away.
    void reset();

private:
    enum class State {
        Ground,            // between keys
        Escape,            // after ESC
        ControlSequence,   // after ESC [, up to the final byte
        LinuxFunctionKey,  // after ESC [ [, the Linux console's F1 to F5
        SingleShift,       // after ESC O, one more byte
        MouseReport,       // after ESC [ M, the button and the two coordinates
        Utf8Tail,          // inside a multi-byte UTF-8 character
    };

    ByteSource::Read read();
    std::optional<Key> take(std::uint8_t byte);
    std::optional<Key> takeBetweenKeys(std::uint8_t byte);
    std::optional<Key> takeAfterEscape(std::uint8_t byte);
    std::optional<Key> takeInControlSequence(std::uint8_t byte);
    // The last byte of a two-byte sequence, which is then `whole`.
    std::optional<Key> takeFinalByte(std::uint8_t byte, Key whole);
    std::optional<Key> takeInMouseReport(std::uint8_t byte);
    std::optional<Key> takeMouseValue();
    std::optional<Key> takeInUtf8(std::uint8_t byte);
    Key keyForCutShortSequence() const;
    Key nonAsciiCharacter() const;

    ByteSource& source_;
    State state_ = State::Ground;
    bool sequenceHasParameters_ = false;
    int utf8BytesMissing_ = 0;
    bool utf8WithAlt_ = false;  // the character being read came after an ESC
    int mouseValuesMissing_ = 0;
    bool mouseTailPending_ = false;  // a mouse value's UTF-8 lead byte has come
    bool lastWasCarriageReturn_ = false;
    bool ended_ = false;
    // A byte that ended a sequence it did not belong to; it starts the next key.
    std::optional<std::uint8_t> pushedBack_;
};
