#pragma once

#include <string>
#include <string_view>

// A pattern for the names in a directory, matched against a whole name
// without its directory, in one of two syntaxes.
//
// Shell, as --include takes it: a Linux shell's pattern in the C locale,
// byte by byte. "*" stands for any run of bytes, "?" for any one byte,
// "[...]" for one byte of a set ("[a-z]" a range, "[!...]" or "[^...]" any
// byte not in the set; a "[" that is not closed is a byte of its own), and
// a backslash makes the next byte stand for itself.
//
// Wildcards, as Windows users type them: "*" stands for any run of
// characters and "?" for exactly one, a whole UTF-8 character; every other
// character stands for itself. (A byte that is not part of well-formed
// UTF-8 is a character of its own.)
//
// When a character of the pattern and one of the name are the same is the
// letter-case policy's to say: the very same character only, or the same
// letter in either case by some table of letters (the file system's own
// on Windows). A set holds a character that is the same as one it names.
class NameGlob {
public:
    enum class Syntax { Shell, Wildcards };

    // Whether a character of the pattern and one of a name are the same:
    // bytes in the Shell syntax, code points in the Wildcards one.
    using LetterCase = bool (*)(char32_t inPattern, char32_t inName);
    // Letter case counts: a character is the same as itself only.
    static bool caseCounts(char32_t inPattern, char32_t inName);
    // The ASCII letters are the same in either case.
    static bool asciiCaseIgnored(char32_t inPattern, char32_t inName);

    explicit NameGlob(std::string_view pattern, Syntax syntax = Syntax::Shell, LetterCase same = caseCounts);

    bool matches(std::string_view name) const;
    // The pattern as it was written, for the words that name it.
    const std::string& pattern() const { return written_; }

private:
    // Where the set opening at `at` ends (the index of its "]"), or npos
    // when it is not closed and the "[" is a character of its own.
    std::size_t endOfSet(std::size_t at) const;
    bool inSet(std::size_t open, std::size_t close, char32_t character) const;
    // The pattern's characters and a name's, as the syntax counts them.
    std::u32string charactersOf(std::string_view text) const;

    Syntax syntax_;
    LetterCase same_;
    std::string written_;
    std::u32string pattern_;
};
