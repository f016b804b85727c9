#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "frontends/cli/CommandLine.h"

// The options of the command line, each declared once: how it is written,
// the argument it takes, its lines in --help and what it does to the
// request. The reading of the arguments (GnuOptionReader), the option lines
// of --help and the check of the manual's and the README's option lists
// all take the options from here.
class CommandLineOptions {
public:
    // What the options seen so far make of the call.
    struct Choices {
        bool main = false;
        bool subprogram = false;
        std::optional<CommandLine::Action> acting;  // --help and --version act where they stand
        CommandLine::Request request;
    };

    // One use of an option.
    struct Given {
        std::optional<std::string_view> argument = {};  // none: given without one
        std::string_view shownName = {};                // as messages name it: "--color", "-U", "-Wname"
        bool negated = false;                           // written with "no-": -Wno-NAME
    };

    // What an option does to the choices; it returns what is wrong with its
    // argument, or nothing.
    using Effect = std::string (*)(Choices&, const Given&);

    // An option is written with its letter (-x, alone or with other letters
    // behind one dash), with its long name (--name, or shortened while it
    // stays unambiguous), or, as compilers write their warning options, as a
    // word of its own that begins with `word` (-Werror, -WNAME).
    struct Option {
        char letter = '\0';
        std::string_view name = {};
        std::string_view word = {};
        // The argument's name in the help; empty: the option takes none. It
        // follows the letter in the same word or as the next one, the long
        // name after "=" or as the next word, and the word in the same word.
        std::string_view argument = {};
        // The long name may come without its argument (and then takes none
        // from the next word); the letter always takes one.
        bool argumentOptional = false;
        // The word may also be written with "no-" after its "-W": -Wno-NAME.
        bool negatable = false;
        // Its lines in --help, without their indent; empty: the lines of the
        // option before it tell of this one too.
        std::string_view help = {};
        // Its lines in the Windows --help where they differ; empty: the same.
        std::string_view windowsHelp = {};
        Effect effect = nullptr;

        // The word with "no-" after its "-W": -Wno-error, or -Wno- before
        // the argument.
        std::string negatedWord() const { return std::string(word.substr(0, 2)) + "no-" + std::string(word.substr(2)); }
    };

    // Every option, in the order of --help.
    static std::span<const Option> all();

    // The lines of --help that list the options, for the system's users.
    static std::string helpLines(CommandLine::System system);
};
