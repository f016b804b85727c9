/*
 * Checks which single-byte Cyrillic set a locale's codeset selects and which bytes then stand for
 * a screen character. Tables of cases drive three steps: a codeset name gives a set name or an
 * empty one, an object built from a codeset gives glyph strings indexed by code page 866 bytes,
 * and the locale variables give the codeset that is fed back into the first step. The last test
 * changes the process environment, so its fixture saves the three variables before the test and
 * restores them afterwards.
 */
#include "platform/posix/ScreenCharacterSet.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <optional>
#include <string>

#include "core/CodePage866.h"

namespace {

constexpr std::uint8_t ef = 0x94;  // Ф in code page 866
constexpr std::uint8_t lightShade = 176;
constexpr std::uint8_t darkShade = 178;

TEST(ScreenCharacterSet, KnowsTheCyrillicSetsByEveryUsualSpelling) {
    const struct {
        const char* codeset;
        const char* set;
    } cases[] = {
        {"KOI8-R", "KOI8-R"},
        {"koi8r", "KOI8-R"},
        {"KOI8-U", "KOI8-U"},
        {"CP1251", "CP1251"},
        {"windows-1251", "CP1251"},
        {"CP866", "CP866"},
        {"IBM866", "CP866"},
        {"ISO-8859-5", "ISO-8859-5"},
        {"iso88595", "ISO-8859-5"},
        {"ISO_8859-5", "ISO-8859-5"},
        {"UTF-8", ""},
        {"utf8", ""},
        {"ANSI_X3.4-1968", ""},
        {"ISO-8859-1", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.codeset);
        EXPECT_EQ(ScreenCharacterSet::cyrillicSetNamed(c.codeset), c.set);
    }
}

// A codeset without a Cyrillic set, even the empty or the ASCII one, gets UTF-8 bytes. In a
// Cyrillic set the 866 byte is translated: 0x94 becomes 0xe6 in KOI8-R and 0xd4 in CP1251.
TEST(ScreenCharacterSet, SendsTheScreenInTheLocalesSetWithStandInsForWhatItLacks) {
    const struct {
        const char* codeset;
        std::uint8_t character;
        std::string bytes;
    } cases[] = {
        {"UTF-8", ef, "Ф"},
        {"UTF-8", darkShade, "▓"},
        {"", ef, "Ф"},
        {"ANSI_X3.4-1968", ef, "Ф"},
        {"KOI8-R", ef, "\xe6"},
        {"KOI8-R", lightShade, "\x90"},
        {"KOI8-R", darkShade, "\x92"},
        {"KOI8-U", ef, "\xe6"},
        {"KOI8-U", darkShade, "\x92"},
        {"CP1251", ef, "\xd4"},
        {"CP1251", lightShade, "."},
        {"CP1251", darkShade, "#"},
        {"CP866", ef, "\x94"},
        {"CP866", darkShade, "\xb2"},
        {"ISO-8859-5", ef, "\xc4"},
        {"ISO-8859-5", lightShade, "."},
        {"ISO-8859-5", '|', "|"},
        {"CP1251", 'A', "A"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.codeset << " " << int{c.character});
        const ScreenCharacterSet set(c.codeset);
        EXPECT_EQ(set.glyphs()[c.character], c.bytes);
    }
}

// The environment as a test sets it, put back afterwards.
class LocaleEnvironment : public ::testing::Test {
protected:
    static constexpr const char* variables[] = {"LC_ALL", "LC_CTYPE", "LANG"};

    void SetUp() override {
        for (std::size_t i = 0; i < 3; ++i) {
            const char* value = ::getenv(variables[i]);
            // Copied into a string, because a later setenv may invalidate the pointer that getenv
            // returned.
            if (value != nullptr) saved_[i] = value;
        }
    }
    void TearDown() override {
        for (std::size_t i = 0; i < 3; ++i) {
            if (saved_[i])
                ::setenv(variables[i], saved_[i]->c_str(), 1);
            else
                ::unsetenv(variables[i]);
        }
    }
    // A null pointer unsets the variable, while an empty string leaves it set but empty; the cases
    // need both.
    static void set(const char* allValue, const char* ctypeValue, const char* langValue) {
        const char* values[] = {allValue, ctypeValue, langValue};
        for (std::size_t i = 0; i < 3; ++i) {
            if (values[i] == nullptr)
                ::unsetenv(variables[i]);
            else
                ::setenv(variables[i], values[i], 1);
        }
    }

private:
    std::optional<std::string> saved_[3];
};

// The locales named here are not installed: their names alone tell the set.
TEST_F(LocaleEnvironment, TheFirstOfLcAllLcCtypeAndLangThatIsSetNamesTheSet) {
    // An empty LC_ALL is passed over, so LC_CTYPE decides in the second case. "C" and "POSIX" are
    // not passed over: they end the search with no Cyrillic set, although a later variable names
    // KOI8-R. A modifier such as @cyrillic is not part of the codeset.
    const struct {
        const char* all;
        const char* ctype;
        const char* lang;
        const char* set;
    } cases[] = {
        {"xx_YY.KOI8-R", "xx_YY.UTF-8", "xx_YY.CP1251", "KOI8-R"},
        {"", "xx_YY.KOI8-U", "xx_YY.CP1251", "KOI8-U"},
        {nullptr, nullptr, "xx_YY.CP1251", "CP1251"},
        {nullptr, nullptr, "xx_YY.ISO-8859-5@cyrillic", "ISO-8859-5"},
        {"C", "xx_YY.KOI8-R", nullptr, ""},
        {"POSIX", nullptr, "xx_YY.KOI8-R", ""},
        {nullptr, nullptr, "xx_YY.UTF-8", ""},
        {nullptr, nullptr, nullptr, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.all ? c.all : "-") << " " << (c.ctype ? c.ctype : "-") << " "
                                        << (c.lang ? c.lang : "-"));
        set(c.all, c.ctype, c.lang);
        EXPECT_EQ(ScreenCharacterSet::cyrillicSetNamed(ScreenCharacterSet::localeCodeset()), c.set);
    }
}

}  // namespace
