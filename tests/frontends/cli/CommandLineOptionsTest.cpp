#include "frontends/cli/CommandLineOptions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Option = CommandLineOptions::Option;
using Forms = std::set<std::string>;

// How the manual and the README write an option, each way it is written:
// "-U NUM" and "--unified[=NUM]", "-WNAME" and "-Wno-NAME".
Forms formsOf(const Option& option) {
    Forms forms;
    const std::string argument(option.argument);
    if (option.letter != '\0') forms.insert(std::string{'-', option.letter} + (argument.empty() ? "" : " " + argument));
    if (!option.name.empty()) {
        std::string form = "--" + std::string(option.name);
        if (!argument.empty()) form += option.argumentOptional ? "[=" + argument + "]" : "=" + argument;
        forms.insert(form);
    }
    if (!option.word.empty()) {
        forms.insert(std::string(option.word) + argument);
        // As in --help, -Wno-error is left out beside -Werror.
        if (option.negatable && !argument.empty()) forms.insert(option.negatedWord() + argument);
    }
    return forms;
}

std::string shown(const Forms& forms) {
    std::string text;
    for (const std::string& form : forms) text += (text.empty() ? "" : ", ") + form;
    return text;
}

std::vector<std::string> linesOf(const char* path) {
    std::ifstream file(path);
    EXPECT_TRUE(file) << path;
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
}

Forms splitAtCommas(std::string_view text) {
    Forms forms;
    for (std::size_t comma = text.find(", "); comma != std::string_view::npos; comma = text.find(", ")) {
        forms.emplace(text.substr(0, comma));
        text.remove_prefix(comma + 2);
    }
    forms.emplace(text);
    return forms;
}

// The text of a line of font macros (.B, .BR, .BI, ...): its arguments,
// quoted or not, joined by spaces for one font and run together for
// alternating fonts, without the font escapes; "\-" is a dash.
std::string roffText(std::string_view line) {
    const std::size_t macroEnd = line.starts_with('.') ? line.find(' ') : 0;
    const bool alternating = macroEnd == 3;
    std::vector<std::string> words;
    for (std::size_t at = macroEnd; at < line.size();) {
        if (line[at] == ' ') {
            ++at;
            continue;
        }
        const bool quoted = line[at] == '"';
        const std::size_t start = quoted ? at + 1 : at;
        const std::size_t end = std::min(line.find(quoted ? '"' : ' ', start), line.size());
        words.emplace_back(line.substr(start, end - start));
        at = quoted ? end + 1 : end;
    }
    std::string joined;
    for (const std::string& word : words) joined += (alternating || joined.empty() ? "" : " ") + word;
    std::string text;
    for (std::size_t at = 0; at < joined.size(); ++at) {
        if (joined[at] != '\\' || at + 1 == joined.size()) {
            text += joined[at];
        } else if (joined[at + 1] == 'f') {
            at += 2;  // \fI, \fP, \fR: a font, no text
        } else if (joined[at + 1] == '&') {
            ++at;
        } else {
            text += joined[++at];  // \- and "\ ": the character itself
        }
    }
    return text;
}

// The tag of each entry (.TP) of the manual's OPTIONS section.
std::vector<Forms> manualEntries() {
    std::vector<Forms> entries;
    bool inOptions = false;
    bool tagNext = false;
    for (const std::string& line : linesOf(CC300_MANUAL)) {
        if (line.starts_with(".SH ")) inOptions = line == ".SH OPTIONS";
        if (!inOptions) continue;
        if (tagNext) entries.push_back(splitAtCommas(roffText(line)));
        tagNext = line == ".TP";
    }
    return entries;
}

// The first cells of the README's tables of options, their `code` spans.
std::vector<Forms> readmeEntries() {
    std::vector<Forms> entries;
    bool inTable = false;
    for (const std::string& line : linesOf(CC300_README)) {
        if (line == "| option | effect |") {
            inTable = true;
            continue;
        }
        if (!line.starts_with('|')) inTable = false;
        if (!inTable || line.starts_with("|---")) continue;
        const std::string_view cell = std::string_view(line).substr(1, line.find('|', 1) - 1);
        Forms forms;
        for (std::size_t open = cell.find('`'); open != std::string_view::npos; open = cell.find('`', open)) {
            const std::size_t close = cell.find('`', open + 1);
            forms.emplace(cell.substr(open + 1, close - open - 1));
            open = close + 1;
        }
        entries.push_back(forms);
    }
    return entries;
}

// Each option of the table is one entry of the document, written each way
// it is written and with its argument, and each entry is an option.
void expectListed(const char* document, const std::vector<Forms>& entries) {
    EXPECT_FALSE(entries.empty()) << document << ": no list of options found";
    std::set<const Option*> listed;
    for (const Forms& entry : entries) {
        const Option* named = nullptr;
        for (const Option& option : CommandLineOptions::all()) {
            for (const std::string& form : formsOf(option)) {
                if (entry.contains(form)) named = &option;
            }
        }
        if (named == nullptr) {
            ADD_FAILURE() << document << " lists " << shown(entry) << ", which is no option";
            continue;
        }
        EXPECT_EQ(shown(entry), shown(formsOf(*named))) << document << " writes the option so";
        EXPECT_TRUE(listed.insert(named).second) << document << " lists " << shown(entry) << " twice";
    }
    for (const Option& option : CommandLineOptions::all()) {
        EXPECT_TRUE(listed.contains(&option)) << document << " does not list " << shown(formsOf(option));
    }
}

TEST(CommandLineOptions, TheManualAndTheReadmeListEveryOptionAndNoOther) {
    expectListed(CC300_MANUAL, manualEntries());
    expectListed(CC300_README, readmeEntries());
}

// --help leaves out the options without lines of their own: the lines of
// the one before must name them.
TEST(CommandLineOptions, AnOptionWithoutHelpLinesIsNamedInThoseBeforeIt) {
    const std::span<const Option> options = CommandLineOptions::all();
    ASSERT_FALSE(options.front().help.empty());
    for (std::size_t at = 1; at < options.size(); ++at) {
        if (!options[at].help.empty()) continue;
        const std::string name = "--" + std::string(options[at].name);
        SCOPED_TRACE(name);
        EXPECT_FALSE(options[at].name.empty());
        EXPECT_NE(options[at - 1].help.find(name), std::string_view::npos);
    }
}

}  // namespace
