#pragma once

#include <array>
#include <string_view>

#include "core/Escaping.h"
#include "core/Utf8.h"

// The user's characters of a KOI8-R locale, as far as the tests need them:
// its Cyrillic letters at 0xc0 to 0xff, in KOI8-R's order; its other bytes
// above 127 (box drawings and signs) are taken for having no character.
inline Escaping::NameCharacters koi8rLetters() {
    constexpr std::string_view letters = "юабцдефгхийклмнопярстужвьызшэщчъЮАБЦДЕФГХИЙКЛМНОПЯРСТУЖВЬЫЗШЭЩЧЪ";
    std::array<char32_t, 128> set{};
    std::size_t byte = 0xc0;
    for (std::string_view rest = letters; !rest.empty(); ++byte) {
        const Utf8::Character letter = *Utf8::first(rest);
        set[byte - 0x80] = letter.code;
        rest.remove_prefix(letter.length);
    }
    return {set};
}
