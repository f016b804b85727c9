#include "platform/posix/LocaleNameCharacters.h"

#include <langinfo.h>
#include <locale.h>

#include <array>
#include <cstdlib>
#include <cwchar>
#include <cwctype>
#include <string_view>

Escaping::NameCharacters LocaleNameCharacters::read() {
    // Asked of a locale object of its own, made current on this thread only
    // for the question, so that the program's locale stays "C".
    locale_t locale = ::newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
    if (locale == static_cast<locale_t>(nullptr)) return {};
    const std::string_view codeset = ::nl_langinfo_l(CODESET, locale);
    Escaping::NameCharacters characters;
    // The C locale's codeset is ASCII by the C library's name for it.
    if (codeset != "UTF-8" && codeset != "ANSI_X3.4-1968") {
        const locale_t before = ::uselocale(locale);
        if (MB_CUR_MAX == 1) {
            std::array<char32_t, 128> printable{};
            for (unsigned value = 0x80; value <= 0xFF; ++value) {
                const char byte = static_cast<char>(value);
                std::mbstate_t state{};
                wchar_t character = 0;
                const bool decodes = std::mbrtowc(&character, &byte, 1, &state) == 1;
                const bool control = character >= 0x80 && character <= 0x9F;
                // The C library's wide characters are Unicode codes.
                if (decodes && !control && ::iswprint_l(static_cast<wint_t>(character), locale)) {
                    printable[value - 0x80] = static_cast<char32_t>(character);
                }
            }
            characters.eightBit = printable;
        }
        ::uselocale(before);
    }
    ::freelocale(locale);
    return characters;
}
