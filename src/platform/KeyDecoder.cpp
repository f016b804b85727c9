#include "platform/KeyDecoder.h"

namespace {

constexpr std::uint8_t backspace = 8;
constexpr std::uint8_t lineFeed = 10;
constexpr std::uint8_t carriageReturn = 13;
constexpr std::uint8_t escape = 27;
constexpr std::uint8_t deleteKey = 127;

bool isPrintable(std::uint8_t byte) {
    return byte >= 32 && byte <= 126;
}
// The bytes that may follow ESC as one Alt+key, or end a two-byte sequence.
bool isSequenceByte(std::uint8_t byte) {
    return byte >= 32 && byte <= 127;
}
bool isParameterOrIntermediate(std::uint8_t byte) {
    return byte >= 0x20 && byte <= 0x3f;
}
bool isFinalByte(std::uint8_t byte) {
    return byte >= 0x40 && byte <= 0x7e;
}
bool isUtf8Continuation(std::uint8_t byte) {
    return (byte & 0xc0) == 0x80;
}

// How many continuation bytes a UTF-8 lead byte announces; 0 for a byte
// that cannot start a multi-byte character.
int utf8TailLength(std::uint8_t lead) {
    if (lead >= 0xc2 && lead <= 0xdf) return 1;
    if (lead >= 0xe0 && lead <= 0xef) return 2;
    if (lead >= 0xf0 && lead <= 0xf4) return 3;
    return 0;
}

Key ignored() {
    return Key::of(Key::Kind::Ignored);
}

// The key that ESC O and this byte stand for: the left arrow of the cursor
// keys, and the keypad in application mode, whose Enter, digits and signs
// are the keys they are on the main keyboard.
Key keyAfterSingleShift(std::uint8_t byte) {
    switch (byte) {
        case 'D': return Key::of(Key::Kind::Left);
        case 'M': return Key::of(Key::Kind::Enter);
        case ' ': return Key::character(' ');
        case 'X': return Key::character('=');
        case 'j': return Key::character('*');
        case 'k': return Key::character('+');
        case 'l': return Key::character(',');
        case 'm': return Key::character('-');
        case 'n': return Key::character('.');
        case 'o': return Key::character('/');
        default: break;
    }
    if (byte >= 'p' && byte <= 'y') return Key::character(static_cast<std::uint8_t>('0' + (byte - 'p')));
    return ignored();
}

}  // namespace

Key KeyDecoder::next() {
    while (!ended_) {
        const ByteSource::Read got = read();
        switch (got.outcome) {
            case ByteSource::Outcome::Byte:
                if (std::optional<Key> key = take(got.byte)) return *key;
                break;
            case ByteSource::Outcome::Interrupted: return Key::of(Key::Kind::Interrupted);
            case ByteSource::Outcome::Timeout:
                if (state_ != State::Ground) {
                    const Key key = keyForCutShortSequence();
                    state_ = State::Ground;
                    return key;
                }
                break;
            case ByteSource::Outcome::End:
                ended_ = true;
                if (state_ != State::Ground) {
                    const Key key = keyForCutShortSequence();
                    state_ = State::Ground;
                    return key;
                }
                break;
        }
    }
    return Key::of(Key::Kind::EndOfInput);
}

void KeyDecoder::reset() {
    state_ = State::Ground;
    pushedBack_.reset();
    lastWasCarriageReturn_ = false;
}

ByteSource::Read KeyDecoder::read() {
    if (pushedBack_) {
        const std::uint8_t byte = *pushedBack_;
        pushedBack_.reset();
        return {ByteSource::Outcome::Byte, byte};
    }
    // Only the first byte of a key may be waited for without limit.
    return source_.next(state_ == State::Ground ? ByteSource::forever : sequenceGap);
}

std::optional<Key> KeyDecoder::take(std::uint8_t byte) {
    switch (state_) {
        case State::Ground: return takeBetweenKeys(byte);
        case State::Escape: return takeAfterEscape(byte);
        case State::ControlSequence: return takeInControlSequence(byte);
        case State::LinuxFunctionKey: return takeFinalByte(byte, ignored());
        case State::SingleShift: return takeFinalByte(byte, keyAfterSingleShift(byte));
        case State::MouseReport: return takeInMouseReport(byte);
        case State::Utf8Tail: return takeInUtf8(byte);
    }
    return ignored();
}

std::optional<Key> KeyDecoder::takeBetweenKeys(std::uint8_t byte) {
    // CR LF, from a pipe or a paste, is one line end.
    const bool endsCarriageReturnLineFeed = byte == lineFeed && lastWasCarriageReturn_;
    lastWasCarriageReturn_ = byte == carriageReturn;
    if (endsCarriageReturnLineFeed) return std::nullopt;

    if (byte == carriageReturn || byte == lineFeed) return Key::of(Key::Kind::Enter);
    if (byte == backspace || byte == deleteKey) return Key::of(Key::Kind::Backspace);
    if (isPrintable(byte)) return Key::character(byte);
    if (byte == escape) {
        state_ = State::Escape;
        return std::nullopt;
    }
    if (const int tail = utf8TailLength(byte); tail > 0) {
        utf8BytesMissing_ = tail;
        utf8WithAlt_ = false;
        state_ = State::Utf8Tail;
        return std::nullopt;
    }
    // A byte above 127 alone is a letter of an 8-bit character set (KOI8-R
    // Cyrillic) or a broken one: a character all the same, refused.
    if (byte > deleteKey) return Key::of(Key::Kind::Refused);
    return ignored();
}

std::optional<Key> KeyDecoder::takeAfterEscape(std::uint8_t byte) {
    if (byte == '[') {
        state_ = State::ControlSequence;
        sequenceHasParameters_ = false;
        return std::nullopt;
    }
    if (byte == 'O') {
        state_ = State::SingleShift;
        return std::nullopt;
    }
    // Alt with a key comes as ESC and that key's bytes together; read as Esc
    // and then the key, Alt+x would erase the reply and leave x. A non-ASCII
    // key with Alt is one key too, its tail consumed with it.
    if (const int tail = utf8TailLength(byte); tail > 0) {
        utf8BytesMissing_ = tail;
        utf8WithAlt_ = true;
        state_ = State::Utf8Tail;
        return std::nullopt;
    }
    state_ = State::Ground;
    if (isSequenceByte(byte) || byte > deleteKey) return ignored();
    // A control key after ESC (Esc, Enter, Backspace as Ctrl-H): Esc, and
    // then that key, so that neither is lost.
    pushedBack_ = byte;
    return Key::of(Key::Kind::Escape);
}

std::optional<Key> KeyDecoder::takeInControlSequence(std::uint8_t byte) {
    if (byte == '[' && !sequenceHasParameters_) {
        state_ = State::LinuxFunctionKey;
        return std::nullopt;
    }
    if (byte == 'M' && !sequenceHasParameters_) {
        // A mouse report in the oldest encoding: three more bytes follow.
        state_ = State::MouseReport;
        mouseValuesMissing_ = 3;
        mouseTailPending_ = false;
        return std::nullopt;
    }
    if (isParameterOrIntermediate(byte)) {
        sequenceHasParameters_ = true;
        return std::nullopt;
    }
    if (isFinalByte(byte)) {
        state_ = State::Ground;
        return byte == 'D' && !sequenceHasParameters_ ? Key::of(Key::Kind::Left) : ignored();
    }
    // A byte that cannot be part of the sequence cuts it short and counts on its own.
    state_ = State::Ground;
    pushedBack_ = byte;
    return ignored();
}

std::optional<Key> KeyDecoder::takeFinalByte(std::uint8_t byte, Key whole) {
    state_ = State::Ground;
    if (isSequenceByte(byte)) return whole;
    pushedBack_ = byte;
    return ignored();
}

std::optional<Key> KeyDecoder::takeInMouseReport(std::uint8_t byte) {
    // The values are 32 and up: a control byte cuts the report short.
    if (byte < 0x20) {
        state_ = State::Ground;
        pushedBack_ = byte;
        return ignored();
    }
    if (mouseTailPending_) {
        mouseTailPending_ = false;
        if (isUtf8Continuation(byte)) return takeMouseValue();
        // The lead byte was a value of its own; this byte starts the next.
        if (std::optional<Key> whole = takeMouseValue()) {
            pushedBack_ = byte;
            return whole;
        }
    }
    // In the extended encoding a value past 95 is a two-byte UTF-8 character.
    if (utf8TailLength(byte) == 1) {
        mouseTailPending_ = true;
        return std::nullopt;
    }
    return takeMouseValue();
}

std::optional<Key> KeyDecoder::takeMouseValue() {
    if (--mouseValuesMissing_ > 0) return std::nullopt;
    state_ = State::Ground;
    return ignored();
}

std::optional<Key> KeyDecoder::takeInUtf8(std::uint8_t byte) {
    if (!isUtf8Continuation(byte)) {
        state_ = State::Ground;
        pushedBack_ = byte;
        return nonAsciiCharacter();
    }
    if (--utf8BytesMissing_ > 0) return std::nullopt;
    state_ = State::Ground;
    return nonAsciiCharacter();
}

Key KeyDecoder::nonAsciiCharacter() const {
    // Typed alone it is a letter the reply cannot hold; with Alt, a command
    // meant for something else.
    return utf8WithAlt_ ? ignored() : Key::of(Key::Kind::Refused);
}

Key KeyDecoder::keyForCutShortSequence() const {
    if (state_ == State::Escape) return Key::of(Key::Kind::Escape);
    if (state_ == State::Utf8Tail) return nonAsciiCharacter();
    return ignored();
}
