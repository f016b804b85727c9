#include "frontends/cli/CommandLineOptions.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>

#include "checks/Warning.h"

namespace {

using Choices = CommandLineOptions::Choices;
using Given = CommandLineOptions::Given;
using Request = CommandLine::Request;
using Colour = CommandLine::Colour;

// The effects the options share.

template <bool Request::*flag>
std::string turnOn(Choices& choices, const Given&) {
    choices.request.*flag = true;
    return {};
}

template <CommandLine::Action action>
std::string act(Choices& choices, const Given&) {
    choices.acting = action;
    return {};
}

// A whole number written in decimal digits only, as large as a size may be.
std::optional<std::size_t> count(std::string_view text) {
    std::size_t number = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, number);
    if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
    return number;
}

// The effects that read their arguments.

std::string setContext(Choices& choices, const Given& given) {
    if (!given.argument) return {};  // --unified alone keeps the usual context
    const std::optional<std::size_t> lines = count(*given.argument);
    if (!lines) return "invalid context length '" + std::string(*given.argument) + "'";
    choices.request.context = *lines;
    return {};
}

struct ColourName {
    std::string_view name;
    Colour colour;
};

constexpr std::array<ColourName, 3> colourNames = {{
    {"never", Colour::Never},
    {"always", Colour::Always},
    {"auto", Colour::Auto},
}};

std::string setColour(Choices& choices, const Given& given) {
    const std::string_view chosen = given.argument.value_or("auto");
    const auto named = std::find_if(colourNames.begin(), colourNames.end(),
                                    [&](const ColourName& candidate) { return candidate.name == chosen; });
    if (named == colourNames.end()) {
        return "invalid argument '" + std::string(chosen) + "' for '" + std::string(given.shownName) +
               "'; valid arguments are 'never', 'always' and 'auto'";
    }
    choices.request.colour = named->colour;
    return {};
}

std::string setJobs(Choices& choices, const Given& given) {
    const std::string_view text = given.argument.value_or("");
    const std::optional<std::size_t> jobs = count(text);
    if (!jobs || *jobs == 0) return "invalid number of jobs '" + std::string(text) + "'";
    choices.request.jobs = *jobs;
    return {};
}

std::string turnWarning(Choices& choices, const Given& given) {
    const std::optional<Warning> warning = Warnings::named(given.argument.value_or(""));
    if (!warning) {
        // As compilers take it: an unknown -Wno-NAME may silence a warning
        // of a later version, and is only mentioned when something else is.
        if (!given.negated) return "unknown warning option '" + std::string(given.shownName) + "'";
        choices.request.ignoredWarningOptions.emplace_back(given.shownName);
        return {};
    }
    choices.request.warnings.turn(*warning, !given.negated);
    return {};
}

std::string takeWarningAsError(Choices& choices, const Given& given) {
    const std::string_view name = given.argument.value_or("");
    const std::optional<Warning> warning = Warnings::named(name);
    if (!warning) return "'" + std::string(given.shownName) + "': no option '-W" + std::string(name) + "'";
    choices.request.warnings.takeAsError(*warning, !given.negated);
    return {};
}

std::string turnAllWarnings(Choices& choices, const Given& given) {
    // -Wno-all and -Wno-extra turn off every warning that -WNAME did not
    // turn on; there is no warning beyond -Wall's, so -Wextra is -Wall.
    choices.request.warnings.allOn = !given.negated;
    return {};
}

std::string setWarningsFormat(Choices& choices, const Given& given) {
    const std::string_view format = given.argument.value_or("");
    if (format != "text" && format != "json") {
        return "invalid argument '" + std::string(format) + "' for '" + std::string(given.shownName) +
               "'; valid arguments are 'text' and 'json'";
    }
    choices.request.sarif = format == "json";
    return {};
}

std::string addInclude(Choices& choices, const Given& given) {
    const std::string_view pattern = given.argument.value_or("");
    // A pattern with a "/" could never match: it is matched against the
    // names inside a directory, not against their paths.
    if (pattern.find('/') != std::string_view::npos) {
        return "invalid pattern '" + std::string(pattern) + "' for '" + std::string(given.shownName) +
               "': it is matched against a name in a directory, which holds no '/'";
    }
    choices.request.includes.emplace_back(pattern);
    return {};
}

constexpr CommandLineOptions::Option options[] = {
    {.letter = 'm',
     .name = "main",
     .help = "the output is a main program (% MPF, ends with M30)",
     .effect =
         [](Choices& choices, const Given&) {
             choices.main = true;
             return std::string();
         }},
    {.letter = 's',
     .name = "subprogram",
     .help = "the output is a subprogram (% SPF, ends with M17)",
     .effect =
         [](Choices& choices, const Given&) {
             choices.subprogram = true;
             return std::string();
         }},
    {.name = "diff",
     .help = "show what the conversion changed in each FILE, as a\n"
             "unified diff on standard output",
     .effect = turnOn<&Request::diff>},
    {.letter = 'U',
     .name = "unified",
     .argument = "NUM",
     .argumentOptional = true,
     .help = "show NUM (default 3) lines of context in the diff",
     .effect = setContext},
    {.name = "color",
     .argument = "WHEN",
     .argumentOptional = true,
     .help = "colour the diff: WHEN is 'auto' (the default: only on\n"
             "a terminal whose TERM is set and not 'dumb', and not\n"
             "when NO_COLOR is set), 'always' or 'never'",
     .windowsHelp = "colour the diff: WHEN is 'auto' (the default: only on\n"
                    "a console window that shows colours, and not when\n"
                    "NO_COLOR is set or TERM is 'dumb'), 'always' or\n"
                    "'never'",
     .effect = setColour},
    {.letter = 'n',
     .name = "dry-run",
     .help = "convert and report, but create, change or remove no\n"
             "file",
     .effect = turnOn<&Request::dryRun>},
    {.letter = 'o',
     .name = "output-dir",
     .argument = "DIR",
     .help = "write each output into the existing directory DIR,\n"
             "named by the same rule from FILE's last component",
     .effect =
         [](Choices& choices, const Given& given) {
             choices.request.outputDirectory = std::string(given.argument.value_or(""));
             return std::string();
         }},
    {.letter = 'v',
     .name = "verbose",
     .help = "after each \"FILE -> OUTPUT\", count the blocks read,\n"
             "copied, rewritten by each rule and dropped, and the\n"
             "lines written",
     .effect = turnOn<&Request::verbose>},
    {.letter = 'r',
     .name = "recursive",
     .help = "for a directory FILE, convert the programs in the\n"
             "directories below it too",
     .effect = turnOn<&Request::recursive>},
    {.letter = 'R',
     .name = "dereference-recursive",
     .help = "the same, following symbolic links to\n"
             "directories",
     .windowsHelp = "the same, following symbolic links and\n"
                    "junctions to folders",
     .effect =
         [](Choices& choices, const Given&) {
             choices.request.recursive = true;
             choices.request.followLinks = true;
             return std::string();
         }},
    {.name = "include",
     .argument = "GLOB",
     .help = "the names in a directory that are programs; may be\n"
             "given more than once (default: *.iso in any letter\n"
             "case)",
     .effect = addInclude},
    {.letter = 'j',
     .name = "jobs",
     .argument = "N",
     .help = "convert N files at once (default: one per online\n"
             "processor)",
     .effect = setJobs},
    {.name = "progress",
     .help = "show a progress line on standard error even when it\n"
             "is not a terminal; --no-progress: never show it",
     .effect =
         [](Choices& choices, const Given&) {
             choices.request.progress = true;
             return std::string();
         }},
    {.name = "no-progress",
     .effect =
         [](Choices& choices, const Given&) {
             choices.request.progress = false;
             return std::string();
         }},
    {.name = "summary",
     .help = "end with a line of the files converted and failed and\n"
             "the warnings, on standard error, even for one FILE (the\n"
             "default for more than one); --no-summary: never",
     .effect =
         [](Choices& choices, const Given&) {
             choices.request.summary = true;
             return std::string();
         }},
    {.name = "no-summary",
     .effect =
         [](Choices& choices, const Given&) {
             choices.request.summary = false;
             return std::string();
         }},
    {.letter = 'q',
     .name = "quiet",
     .help = "print no \"FILE -> OUTPUT\" line (nor its counts); the\n"
             "warnings, the errors and the summary stay",
     .effect = turnOn<&Request::quiet>},
    {.name = "check",
     .help = "convert nothing and write no file: print the warnings\n"
             "and the errors a conversion of each FILE would meet",
     .effect = turnOn<&Request::check>},
    {.letter = 'w',
     .help = "print no warnings",
     .effect =
         [](Choices& choices, const Given&) {
             choices.request.warnings.silenced = true;
             return std::string();
         }},
    {.word = "-W",
     .argument = "NAME",
     .negatable = true,
     .help = "turn the warning NAME on or off, whatever\n"
             "-Wall says; an unknown -Wno-NAME is ignored",
     .effect = turnWarning},
    {.word = "-Wall",
     .negatable = true,
     .help = "every warning (the default); -Wno-all: only those\n"
             "that -WNAME turns on",
     .effect = turnAllWarnings},
    {.word = "-Wextra",
     .negatable = true,
     .help = "the same as -Wall: no warning is beyond it",
     .effect = turnAllWarnings},
    {.word = "-Werror",
     .negatable = true,
     .help = "a FILE with a warning is not converted",
     .effect =
         [](Choices& choices, const Given& given) {
             choices.request.warnings.asErrors = !given.negated;
             return std::string();
         }},
    {.word = "-Werror=",
     .argument = "NAME",
     .negatable = true,
     .help = "the warning NAME is turned on and fails its\n"
             "FILE, or does not fail it, whatever -Werror says",
     .effect = takeWarningAsError},
    {.name = "warnings-format",
     .argument = "FORMAT",
     .help = "'text' (the default): warnings on standard\n"
             "error as FILE:LINE:COLUMN: warning: TEXT [-WNAME];\n"
             "'json': a SARIF 2.1.0 log on standard output",
     .effect = setWarningsFormat},
    {.name = "help", .help = "display this help and exit", .effect = act<CommandLine::Action::ShowHelp>},
    {.name = "version", .help = "output version information and exit", .effect = act<CommandLine::Action::ShowVersion>},
};

// The option as --help names it: "-U, --unified=NUM", "--color[=WHEN]",
// "-WNAME, -Wno-NAME". A long name without a letter stands where it would
// after one, and an argument that the letter needs is shown as needed.
std::string label(const CommandLineOptions::Option& option) {
    const std::string argument(option.argument);
    if (!option.word.empty()) {
        // -Wno-error, which only takes back an earlier -Werror, is left out
        // as compilers leave it out of their help.
        const bool negationShown = option.negatable && !argument.empty();
        return std::string(option.word) + argument + (negationShown ? ", " + option.negatedWord() + argument : "");
    }
    std::string label = option.letter != '\0' ? std::string{'-', option.letter} : std::string();
    if (option.name.empty()) return argument.empty() ? label : label + " " + argument;
    label += option.letter != '\0' ? ", --" : "    --";
    label += option.name;
    if (argument.empty()) return label;
    const bool optional = option.argumentOptional && option.letter == '\0';
    return label + (optional ? "[=" + argument + "]" : "=" + argument);
}

}  // namespace

std::span<const CommandLineOptions::Option> CommandLineOptions::all() {
    return options;
}

std::string CommandLineOptions::helpLines(CommandLine::System system) {
    // An option's text starts in the column after the longest usual label,
    // or two spaces after a longer one; its further lines are indented more.
    constexpr std::size_t textColumn = 22;
    const std::string furtherLines(24, ' ');
    std::string lines;
    for (const Option& option : options) {
        if (option.help.empty()) continue;
        std::string line = "  " + label(option);
        line.append(line.size() + 2 > textColumn ? 2 : textColumn - line.size(), ' ');
        const bool ownWindowsLines = system == CommandLine::System::Windows && !option.windowsHelp.empty();
        std::string_view text = ownWindowsLines ? option.windowsHelp : option.help;
        for (std::size_t end = text.find('\n'); end != std::string_view::npos; end = text.find('\n')) {
            lines += line + std::string(text.substr(0, end)) + "\n";
            line = furtherLines;
            text.remove_prefix(end + 1);
        }
        lines += line + std::string(text) + "\n";
    }
    return lines;
}
