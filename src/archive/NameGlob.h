#pragma once

#include <string>
#include <string_view>

// A shell pattern for file names, as --include takes it: "*" stands for
// any run of bytes, "?" for any one byte, "[...]" for one byte of a set
// ("[a-z]" a range, "[!...]" or "[^...]" any byte not in the set), and a
// backslash makes the next byte stand for itself. A pattern that ignores
// letter case matches the ASCII letters in either case.
class NameGlob {
public:
    enum class Case { AsWritten, Ignored };

    explicit NameGlob(std::string pattern, Case letterCase = Case::AsWritten);

    bool matches(std::string_view name) const;
    const std::string& pattern() const { return pattern_; }

private:
    // Where the bracket expression opening at `at` ends (the index of its
    // "]"), or npos when it is not closed and the "[" is an ordinary byte.
    std::size_t endOfSet(std::size_t at) const;
    bool inSet(std::size_t open, std::size_t close, char byte) const;
    bool same(char a, char b) const;

    std::string pattern_;
    Case case_;
};
