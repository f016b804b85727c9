#pragma once

#include <array>
#include <string>
#include <string_view>

// How the screen's characters (code page 866) are sent to the terminal.
// In UTF-8, as on most terminals today; but where the user's locale names
// an 8-bit Cyrillic character set (KOI8-R, KOI8-U, CP1251, CP866,
// ISO-8859-5), in that set, converted by the C library, since such a
// terminal shows UTF-8 as garbage. A character the set lacks is sent as a
// plain ASCII stand-in: the shades of the progress bar as '.', ':' and
// '#', the lines of box drawing as '-', '=', '|' and '+', anything else as
// '?'. Every other locale (UTF-8, and C, POSIX or none, which many UTF-8
// terminals run under) keeps UTF-8.
class ScreenCharacterSet {
public:
    using Glyphs = std::array<std::string_view, 256>;

    // UTF-8.
    ScreenCharacterSet();
    // The set a locale's codeset names, such as "KOI8-R" or "UTF-8".
    explicit ScreenCharacterSet(std::string_view codeset);
    ScreenCharacterSet(const ScreenCharacterSet&) = delete;
    ScreenCharacterSet& operator=(const ScreenCharacterSet&) = delete;

    // The bytes that show each character.
    const Glyphs& glyphs() const { return *glyphs_; }

    // The C library's name of the 8-bit Cyrillic set a codeset names, in
    // any of its usual spellings; empty for every other codeset.
    static std::string_view cyrillicSetNamed(std::string_view codeset);
    // The codeset of the locale the environment names (LC_ALL, then
    // LC_CTYPE, then LANG): the installed locale's own, or for a locale
    // not installed here, the part of its name after the '.'.
    static std::string localeCodeset();

private:
    void convertTo(std::string_view set);

    std::array<std::string, 256> converted_{};
    Glyphs convertedGlyphs_{};
    const Glyphs* glyphs_;
};
