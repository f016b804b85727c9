/*
 * Turns the words of a command line into choices, driven by a table of options whose own effects
 * do the work. The reader walks the arguments once, keeps plain words as files and hands each
 * option word to one of three readers: for word options, long names or grouped letters. Each finds
 * the table entry, works out its argument and calls its effect on the shared choices. An empty
 * string means success all the way up, and the first message that is not empty stops the walk.
 * What earlier words did to the choices stays.
 */
#include "frontends/cli/GnuOptionReader.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string_view>

namespace {

using Option = CommandLineOptions::Option;
using Choices = CommandLineOptions::Choices;
using Given = CommandLineOptions::Given;
using Options = std::span<const Option>;

bool isLetterOption(Options options, char letter) {
    return std::any_of(options.begin(), options.end(), [&](const Option& option) { return option.letter == letter; });
}

// Whether the word begins as a word option does ("-W"): then its letter is
// no letter option, and the word is not read as letters. Where the letter
// is an option too (-f of --force, -fdiagnostics-color), the word must
// begin with the whole word option, or with it negated.
bool beginsAWordOption(Options options, std::string_view written) {
    for (const Option& option : options) {
        // Only the dash and the letter are compared here, so an unknown -Wxyz still counts as a
        // word option and is reported whole. A word in the table needs at least two characters,
        // since its second is read next.
        if (option.word.empty() || !written.starts_with(option.word.substr(0, 2))) continue;
        if (!isLetterOption(options, option.word[1])) return true;
        if (written.starts_with(option.word) || (option.negatable && written.starts_with(option.negatedWord()))) {
            return true;
        }
    }
    return false;
}

// A word option written whole (-Werror, -Wno-error) comes before one that
// takes the rest of the word as its argument (-WNAME, -Wno-NAME), and of
// those the one with the longest word that begins it (-Werror=NAME, not
// -WNAME with the name "error=NAME").
std::string readWord(Options options, std::string_view written, Choices& choices) {
    for (const Option& option : options) {
        if (option.word.empty() || !option.argument.empty()) continue;
        if (written == option.word) return option.effect(choices, Given{{}, written});
        if (option.negatable && written == option.negatedWord()) {
            return option.effect(choices, Given{{}, written, true});
        }
    }
    // No option matched whole, so the longest matching beginning is sought. With the words -W and
    // -Werror=, the text -Werror=unused matches at lengths 2 and 8, and the second leaves "unused"
    // as the argument.
    const Option* chosen = nullptr;
    std::size_t prefixLength = 0;
    bool negated = false;
    for (const Option& option : options) {
        if (option.word.empty() || option.argument.empty()) continue;
        const std::string negatedWord = option.negatedWord();
        // The negated form is longer than the plain one, so once it is chosen the plain test below
        // fails for the same option. Otherwise -Wno-unused would be read as -W with the name
        // "no-unused".
        if (option.negatable && written.starts_with(negatedWord) && negatedWord.size() > prefixLength) {
            chosen = &option;
            prefixLength = negatedWord.size();
            negated = true;
        }
        if (written.starts_with(option.word) && option.word.size() > prefixLength) {
            chosen = &option;
            prefixLength = option.word.size();
            negated = false;
        }
    }
    if (chosen == nullptr) return "unrecognized option '" + std::string(written) + "'";
    // The argument is present even when nothing follows the prefix: it is then an empty text, not
    // a missing one.
    return chosen->effect(choices, Given{written.substr(prefixLength), written, negated});
}

// --name, --name=ARGUMENT or --name ARGUMENT, the name shortened or not.
std::string readLong(Options options, const std::vector<std::string>& arguments, std::size_t& index, Choices& choices) {
    const std::string& argument = arguments[index];
    const std::string_view written = std::string_view(argument).substr(2);
    const std::size_t equals = written.find('=');
    const std::string_view name = written.substr(0, equals);
    const Option* chosen = nullptr;
    std::string possibilities;
    int matches = 0;
    for (const Option& candidate : options) {
        if (candidate.name.empty() || !candidate.name.starts_with(name)) continue;
        // An exact name wins over longer names that it begins, and drops any matches counted
        // before it: --out is not ambiguous beside --output.
        if (candidate.name == name) {
            chosen = &candidate;
            matches = 1;
            break;
        }
        chosen = &candidate;
        ++matches;
        possibilities += " '--" + std::string(candidate.name) + "'";
    }
    if (matches == 0) return "unrecognized option '" + argument + "'";
    if (matches > 1) return "option '--" + std::string(name) + "' is ambiguous; possibilities:" + possibilities;

    const std::string shownName = "--" + std::string(chosen->name);
    std::optional<std::string_view> value;
    if (equals != std::string_view::npos) {
        if (chosen->argument.empty()) return "option '" + shownName + "' doesn't allow an argument";
        value = written.substr(equals + 1);
    } else if (!chosen->argument.empty() && !chosen->argumentOptional) {
        // The next word is taken whatever it looks like, even when it begins with a dash. An
        // optional argument never gets here: it is read only after "=", and the next word is left
        // for the caller.
        if (index + 1 == arguments.size()) return "option '" + shownName + "' requires an argument";
        // Moving the caller's index on keeps the word just taken from being read again as a file
        // or an option.
        value = arguments[++index];
    }
    return chosen->effect(choices, Given{value, shownName});
}

// One letter or several behind a single dash.
std::string readLetters(Options options, const std::vector<std::string>& arguments, std::size_t& index,
                        Choices& choices) {
    const std::string_view letters = std::string_view(arguments[index]).substr(1);
    for (std::size_t at = 0; at < letters.size(); ++at) {
        const char letter = letters[at];
        const Option* known = nullptr;
        for (const Option& option : options) {
            // The search does not stop at a match, so of two options with the same letter the
            // later one in the table counts.
            if (option.letter == letter) known = &option;
        }
        if (known == nullptr) return std::string("invalid option -- '") + letter + "'";
        std::optional<std::string_view> value;
        if (!known->argument.empty()) {
            // In -vofile, where only o takes an argument, v acts first, then o at position 1 takes
            // "file".
            if (at + 1 < letters.size()) {
                value = letters.substr(at + 1);
            } else if (index + 1 < arguments.size()) {
                value = arguments[++index];
            } else {
                return std::string("option requires an argument -- '") + letter + "'";
            }
            // Ends the loop, as the rest of the word has been used up as the argument or there was
            // none left.
            at = letters.size();
        }
        const std::string shownName{'-', letter};
        std::string problem = known->effect(choices, Given{value, shownName});
        if (!problem.empty()) return problem;
    }
    return {};
}

}  // namespace

std::string GnuOptionReader::read(Options options, const std::vector<std::string>& arguments, Choices& choices) {
    bool optionsEnded = false;
    for (std::size_t index = 0; index < arguments.size(); ++index) {
        const std::string& argument = arguments[index];
        // An empty argument has no dash and so counts as a file. After "--", a second "--" is a
        // file too.
        if (optionsEnded || argument == "-" || !argument.starts_with('-')) {
            choices.request.files.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        std::string problem;
        // Word options are tried first, because the tests below would take -Wname for a group of
        // letters.
        if (beginsAWordOption(options, argument)) {
            problem = readWord(options, argument, choices);
        } else if (argument.starts_with("--")) {
            problem = readLong(options, arguments, index, choices);
        } else {
            problem = readLetters(options, arguments, index, choices);
        }
        if (!problem.empty()) return problem;
        // Checked after each option word, so the arguments behind an acting option are neither
        // checked nor added as files.
        if (choices.acting) return {};
    }
    return {};
}
