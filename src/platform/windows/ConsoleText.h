#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// What the program writes to a console window, made into the UTF-16 text
// the console takes, whatever its code page: the program's messages are
// UTF-8. The bytes may come in pieces; a character cut at the end of one
// piece is completed by the next. A byte that does not belong to a UTF-8
// character becomes U+FFFD. Where the console cannot show colours, the
// colour sequences (ESC [ ... and a final byte) are left out, so that
// they do not show up as stray characters.
class ConsoleText {
public:
    explicit ConsoleText(bool keepsEscapes) : keepsEscapes_(keepsEscapes) {}

    // The characters the bytes complete; what is still cut short waits.
    std::u16string take(std::string_view bytes);

private:
    enum class State { Ground, Escape, ControlSequence };

    void takeByte(std::uint8_t byte, std::u16string& text);
    void takeCharacter(char32_t character, std::u16string& text);
    static void put(char32_t character, std::u16string& text);

    bool keepsEscapes_;
    State state_ = State::Ground;
    char32_t partial_ = 0;   // the bits of a UTF-8 character read so far
    int missing_ = 0;        // its continuation bytes still to come
    char32_t smallest_ = 0;  // the least code point of its length, to refuse overlong forms
};
