#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "review/DiffSink.h"

// A unified diff between the blocks of an input program and the lines the
// conversion wrote for them, made while the conversion runs. The
// conversion is block-local, so no general diff algorithm is needed: a
// block that came out as exactly itself is context, any other block is
// its input line removed ("-") and its output lines, none, one or two,
// added ("+"). Line ends are not part of either side, but the input's last
// line may have none: it is then marked as diff marks it, "\ No newline at
// end of file", and so shown removed even when it came out as itself, for
// every output line has its line end.
//
// Memory stays bounded: only the last `context` unchanged lines are kept,
// and the lines of the hunk being built, up to `heldHunk` bytes of them. A
// hunk's "@@" line gives its counts, so a hunk is written once it is
// complete; a longer one (a program where nearly every block changes is one
// hunk) goes on to the sink as its lines come, and its "@@" line is placed
// before them when it ends, to the same text. Nothing is written for a
// program that came out unchanged.
//
// The labels are the file headers' texts after "--- " and "+++ " (the
// name and time, as DiffHeader makes them).
//
// A line holding CR or LF would break the diff's own lines: it is shown
// with CR as \r, LF as \n and a backslash as \\, and the file header that
// goes before its hunk says so (it is written again if it had gone out
// without that note). Such a diff is for reading, not for patch.
class ProgramDiff {
public:
    struct Style {
        std::size_t context = 3;  // unchanged lines around each change
        bool colour = false;      // removed red, added green, hunk lines cyan
    };

    // The most of a hunk's lines that are held until its "@@" line is known.
    static constexpr std::size_t heldHunkSize = std::size_t{1} << 20;

    // Writes its text to `out`.
    ProgramDiff(std::string inputLabel, std::string outputLabel, Style style, DiffSink& out,
                std::size_t heldHunk = heldHunkSize);

    // The next block of the input, without its line end, and the lines
    // written for it.
    void addBlock(std::string_view block, std::span<const std::string_view> lines);
    // The input's last line, which the input ends inside, with no line end
    // after it, and the lines written for it; no block comes after it.
    void addLastLineWithoutLineEnd(std::string_view block, std::span<const std::string_view> lines);
    // Blocks that came out as exactly themselves, one line each: the same
    // as adding each of them, for less work.
    void addUnchangedBlocks(std::span<const std::string_view> blocks);
    // Writes the hunk still being built; call once after the last block.
    void finish();

private:
    void addUnchanged(std::string_view block);
    void addChanged(std::string_view block, std::span<const std::string_view> lines, bool lineEnded = true);
    void openHunk();
    void takeKeptContext();
    void closeHunk();
    void appendLine(char mark, std::string_view text);
    // Hands the lines held of an open hunk that has grown too long on to
    // the sink.
    void passOnLongHunk();

    std::string inputLabel_;
    std::string outputLabel_;
    Style style_;
    DiffSink& out_;
    std::size_t heldHunk_;

    std::uint64_t inputLines_ = 0;   // blocks seen so far
    std::uint64_t outputLines_ = 0;  // lines written for them

    // The last unchanged lines not yet in a hunk, as a ring.
    std::vector<std::string> kept_;
    std::size_t keptFirst_ = 0;
    std::size_t keptCount_ = 0;

    bool hunkOpen_ = false;
    std::string hunk_;           // the hunk's lines held, each with its LF
    bool hunkPassedOn_ = false;  // some of its lines are in the sink already
    std::uint64_t hunkAt_ = 0;   // where in the sink they began
    std::string head_;           // the text before a hunk's lines
    std::uint64_t hunkInputStart_ = 0;
    std::uint64_t hunkOutputStart_ = 0;
    std::uint64_t hunkInputCount_ = 0;
    std::uint64_t hunkOutputCount_ = 0;
    std::size_t trailing_ = 0;  // unchanged lines in the hunk since its last change
    bool hunkEscaped_ = false;

    bool headerShown_ = false;
    bool escapeNoteShown_ = false;
};
