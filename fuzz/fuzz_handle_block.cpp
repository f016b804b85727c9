// handleBlock on arbitrary blocks. The first byte chooses the answer to
// the subprogram question and whether the first Z has already been seen;
// the rest, split at every byte 26 (which no block read from a file can
// hold), is a run of blocks handled in order with one run state. The
// warning check listens to the dispatcher throughout: every warning it
// finds names a block it was told of and a byte of that block (or the one
// after its end).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "checks/WarningCheck.h"
#include "core/BlockDispatcher.h"
#include "core/RecordingLineWriter.h"
#include "core/RunError.h"
#include "core/Text.h"
#include "core/TranslationState.h"

namespace {

bool holds(std::string_view block, std::string_view marker) {
    return block.find(marker) != std::string_view::npos;
}

std::string from(std::string_view block, std::size_t offset) {
    return offset < block.size() ? std::string(block.substr(offset)) : std::string();
}

// The field between the n-th and the (n+1)-th comma, counted from 1; the
// block holds at least three commas.
std::string field(std::string_view block, int n) {
    std::size_t start = 0;
    for (int i = 0; i < n; ++i) start = block.find(',', start) + 1;
    return std::string(block.substr(start, block.find(',', start) - start));
}

// The header rule: an error only before anything is written, and then
// only 5 for a block of fewer than three commas or 6 for a subprogram
// number out of range; otherwise the header line and, for a comment, the
// comment line.
void checkHeader(std::string_view block, bool subprogram, int error, const std::vector<std::string>& written) {
    const auto commas = std::count(block.begin(), block.end(), ',');
    if (error != 0) {
        require(written.empty(), "a header that fails writes nothing");
        const bool tooFewCommas = commas < 3 && error == ErrorNumber::IllegalArgument;
        const bool outOfRange = commas >= 3 && subprogram && error == ErrorNumber::Overflow;
        require(tooFewCommas || outOfRange, "a header fails with 5 for its commas or 6 for its number");
        return;
    }
    require(commas >= 3, "a header of fewer than three commas raises 5");
    const std::string comment = field(block, 2);
    require(written.size() == (comment.empty() ? 1u : 2u), "a header line, and a comment line for a comment");
    if (subprogram) {
        const std::string& line = written[0];
        require(line.starts_with("% SPF ") || line.starts_with("% SPF-"), "a subprogram header");
        const std::string digits = line.substr(6);
        require(!digits.empty() && digits.size() <= 4 &&
                    std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }),
                "a renumbered subprogram number has one to four digits");
    } else {
        std::string number = field(block, 1);
        number.erase(0, number.find('P') == std::string::npos ? 0 : number.find('P') + 1);
        require(written[0] == "% MPF " + number, "a main program header keeps the number after its P");
    }
    if (!comment.empty()) require(written[1] == "(" + comment + ")", "the comment in parentheses");
}

// The single line of every other rule, or the block itself.
std::string expectedLine(std::string_view block, const TranslationState& before) {
    if (holds(block, "MSG")) return "(" + from(block, 4) + ")";
    if (holds(block, "F5000")) {
        const std::size_t at = block.find("F5000");
        return std::string(block.substr(0, at)) + "F1000" + from(block, at + 5);
    }
    if (!before.firstZDone && holds(block, "Z")) {
        const std::size_t at = block.find('Z');
        return std::string(block.substr(0, at)) + "G64" + from(block, at);
    }
    if (holds(block, "M30")) {
        return std::string(block.substr(0, block.find("M30"))) + (before.isSubprogram() ? "M17" : "M30");
    }
    return std::string(block);
}

// The warnings found since `from` lie in the last block reported, the
// `reported`-th, within its bytes, and keep that block.
void checkWarnings(const WarningCheck& check, std::size_t from, std::uint64_t reported, std::string_view block) {
    const std::vector<ProgramWarning>& warnings = check.warnings();
    for (std::size_t at = from; at < warnings.size(); ++at) {
        const ProgramWarning& warning = warnings[at];
        require(warning.line == reported, "a warning names the block it was found in");
        require(warning.column >= 1 && warning.column <= block.size(), "a warning names a byte of it");
        require(warning.length >= 1 && warning.column - 1 + warning.length <= block.size(),
                "a warning's flagged text lies within the block");
        require(warning.block == block, "a warning keeps its block");
        require(!warning.text.empty(), "a warning says what it found");
    }
}

void handleAndCheck(BlockDispatcher& dispatcher, RecordingLineWriter& output, std::string_view block,
                    TranslationState& state) {
    const TranslationState before = state;
    output.lines.clear();
    int error = 0;
    try {
        dispatcher.handleBlock(block, state);
    } catch (const RunError& raised) {
        error = raised.number();
    }
    require(output.lines.size() <= 2, "at most two lines per block");
    if (block.size() < 2) {
        require(output.lines.empty() && error == 0, "a block shorter than two characters is dropped");
    } else if (holds(block, "DFS")) {
        checkHeader(block, before.isSubprogram(), error, output.lines);
    } else {
        require(error == 0, "only a header block raises an error");
        require(output.lines.size() == 1, "every other block gives one line");
        require(output.lines[0] == expectedLine(block, before), "the line of the block's rule");
    }
    const bool takesG64 = block.size() >= 2 && !holds(block, "DFS") && !holds(block, "MSG") && !holds(block, "F5000") &&
                          !before.firstZDone && holds(block, "Z");
    require(state.firstZDone == (before.firstZDone || takesG64), "firstZDone is set by the G64 block only");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    if (size == 0) return 0;
    TranslationState state;
    state.kind = (bytes[0] & 1) != 0 ? ProgramKind::Subprogram : ProgramKind::Main;
    state.firstZDone = (bytes[0] & 2) != 0;
    RecordingLineWriter output;
    BlockDispatcher dispatcher(output);
    WarningCheck check(state.kind);
    dispatcher.observe(&check);

    std::string_view rest(reinterpret_cast<const char*>(bytes + 1), size - 1);
    std::uint64_t reported = 0;
    for (;;) {
        const std::size_t end = std::min(rest.find('\x1a'), rest.size());
        // A block is a text, and no text is longer than 32767 bytes.
        const std::string_view block = rest.substr(0, std::min<std::size_t>(end, maxTextLength));
        const std::size_t warningsBefore = check.warnings().size();
        handleAndCheck(dispatcher, output, block, state);
        // A header that fails is not reported, and writes nothing.
        if (!(holds(block, "DFS") && block.size() >= 2 && output.lines.empty())) ++reported;
        checkWarnings(check, warningsBefore, reported, block);
        if (end == rest.size()) break;
        rest.remove_prefix(end + 1);
    }
    check.finishProgram((bytes[0] & 4) != 0, (bytes[0] & 8) != 0);
    for (const ProgramWarning& warning : check.warnings()) {
        require(warning.line >= 1 && warning.line <= reported + 1, "a warning names a line of the program");
    }
    return 0;
}
