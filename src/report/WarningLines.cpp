/*
 * Builds GCC-style diagnostics as strings and keeps no state between calls. linesPointedAt lists
 * the file name and line number pairs that the of function looks up in its SourceLines map, so
 * both go by the same unescaped names. Each diagnostic is a head and its text, then a quote of the
 * source line unless carets are off or the line is not in the map.
 */
#include "report/WarningLines.h"

#include "report/SourceQuote.h"

namespace {

// GCC's colours (its GCC_COLORS defaults) as SGR parameters.
constexpr std::string_view locusColour = "01";
constexpr std::string_view errorColour = "01;31";
constexpr std::string_view warningColour = "01;35";
constexpr std::string_view noteColour = "01;36";

std::string coloured(const WarningLines::Style& style, std::string_view text, std::string_view colour) {
    return style.colour ? SourceQuote::inColour(text, colour) : std::string(text);
}

// "FILE:LINE:COLUMN: KIND: ", the place bold and the kind in its colour.
std::string head(const WarningLines::Style& style, std::string_view shownFile, std::uint64_t line, std::uint64_t column,
                 std::string_view kind, std::string_view colour) {
    std::string place(shownFile);
    place += ":";
    if (line != 0) place += std::to_string(line) + ":" + std::to_string(column) + ":";
    return coloured(style, place, locusColour) + " " + coloured(style, std::string(kind) + ": ", colour);
}

// The source line and its caret, where the line is known and wanted.
std::string quote(const WarningLines::Style& style, const std::string* line, std::uint64_t number, std::uint64_t column,
                  std::size_t length, std::string_view colour) {
    if (!style.caret || line == nullptr) return {};
    return SourceQuote::lines(number, *line, static_cast<std::size_t>(column), length, style.characters,
                              style.colour ? colour : std::string_view{});
}

// The pointer leads into the caller's map, and is null when the pair is not there.
const std::string* lineIn(const WarningLines::SourceLines& sources, const std::string& input, std::uint64_t line) {
    const auto found = sources.find({input, line});
    return found == sources.end() ? nullptr : &found->second;
}

}  // namespace

// The pairs follow the order of the warnings, and one repeats when two warnings share a line.
std::vector<std::pair<std::string, std::uint64_t>> WarningLines::linesPointedAt(
    const std::string& input, const std::vector<ProgramWarning>& warnings) {
    std::vector<std::pair<std::string, std::uint64_t>> wanted;
    for (const ProgramWarning& warning : warnings) {
        wanted.emplace_back(input, warning.line);
        if (warning.note) wanted.emplace_back(warning.note->input, warning.note->line);
    }
    return wanted;
}

std::string WarningLines::of(std::string_view shownFile, const std::vector<ProgramWarning>& warnings,
                             const WarningOptions& options, const Style& style, const std::string& input,
                             const SourceLines& sources) {
    std::string lines;
    for (const ProgramWarning& warning : warnings) {
        // This one decision picks the colour, the kind and the option's prefix, so an "error" goes
        // with -Werror= and a "warning" with -W.
        const bool asError = options.failsWith(warning.warning);
        const std::string_view colour = asError ? errorColour : warningColour;
        const std::string option =
            std::string(asError ? "-Werror=" : "-W") + std::string(Warnings::info(warning.warning).name);
        lines += head(style, shownFile, warning.line, warning.column, asError ? "error" : "warning", colour) +
                 Escaping::shownText(warning.text, style.characters) + " [" + coloured(style, option, colour) + "]\n";
        lines +=
            quote(style, lineIn(sources, input, warning.line), warning.line, warning.column, warning.length, colour);
        if (!warning.note) continue;
        const WarningNote& note = *warning.note;
        lines +=
            head(style, Escaping::shownName(note.input, style.characters), note.line, note.column, "note", noteColour) +
            Escaping::shownText(note.text, style.characters) + "\n";
        // The lookup takes note.input as it stands, since the escaped name shown in the head may
        // differ from the map's key.
        lines += quote(style, lineIn(sources, note.input, note.line), note.line, note.column, note.length, noteColour);
    }
    return lines;
}

std::string WarningLines::error(std::string_view shownFile, std::uint64_t line, std::uint64_t column,
                                std::string_view text, const Style& style, const std::string* sourceLine) {
    return head(style, shownFile, line, column, "error", errorColour) + std::string(text) + "\n" +
           (line == 0 ? std::string() : quote(style, sourceLine, line, column, 1, errorColour));
}
