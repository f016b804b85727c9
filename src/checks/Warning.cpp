/*
 * Holds the fixed table of warnings, with the name and help text of each, and answers lookups in
 * it. Going from a warning to its entry is a plain index by the enum's value, while going from a
 * name to a warning is a search. The index is right only while the table follows the enum's order,
 * which is checked at compile time.
 */
#include "checks/Warning.h"

#include <algorithm>

namespace {

// A new warning needs its enumerator, a higher Warnings::count and an entry at the same place
// here. Names must stay distinct, since the lookup by name stops at the first match.
constexpr std::array<WarningInfo, Warnings::count> catalogue = {{
    {Warning::M30Kept, "m30-kept",
     "In a subprogram, a block holding M30 that the G64 or the feed rule takes keeps its M30, which ends the main "
     "program, instead of becoming M17."},
    {Warning::NoM17, "no-m17",
     "No block of the subprogram reaches the program-end rule or holds M17 of its own, so it has no M17."},
    {Warning::FeedInNumber, "feed-in-number",
     "F5000 is matched inside a longer number: F50000 becomes F10000 and F5000.5 becomes F1000.5 (F5000. and "
     "F5000.0 become F1000. and F1000.0, as meant)."},
    {Warning::SecondFeed, "second-f5000", "Only the first F5000 of a block becomes F1000; a second one stays."},
    {Warning::M30InNumber, "m30-in-number",
     "M30 is matched inside a longer number: M300 becomes M30 in a main program and M17 in a subprogram (M30. "
     "is M30)."},
    {Warning::M30Cut, "m30-cut", "Everything after the first M30 of a block is dropped: N900 M30 M05 loses its M05."},
    {Warning::M30InComment, "m30-in-comment",
     "The first M30 of a block stands in a comment: the program-end rule cuts the block there, and the comment "
     "is left open."},
    {Warning::MessageCut, "message-cut",
     "A message is taken from the block's 5th character on, wherever MSG stands: N10 MSG TEXT becomes (MSG TEXT) "
     "and loses its block number."},
    {Warning::G64Misplaced, "g64-misplaced",
     "The run's first Z stands in a comment or a word, not in a Z address, or in a block that block skip (/) "
     "leaves out: G64 is put there, and continuous-path mode never reaches the control."},
    {Warning::NestedParentheses, "nested-parentheses",
     "A message or header comment holding parentheses gives nested parentheses, such as ((A)), which many "
     "controls reject."},
    {Warning::NoHeader, "no-header", "The program has no DFS block, so the output has no % MPF or % SPF header."},
    {Warning::SecondHeader, "second-header", "A second DFS block gives the output a second program header."},
    {Warning::ProgramNumber, "program-number",
     "The header's program number is not a whole number: a subprogram gets the number it is read as (% SPF 0 for "
     "one that is no number at all), and a main program an empty number."},
    {Warning::SameProgramNumber, "same-program-number",
     "Two files of the call get the same header (P1001 and P101 both give % SPF 101), so one overwrites the other "
     "on the control."},
    {Warning::LowerCase, "lower-case",
     "Lower-case dfs, msg, f5000, m30 and z are never matched: the block is not converted."},
    {Warning::DroppedBlock, "dropped-block",
     "A block of one character is dropped; a lone letter or digit (M, Z) is lost."},
    {Warning::CtrlZ, "ctrl-z",
     "A Ctrl-Z byte ends the data: everything after it is left out of the output (blanks, line ends, NUL padding "
     "and a lone % behind it are no loss)."},
    {Warning::NonAscii, "non-ascii", "A byte above 127 outside a comment cannot be sent to a 7-bit ISO control."},
}};

// Warnings::info finds a warning's entry by its number.
constexpr bool inOrder() {
    // Swapping the entries of FeedInNumber (2) and SecondFeed (3) would put 3 at index 2 and fail.
    // So would raising the count to 19 without an entry: the last element would be zero-filled,
    // and its warning 0 is not 18.
    for (std::size_t at = 0; at < catalogue.size(); ++at) {
        if (static_cast<std::size_t>(catalogue[at].warning) != at) return false;
    }
    return true;
}
static_assert(inOrder(), "the catalogue lists the warnings in their order");

}  // namespace

const std::array<WarningInfo, Warnings::count>& Warnings::all() {
    return catalogue;
}

// The index is not range-checked, so the value must be one of the enumerators. The reference stays
// valid for the whole run, as the table is static.
const WarningInfo& Warnings::info(Warning warning) {
    return catalogue[static_cast<std::size_t>(warning)];
}

std::optional<Warning> Warnings::named(std::string_view name) {
    // The match is exact and minds letter case: "no-m17" gives NoM17, but "No-M17" gives nothing,
    // and so does a name with the -W still in front.
    const auto found =
        std::find_if(catalogue.begin(), catalogue.end(), [&](const WarningInfo& info) { return info.name == name; });
    if (found == catalogue.end()) return std::nullopt;
    return found->warning;
}
