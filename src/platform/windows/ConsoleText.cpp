/*
 * Decodes UTF-8 byte by byte and encodes it again as UTF-16, dropping escape sequences on the way
 * if they are not wanted. takeByte gathers a character's bits, takeCharacter runs the small state
 * machine that filters sequences, and put appends the units. Both the half-read character and the
 * filter's state outlive a call of take, so characters and sequences may be split between calls.
 */
#include "platform/windows/ConsoleText.h"

namespace {

constexpr char32_t replacement = 0xFFFD;
constexpr char32_t escape = 0x1B;

bool isContinuation(std::uint8_t byte) {
    return (byte & 0xC0) == 0x80;
}

}  // namespace

std::u16string ConsoleText::take(std::string_view bytes) {
    std::u16string text;
    text.reserve(bytes.size());
    for (const char byte : bytes) takeByte(static_cast<std::uint8_t>(byte), text);
    return text;
}

void ConsoleText::takeByte(std::uint8_t byte, std::u16string& text) {
    if (missing_ > 0) {
        if (isContinuation(byte)) {
            partial_ = (partial_ << 6) | (byte & 0x3FU);
            if (--missing_ == 0) {
                // E0 80 AF adds up to 0x2F, below the 0x800 that three bytes must reach, so it is
                // refused; surrogates and values above 0x10FFFF are refused too.
                const bool valid =
                    partial_ >= smallest_ && partial_ <= 0x10FFFF && (partial_ < 0xD800 || partial_ > 0xDFFF);
                takeCharacter(valid ? partial_ : replacement, text);
            }
            return;
        }
        // The character was cut short: it stands as one replacement, and
        // the byte starts whatever comes next.
        missing_ = 0;
        takeCharacter(replacement, text);
    }
    if (byte < 0x80) {
        takeCharacter(byte, text);
    } else if (byte >= 0xC2 && byte <= 0xDF) {
        // C0 and C1 could begin only overlong forms, so the range starts at C2. C3 A9 gives 3,
        // then (3 << 6) | 0x29 = 0xE9.
        partial_ = byte & 0x1FU;
        missing_ = 1;
        smallest_ = 0x80;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
        partial_ = byte & 0x0FU;
        missing_ = 2;
        smallest_ = 0x800;
    } else if (byte >= 0xF0 && byte <= 0xF4) {
        partial_ = byte & 0x07U;
        missing_ = 3;
        smallest_ = 0x10000;
    } else {
        takeCharacter(replacement, text);
    }
}

void ConsoleText::takeCharacter(char32_t character, std::u16string& text) {
    if (keepsEscapes_) {
        put(character, text);
        return;
    }
    switch (state_) {
        case State::Ground:
            if (character == escape) {
                state_ = State::Escape;
                return;
            }
            put(character, text);
            return;
        case State::Escape:
            // Only control sequences are ever written; an ESC before
            // anything else is dropped alone.
            state_ = character == U'[' ? State::ControlSequence : State::Ground;
            // Taken afresh from Ground, so that in ESC ESC [ the second ESC still opens a
            // sequence.
            if (state_ == State::Ground) takeCharacter(character, text);
            return;
        case State::ControlSequence:
            // Parameter and intermediate bytes go on; a final byte ends the
            // sequence, and anything else cuts it short and stands for itself.
            if (character >= 0x20 && character <= 0x3F) return;
            state_ = State::Ground;
            if (character < 0x40 || character > 0x7E) takeCharacter(character, text);
            return;
    }
}

void ConsoleText::put(char32_t character, std::u16string& text) {
    if (character < 0x10000) {
        text.push_back(static_cast<char16_t>(character));
        return;
    }
    // U+1F600 leaves 0xF600, which splits into D83D and DE00.
    const char32_t offset = character - 0x10000;
    text.push_back(static_cast<char16_t>(0xD800 + (offset >> 10)));
    text.push_back(static_cast<char16_t>(0xDC00 + (offset & 0x3FFU)));
}
