/*
 * Bytes become blocks and blocks become programs. take cleans the bytes and gathers them in
 * partial_ up to a line end, takeBlock decides where the block belongs, and closeProgram puts the
 * current program on the list. The state lives in members, so a block may be split over several
 * calls of take. finish comes last, because it moves the list out.
 */
#include "frontends/serial/ReceivedPrograms.h"

#include <array>

namespace {

bool isBlank(std::string_view block) {
    return block.find_first_not_of(" \t") == std::string_view::npos;
}

// The words of a block, as separated by blanks.
template <typename Visit>
void forEachWord(std::string_view block, Visit visit) {
    std::size_t start = 0;
    while (start < block.size()) {
        const std::size_t end = block.find_first_of(" \t", start);
        const std::size_t stop = end == std::string_view::npos ? block.size() : end;
        if (stop > start) visit(block.substr(start, stop - start));
        start = stop + 1;
    }
}

}  // namespace

bool ReceivedPrograms::isProgramEnd(std::string_view block) {
    constexpr std::array<std::string_view, 3> ends = {"M30", "M02", "M17"};
    bool found = false;
    forEachWord(block, [&](std::string_view word) {
        // Whole words are compared: "N10 M30" ends a program, "M300" does not.
        for (const std::string_view end : ends) found = found || word == end;
    });
    return found;
}

bool ReceivedPrograms::isHeader(std::string_view block) {
    if (block.find("DFS") != std::string_view::npos) return true;
    if (!block.starts_with('%')) return false;
    block.remove_prefix(1);
    while (block.starts_with(' ')) block.remove_prefix(1);
    return block.starts_with("MPF") || block.starts_with("SPF");
}

bool ReceivedPrograms::take(std::string_view bytes) {
    for (const char received : bytes) {
        if (ended_) return true;
        auto byte = static_cast<unsigned char>(received);
        // This comes before the comparisons, so that a CR arriving as 0x8D is seen as 0x0D.
        if (profile_.dataBits == 7) byte &= 0x7FU;
        // The CR has already ended the block; without this, CR LF would add an empty one.
        if (byte == '\n' && afterCr_) {
            afterCr_ = false;
            continue;
        }
        afterCr_ = byte == '\r';
        if (byte == '\r' || byte == '\n') {
            takeBlock(std::move(partial_));
            partial_.clear();
            continue;
        }
        const bool control = byte < 0x20 && byte != '\t';
        if (control || byte == 0x7F) continue;
        partial_ += static_cast<char>(byte);
    }
    return ended_;
}

void ReceivedPrograms::takeBlock(std::string block) {
    if (ended_) return;
    if (!begun_ && isBlank(block)) return;
    const bool firstBlock = !begun_;
    begun_ = true;
    ++blocks_;
    // With "%" as both start and end, "%", "G1", "%" stores the first two blocks and ends at the
    // third, which is counted but not stored.
    if (!profile_.end.empty() && block == profile_.end && !(firstBlock && profile_.start == profile_.end)) {
        closeProgram();
        ended_ = true;
        return;
    }
    // A start block alone is no content, so "%" followed by "% MPF 1" stays one program.
    const bool onlyStart = current_.blocks.size() == 1 && current_.blocks[0] == profile_.start;
    const bool hasContent = !current_.blocks.empty() && !onlyStart;
    const bool beginsAnother =
        (isHeader(block) && hasContent) || (current_.ended && !isBlank(block) && !(isProgramEnd(block)));
    if (beginsAnother) closeProgram();
    current_.blocks.push_back(std::move(block));
    // The stored copy is looked at, since block has been moved from.
    if (isProgramEnd(current_.blocks.back())) {
        current_.ended = true;
        if (profile_.endsAtProgramEnd) {
            closeProgram();
            ended_ = true;
        }
    }
}

void ReceivedPrograms::closeProgram() {
    // Blank blocks after a program's end are trailer.
    if (current_.ended) {
        while (!current_.blocks.empty() && isBlank(current_.blocks.back())) current_.blocks.pop_back();
    }
    // A program of nothing but blank blocks is dropped.
    bool empty = true;
    for (const std::string& block : current_.blocks) empty = empty && isBlank(block);
    if (!empty) programs_.push_back(std::move(current_));
    current_ = Program{};
}

std::vector<ReceivedPrograms::Program> ReceivedPrograms::finish() {
    if (!partial_.empty()) {
        takeBlock(std::move(partial_));
        partial_.clear();
    }
    closeProgram();
    return std::move(programs_);
}
