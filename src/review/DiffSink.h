#pragma once

#include <cstdint>
#include <string_view>

// Where a diff's text goes, in order. A hunk too long to be held whole goes
// on before its "@@" line can be written, for that line gives the hunk's
// counts: the line (and a file header before it) is then placed where the
// hunk began, so that the text in the end is the same as if the hunk had
// been held.
class DiffSink {
public:
    virtual ~DiffSink() = default;

    // After all the text given so far.
    virtual void append(std::string_view text) = 0;
    // How many bytes were appended so far; the bytes placed do not count.
    virtual std::uint64_t appended() const = 0;
    // Puts `text` before the appended byte `at` (as appended() counted
    // before it came). Each place comes after those before it.
    virtual void placeBefore(std::uint64_t at, std::string_view text) = 0;
};
