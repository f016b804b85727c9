/*
 * Builds a unified diff from blocks that arrive in order, one hunk at a time. Unchanged blocks
 * wait in a small ring until a change takes them as leading context, or they follow a change as
 * its trailing context. A change opens a hunk or extends the open one, and enough unchanged blocks
 * after it, or the final call to finish, close it and write its head. The running line counts must
 * stand at the lines before the current block when a hunk opens, since its start is worked out
 * from them.
 */
#include "review/ProgramDiff.h"

#include <utility>

namespace {

constexpr std::string_view removedColour = "\033[31m";
constexpr std::string_view addedColour = "\033[32m";
constexpr std::string_view hunkColour = "\033[36m";
constexpr std::string_view plainColour = "\033[m";

constexpr std::string_view noLineEnd = "\\ No newline at end of file\n";

constexpr std::string_view escapeNote =
    "\t(CR and LF inside a block are shown as \\r and \\n, a backslash there as \\\\; for reading, not for patch)";

bool breaksLine(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

// A hunk range as diff writes it: the count is left out when it is 1, and
// an empty range names the line before it.
std::string range(std::uint64_t start, std::uint64_t count) {
    // Start 5 gives "5" for one line, "5,3" for three and "4,0" for none.
    if (count == 1) return std::to_string(start);
    return std::to_string(count == 0 ? start - 1 : start) + "," + std::to_string(count);
}

}  // namespace

ProgramDiff::ProgramDiff(std::string inputLabel, std::string outputLabel, Style style, DiffSink& out,
                         std::size_t heldHunk)
    : inputLabel_(std::move(inputLabel)),
      outputLabel_(std::move(outputLabel)),
      style_(style),
      out_(out),
      heldHunk_(heldHunk) {}

void ProgramDiff::addBlock(std::string_view block, std::span<const std::string_view> lines) {
    if (lines.size() == 1 && lines.front() == block) {
        addUnchanged(block);
    } else {
        addChanged(block, lines);
    }
    // Counted after the block is handled, because openHunk takes these as the lines before it.
    ++inputLines_;
    outputLines_ += lines.size();
}

void ProgramDiff::addLastLineWithoutLineEnd(std::string_view block, std::span<const std::string_view> lines) {
    // Goes past the comparison in addBlock, so that even an equal line is shown as removed and
    // added.
    addChanged(block, lines, false);
    ++inputLines_;
    outputLines_ += lines.size();
}

void ProgramDiff::addUnchangedBlocks(std::span<const std::string_view> blocks) {
    std::size_t at = 0;
    // An open hunk takes them one by one, as its trailing context, until
    // they are enough to end it.
    while (at < blocks.size() && hunkOpen_) addUnchanged(blocks[at++]);
    // Of the rest only the last ones are kept as context.
    if (blocks.size() - at > style_.context) {
        // The ring can be emptied because enough newer blocks follow to fill it: with a context of
        // 3 and 1000 blocks left, those from index 997 on are added and the rest are merely
        // counted.
        keptFirst_ = 0;
        keptCount_ = 0;
        at = blocks.size() - style_.context;
    }
    while (at < blocks.size()) addUnchanged(blocks[at++]);
    inputLines_ += blocks.size();
    outputLines_ += blocks.size();
}

void ProgramDiff::finish() {
    if (hunkOpen_) closeHunk();
}

void ProgramDiff::addUnchanged(std::string_view block) {
    if (hunkOpen_ && trailing_ < style_.context) {
        appendLine(' ', block);
        ++hunkInputCount_;
        ++hunkOutputCount_;
        ++trailing_;
        return;
    }
    // The hunk ends once the unchanged lines after its last change are
    // more than twice the context: then the next change cannot share it.
    if (hunkOpen_ && keptCount_ == style_.context) closeHunk();
    // Besides keeping nothing, this guards the remainders below from a division by zero.
    if (style_.context == 0) return;
    // Grows by one slot at a time, so a large context costs memory only as lines come.
    if (kept_.size() < style_.context) kept_.resize(kept_.size() + 1);
    if (keptCount_ < style_.context) {
        kept_[(keptFirst_ + keptCount_) % style_.context].assign(block);
        ++keptCount_;
    } else {
        // The ring is full: the oldest line is overwritten and the next oldest becomes the first.
        kept_[keptFirst_].assign(block);
        keptFirst_ = (keptFirst_ + 1) % style_.context;
    }
}

void ProgramDiff::addChanged(std::string_view block, std::span<const std::string_view> lines, bool lineEnded) {
    // Must come before takeKeptContext, which sets to zero the keptCount_ that the hunk's start is
    // computed from.
    if (!hunkOpen_) openHunk();
    takeKeptContext();
    appendLine('-', block);
    // The marker belongs to the line just removed and must follow it directly; it is not counted
    // as a line of the hunk.
    if (!lineEnded) hunk_ += noLineEnd;
    ++hunkInputCount_;
    for (const std::string_view line : lines) appendLine('+', line);
    hunkOutputCount_ += lines.size();
    trailing_ = 0;
    if (hunk_.size() >= heldHunk_) passOnLongHunk();
}

void ProgramDiff::passOnLongHunk() {
    // The position is taken once, before the hunk's first bytes go out; later parts of the same
    // hunk must not move it.
    if (!hunkPassedOn_) {
        hunkPassedOn_ = true;
        hunkAt_ = out_.appended();
    }
    out_.append(hunk_);
    hunk_.clear();
}

void ProgramDiff::openHunk() {
    hunkOpen_ = true;
    hunk_.clear();
    hunkPassedOn_ = false;
    hunkInputStart_ = inputLines_ - keptCount_ + 1;
    hunkOutputStart_ = outputLines_ - keptCount_ + 1;
    hunkInputCount_ = 0;
    hunkOutputCount_ = 0;
    hunkEscaped_ = false;
}

void ProgramDiff::takeKeptContext() {
    // In a hunk already open, these are the lines between its trailing context and the new change,
    // which join the two.
    for (std::size_t i = 0; i < keptCount_; ++i) appendLine(' ', kept_[(keptFirst_ + i) % style_.context]);
    hunkInputCount_ += keptCount_;
    hunkOutputCount_ += keptCount_;
    keptFirst_ = 0;
    keptCount_ = 0;
}

// Lines still in the ring are left out: they lie beyond the trailing context and may lead the next
// hunk.
void ProgramDiff::closeHunk() {
    hunkOpen_ = false;
    head_.clear();
    // The file header goes out with the first hunk, and once more if the first escaped line turns
    // up in a later one.
    const bool noteNeeded = hunkEscaped_ && !escapeNoteShown_;
    if (!headerShown_ || noteNeeded) {
        head_ += "--- ";
        head_ += inputLabel_;
        if (noteNeeded) head_ += escapeNote;
        head_ += "\n+++ ";
        head_ += outputLabel_;
        head_ += '\n';
        headerShown_ = true;
        escapeNoteShown_ = escapeNoteShown_ || noteNeeded;
    }
    if (style_.colour) head_ += hunkColour;
    head_ += "@@ -";
    head_ += range(hunkInputStart_, hunkInputCount_);
    head_ += " +";
    head_ += range(hunkOutputStart_, hunkOutputCount_);
    head_ += " @@";
    if (style_.colour) head_ += plainColour;
    head_ += '\n';
    if (hunkPassedOn_) {
        // The rest of the hunk goes out before its head is placed. hunkAt_ counts appended bytes,
        // so it still marks the hunk's beginning.
        out_.append(hunk_);
        out_.placeBefore(hunkAt_, head_);
    } else {
        out_.append(head_);
        out_.append(hunk_);
    }
    hunk_.clear();
}

void ProgramDiff::appendLine(char mark, std::string_view text) {
    const bool coloured = style_.colour && mark != ' ';
    if (coloured) hunk_ += mark == '-' ? removedColour : addedColour;
    hunk_ += mark;
    // A backslash is doubled only in a line that also holds CR or LF; any other line goes out byte
    // for byte.
    if (!breaksLine(text)) {
        hunk_ += text;
    } else {
        hunkEscaped_ = true;
        for (const char byte : text) {
            if (byte == '\r') {
                hunk_ += "\\r";
            } else if (byte == '\n') {
                hunk_ += "\\n";
            } else if (byte == '\\') {
                hunk_ += "\\\\";
            } else {
                hunk_ += byte;
            }
        }
    }
    // The colour ends before the LF, so it does not run on into the next line.
    if (coloured) hunk_ += plainColour;
    hunk_ += '\n';
}
