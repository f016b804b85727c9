#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// How lines stand in the files: the one place of the line format that the
// reader of the input and every writer of the output share.
//
// Read: a CR or an LF ends a line, so no line holds either; the LFs right
// after a line that a CR ended belong to no line (CR LF, and CR LF LF LF,
// end one line); a byte 26 ends the data wherever it stands. A line that an
// LF ended is followed directly by the next, so LF LF gives an empty line.
// Written: each line is its text followed by CR LF, and an output holds
// whole lines only: when a write is cut short, the part of a line that
// reached the file is taken back.
namespace LineFraming {

inline constexpr char carriageReturn = '\r';
inline constexpr char lineFeed = '\n';
inline constexpr char endOfData = 26;
inline constexpr std::string_view lineEnd = "\r\n";

// Whether the byte ends a line.
constexpr bool endsLine(char byte) {
    return byte == carriageReturn || byte == lineFeed;
}

// Whether the LFs directly behind a line ended by `end` are skipped.
constexpr bool skipsLineFeedsAfter(char end) {
    return end == carriageReturn;
}

// In bytes that begin with a line, where the last line that surely begins
// within them begins: right after a line end, at a byte that is not an LF
// (an LF there may be skipped or may end an empty line, as the bytes
// before decide) and that is there. None when no such line begins there.
constexpr std::optional<std::size_t> lastSureLineStart(std::string_view bytes) {
    for (std::size_t next = bytes.size(); next-- > 1;) {
        if (bytes[next] != lineFeed && endsLine(bytes[next - 1])) return next;
    }
    return std::nullopt;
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
