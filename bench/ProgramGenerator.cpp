/*
 * Builds the text of a synthetic lathe program at the end of a string the caller owns. The opening
 * comes first, then any number of body blocks, then the closing. Each body block draws a
 * percentage to pick its form and fills it from the fixed tables, the running block number and
 * random coordinates. All draws share one state, so their order is part of the output: an added or
 * removed draw changes what the same seed gives from there on.
 */
#include "ProgramGenerator.h"

#include <array>
#include <charconv>
#include <string_view>

namespace {

constexpr std::array<std::string_view, 8> messages = {
    "MSG CLAMP THE BLANK",     "MSG CHECK TOOL WEAR",   "MSG ROUGH TURNING", "MSG FINISH PASS",
    "MSG MEASURE DIAMETER 40", "MSG CHANGE JAW INSERT", "MSG COOLANT ON",    "MSG OPERATOR STOP",
};

constexpr std::array<std::string_view, 6> comments = {
    "(ROUGHING CYCLE)", "(FINISHING CONTOUR)", "(GROOVE 3 MM)", "(THREAD M24X1.5)", "(PARTING OFF)", "(FACE THE END)",
};

// Each entry starts with a space because it follows a block number, and none may hold M30, the
// marker of the program end.
constexpr std::array<std::string_view, 6> machineBlocks = {
    " T0101 D1", " T0303 D3", " G96 S220 M4", " G92 S3000", " G97 S800 M3", " M8",
};

void appendNumber(std::string& into, std::uint64_t value) {
    // The largest 64-bit value has 20 digits, so the conversion always fits; it writes no
    // terminating zero, hence the end from result.ptr.
    std::array<char, 24> digits{};
    const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), value);
    into.append(digits.data(), result.ptr);
}

}  // namespace

ProgramGenerator::ProgramGenerator(std::uint64_t seed) : state_(seed) {}

std::uint64_t ProgramGenerator::nextRandom() {
    // SplitMix64: fast, and the same sequence on every machine.
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    // The shifts bring high bits down, which below() needs: for a bound of 2 only the lowest bit
    // counts, and in state_ that bit merely alternates, because the added constant is odd.
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// The bound is a divisor and must not be 0.
std::uint32_t ProgramGenerator::below(std::uint32_t bound) {
    return static_cast<std::uint32_t>(nextRandom() % bound);
}

void ProgramGenerator::appendLineEnd(std::string& into) {
    into.append("\r\n");
}

// The counter runs from 1 to 9999: the first call turns 0 into 1 and writes 10, and 9999 is
// followed by 1, so 0 is never written.
void ProgramGenerator::appendBlockNumber(std::string& into, char letter) {
    // Block numbers step by 10 and start again after N99990, as a long
    // program's numbering does on a control with five digits.
    blockNumber_ = blockNumber_ % 9999 + 1;
    into.push_back(letter);
    appendNumber(into, blockNumber_ * 10);
}

void ProgramGenerator::appendCoordinate(std::string& into, char axis, std::int64_t lowThousandths,
                                        std::int64_t highThousandths) {
    // Both ends are included: 0 to 200000 spans 200001 values.
    const auto span = static_cast<std::uint32_t>(highThousandths - lowThousandths + 1);
    const std::int64_t value = lowThousandths + below(span);
    into.push_back(' ');
    into.push_back(axis);
    // The sign is written apart from the digits because the whole part of -500 thousandths is 0
    // and would lose it; the result is -0.500.
    if (value < 0) into.push_back('-');
    const std::uint64_t magnitude = static_cast<std::uint64_t>(value < 0 ? -value : value);
    appendNumber(into, magnitude / 1000);
    into.push_back('.');
    const auto fraction = static_cast<unsigned>(magnitude % 1000);
    // Three separate digits keep the leading zeros: 5 thousandths become 005.
    into.push_back(static_cast<char>('0' + fraction / 100));
    into.push_back(static_cast<char>('0' + fraction / 10 % 10));
    into.push_back(static_cast<char>('0' + fraction % 10));
}

void ProgramGenerator::appendOpening(std::string& into) {
    into.append("%");
    appendLineEnd(into);
    into.append("DFS,P1001,BENCH SHAFT 40X120,");
    appendLineEnd(into);
}

void ProgramGenerator::appendClosing(std::string& into) {
    appendBlockNumber(into, 'N');
    into.append(" M30");
    appendLineEnd(into);
}

void ProgramGenerator::appendBodyBlock(std::string& into) {
    // The bounds are cumulative, so a branch's share is its bound less the one before: 28 to 54
    // gives the 27 % of cutting moves. Moving one bound also changes the next branch's share.
    const std::uint32_t kind = below(100);
    if (kind < 4) {  // 4 %: a message for the operator
        into.append(messages[below(messages.size())]);
    } else if (kind < 6) {  // 2 %: an empty line
    } else if (kind < 7) {  // 1 %: a lone "%"
        into.append("%");
    } else if (kind < 15) {  // 8 %: a move at the feed F5000
        appendBlockNumber(into, 'N');
        into.append(below(2) == 0 ? " G1" : " G0");
        appendCoordinate(into, 'X', 0, 200000);
        appendCoordinate(into, 'Z', -150000, 5000);
        into.append(" F5000");
    } else if (kind < 21) {  // 6 %: a block typed in lower case
        appendBlockNumber(into, 'n');
        into.append(" g1");
        appendCoordinate(into, 'x', 0, 200000);
        appendCoordinate(into, 'z', -150000, 5000);
        into.append(" f0.15");
    } else if (kind < 25) {  // 4 %: tool, spindle and coolant blocks
        appendBlockNumber(into, 'N');
        into.append(machineBlocks[below(machineBlocks.size())]);
    } else if (kind < 28) {  // 3 %: a comment
        into.append(comments[below(comments.size())]);
    } else if (kind < 55) {  // 27 %: a cutting move with its feed
        appendBlockNumber(into, 'N');
        into.append(" G1");
        appendCoordinate(into, 'X', 0, 200000);
        appendCoordinate(into, 'Z', -150000, 5000);
        into.append(" F0.");
        appendNumber(into, 1 + below(3));
        appendNumber(into, below(10));
    } else if (kind < 62) {  // 7 %: an arc
        appendBlockNumber(into, 'N');
        into.append(below(2) == 0 ? " G2" : " G3");
        appendCoordinate(into, 'X', 0, 200000);
        appendCoordinate(into, 'Z', -150000, 5000);
        appendCoordinate(into, 'I', 0, 20000);
        appendCoordinate(into, 'K', -20000, 0);
    } else if (kind < 80) {  // 18 %: a move in Z alone
        appendBlockNumber(into, 'N');
        into.append(below(3) == 0 ? " G0" : " G1");
        appendCoordinate(into, 'Z', -150000, 5000);
    } else {  // 20 %: a move in X alone or a rapid move in both axes
        appendBlockNumber(into, 'N');
        if (below(2) == 0) {
            into.append(" G1");
            appendCoordinate(into, 'X', 0, 200000);
        } else {
            into.append(" G0");
            appendCoordinate(into, 'X', 0, 200000);
            appendCoordinate(into, 'Z', -150000, 5000);
        }
    }
    appendLineEnd(into);
}
