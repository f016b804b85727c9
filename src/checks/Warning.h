#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The places where the conversion's literal rules change what the control
// will do, each with a stable name (the NAME of -WNAME) and a sentence that
// says what the rule does there.
enum class Warning {
    M30Kept,
    NoM17,
    FeedInNumber,
    SecondFeed,
    M30InNumber,
    M30Cut,
    M30InComment,
    MessageCut,
    G64Misplaced,
    NestedParentheses,
    NoHeader,
    SecondHeader,
    ProgramNumber,
    SameProgramNumber,
    LowerCase,
    DroppedBlock,
    CtrlZ,
    NonAscii,
};

struct WarningInfo {
    Warning warning;
    std::string_view name;
    std::string_view help;
};

namespace Warnings {

inline constexpr std::size_t count = 18;

// Every warning, in the order above.
const std::array<WarningInfo, count>& all();
const WarningInfo& info(Warning warning);
// The warning of that name, if there is one.
std::optional<Warning> named(std::string_view name);

}  // namespace Warnings

// Another place that a warning points at, in a file of its own: where an
// earlier file of the call has the same header.
struct WarningNote {
    std::string input;  // the file's name as the call gave it
    std::uint64_t line = 1;
    std::size_t column = 1;
    std::string text;
    std::size_t length = 1;  // the bytes pointed at from the column on

    bool operator==(const WarningNote&) const = default;
};

// One place found in a program, as an editor counts it in the input file:
// the line (the LF bytes before the place, plus one) and the byte column on
// it (from 1) where the rule acted; and what the control will see there.
// The flagged text is `length` bytes from the column (at least one), within
// the block, which is kept as it was read: a place that moves with the lines
// around it keeps its block (empty for a warning of the whole program).
struct ProgramWarning {
    Warning warning = Warning::M30Kept;
    std::uint64_t line = 1;
    std::size_t column = 1;
    std::string text;
    std::size_t length = 1;
    std::string block = {};
    std::optional<WarningNote> note = {};

    bool operator==(const ProgramWarning&) const = default;
    // The order of the warnings of a file: by line, then by column.
    static bool before(const ProgramWarning& a, const ProgramWarning& b) {
        return a.line != b.line ? a.line < b.line : a.column < b.column;
    }
};
