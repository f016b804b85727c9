/*
 * Chooses the table of 256 byte strings, one for each code of code page 866, that glyphs_ points
 * to: the constant UTF-8 one or one converted here. A codeset name is reduced to a plain spelling
 * and looked up among the known sets; a match goes to convertTo, which runs each UTF-8 glyph
 * through iconv. localeCodeset works apart from this and yields a name that can be given to the
 * constructor.
 */
#include "platform/posix/ScreenCharacterSet.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <cctype>
#include <cstdlib>

#include "core/CodePage866.h"

namespace {

struct NamedSet {
    std::string_view spelling;  // upper case, without '-' and '_'
    std::string_view name;
};

// Spellings here must be in the form spellingOf yields, or they never match: "koi8-r" is looked up
// as "KOI8R".
constexpr NamedSet cyrillicSets[] = {
    {"KOI8R", "KOI8-R"}, {"KOI8U", "KOI8-U"}, {"CP1251", "CP1251"},       {"WINDOWS1251", "CP1251"},
    {"CP866", "CP866"},  {"IBM866", "CP866"}, {"ISO88595", "ISO-8859-5"},
};

std::string spellingOf(std::string_view codeset) {
    std::string spelling;
    for (const char character : codeset) {
        if (character == '-' || character == '_') continue;
        spelling += static_cast<char>(std::toupper(static_cast<unsigned char>(character)));
    }
    return spelling;
}

// The stand-in for a character of code page 866 that the set lacks.
char standInFor(std::size_t code) {
    switch (code) {
        case 176: return '.';  // light shade
        case 177: return ':';  // medium shade
        case 178:              // dark shade
        case 219:              // full block
        case 220:
        case 221:
        case 222:
        case 223: return '#';  // half blocks
        case 179:
        case 186: return '|';
        case 196: return '-';
        case 205: return '=';
        // The single cases come first, so 196 gives '-', while 191 falls in the range and gives
        // '+'; 240 lies outside it and gives '?'.
        default: return code > 179 && code < 219 ? '+' : '?';
    }
}

// "ru_RU.KOI8-R@x" gives "KOI8-R"; a name without a '.', such as "C", gives an empty string.
std::string codesetInName(std::string_view name) {
    const std::size_t dot = name.find('.');
    if (dot == std::string_view::npos) return {};
    const std::string_view rest = name.substr(dot + 1);
    return std::string(rest.substr(0, rest.find('@')));
}

}  // namespace

ScreenCharacterSet::ScreenCharacterSet() : glyphs_(&CodePage866::utf8) {}

// The delegated constructor selects UTF-8 first, so that choice stands when the codeset is not in
// the table or convertTo gives up.
ScreenCharacterSet::ScreenCharacterSet(std::string_view codeset) : ScreenCharacterSet() {
    const std::string_view set = cyrillicSetNamed(codeset);
    if (!set.empty()) convertTo(set);
}

std::string_view ScreenCharacterSet::cyrillicSetNamed(std::string_view codeset) {
    const std::string spelling = spellingOf(codeset);
    for (const NamedSet& known : cyrillicSets) {
        if (known.spelling == spelling) return known.name;
    }
    return {};
}

std::string ScreenCharacterSet::localeCodeset() {
    // Asked of a locale object of its own, so that the program's locale
    // (and with it every other conversion of the C library) stays "C".
    locale_t locale = ::newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
    if (locale != static_cast<locale_t>(nullptr)) {
        // The text belongs to the locale object, so it is copied before the object is freed.
        std::string codeset = ::nl_langinfo_l(CODESET, locale);
        ::freelocale(locale);
        return codeset;
    }
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        // Read once at start, before any thread.
        // NOLINTNEXTLINE(concurrency-mt-unsafe)
        const char* value = std::getenv(variable);
        // The first variable that is set and not empty decides, even when its name has no codeset:
        // LC_ALL=C hides whatever LANG says.
        if (value != nullptr && *value != '\0') return codesetInName(value);
    }
    return {};
}

void ScreenCharacterSet::convertTo(std::string_view set) {
    const iconv_t conversion = ::iconv_open(std::string(set).c_str(), "UTF-8");
    // The C library's failure value is the pointer made of -1.
    if (conversion == reinterpret_cast<iconv_t>(-1)) return;  // NOLINT(performance-no-int-to-ptr)
    for (std::size_t code = 0; code < converted_.size(); ++code) {
        std::string glyph(CodePage866::utf8[code]);
        char out[8] = {};
        char* from = glyph.data();
        std::size_t fromLeft = glyph.size();
        char* to = out;
        std::size_t toLeft = sizeof out;
        ::iconv(conversion, nullptr, nullptr, nullptr, nullptr);
        // A glyph counts as converted when iconv reports no error, has used all its input and has
        // written at least one byte.
        const bool whole = ::iconv(conversion, &from, &fromLeft, &to, &toLeft) != static_cast<std::size_t>(-1) &&
                           fromLeft == 0 && to != out;
        converted_[code] =
            whole ? std::string(out, static_cast<std::size_t>(to - out)) : std::string(1, standInFor(code));
        // This is a view into the string held by converted_, which must stay unchanged for as long
        // as the glyphs are used.
        convertedGlyphs_[code] = converted_[code];
    }
    ::iconv_close(conversion);
    glyphs_ = &convertedGlyphs_;
}
