#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

// How lines stand in the files: the one place of the line format that the
// reader of the input and every writer of the output share.
//
// Read: a CR ends a line unless it directly follows an LF of that line (then
// it is a character of it), the LFs right after a line's CR belong to no
// line, and a byte 26 ends the data wherever it stands.
// Written: each line is its text followed by CR LF, and an output holds
// whole lines only: when a write is cut short, the part of a line that
// reached the file is taken back.
namespace LineFraming {

inline constexpr char carriageReturn = '\r';
inline constexpr char lineFeed = '\n';
inline constexpr char endOfData = 26;
inline constexpr std::string_view lineEnd = "\r\n";

// Whether a CR that comes after `collected`, the bytes of the line so far,
// ends the line.
constexpr bool crEndsLine(std::string_view collected) {
    return collected.empty() || collected.back() != lineFeed;
}

// The size of a line of `text` as written.
constexpr std::size_t framedSize(std::string_view text) {
    return text.size() + lineEnd.size();
}

// Writes the line of `text` at `at`, which has room for framedSize(text)
// bytes; returns where it ends.
inline char* put(char* at, std::string_view text) {
    if (!text.empty()) std::memcpy(at, text.data(), text.size());
    at += text.size();
    at[0] = lineEnd[0];
    at[1] = lineEnd[1];
    return at + lineEnd.size();
}

inline void append(std::string& lines, std::string_view text) {
    lines.append(text);
    lines.append(lineEnd);
}

// The text of a written line, `framed` ending with its CR LF.
constexpr std::string_view textOf(std::string_view framed) {
    return framed.substr(0, framed.size() - lineEnd.size());
}

// Of lines written one after the other, each ending where `ends` says (in
// increasing order, counted from the first line's start), how many of the
// first `written` bytes belong to whole lines.
inline std::size_t wholeLinesWithin(std::span<const std::size_t> ends, std::size_t written) {
    const auto after = std::upper_bound(ends.begin(), ends.end(), written);
    return after == ends.begin() ? 0 : *(after - 1);
}

}  // namespace LineFraming
