#include "core/BlockRewriter.h"

#include "core/RunError.h"
#include "core/TextOperations.h"

namespace {

// Position (from 1) of the first occurrence of the marker. The rules are
// only called for blocks that hold their marker; without it the cut before
// the marker would ask for -1 characters, which is an illegal argument.
int markerPosition(std::string_view block, std::string_view marker) {
    const int position = TextPrimitives::find(block, marker);
    if (position == 0) {
        raiseRunError(ErrorNumber::IllegalArgument);
    }
    return position;
}

// The first count characters; count is valid for the block here.
std::string_view firstCharacters(std::string_view block, int count) {
    return block.substr(0, static_cast<std::size_t>(count));
}

// The characters from the 1-based position on, empty beyond the end.
std::string_view charactersFrom(std::string_view block, int position) {
    const auto offset = static_cast<std::size_t>(position - 1);
    return offset < block.size() ? block.substr(offset) : std::string_view{};
}

}  // namespace

BlockRewriter::BlockRewriter(LineWriter& output) : output_(output) {}

std::string_view BlockRewriter::rewriteMessage(std::string_view block) {
    // The 5th character is counted from the block's start wherever MSG
    // stands, so that "MSG TEXT" gives "(TEXT)".
    return writeJoined("(", charactersFrom(block, 5), ")");
}

std::string_view BlockRewriter::rewriteFeed(std::string_view block) {
    static constexpr std::string_view marker = "F5000";
    const int position = markerPosition(block, marker);
    return writeJoined(firstCharacters(block, position - 1), "F1000",
                       charactersFrom(block, position + static_cast<int>(marker.size())));
}

std::string_view BlockRewriter::insertG64(std::string_view block) {
    const int position = markerPosition(block, "Z");
    return writeJoined(firstCharacters(block, position - 1), "G64", charactersFrom(block, position));
}

std::string_view BlockRewriter::rewriteProgramEnd(std::string_view block, ProgramKind kind) {
    const int position = markerPosition(block, "M30");
    return writeJoined(firstCharacters(block, position - 1), kind == ProgramKind::Subprogram ? "M17" : "M30", {});
}

std::string_view BlockRewriter::writeJoined(std::string_view first, std::string_view second, std::string_view third) {
    line_.clear();
    line_.append(first).append(second).append(third);
    output_.writeLine(line_);
    return line_;
}
