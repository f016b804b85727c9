/*
 * Pairs each command line option with the function that carries it out, and builds the option
 * lines of --help from the same table. Code that reads the arguments gets the table from all(),
 * and calls an entry's effect with the choices collected so far and the one use it has found. An
 * effect writes its result into those choices and returns an empty string, or returns a message
 * and leaves the choices as they were. Effects keep no state of their own, so where two options
 * write the same field, the one applied later decides. For the help, helpLines walks the table in
 * its order and lets label build the left column of each entry.
 */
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
    // The field is a template argument because an Effect is a plain function pointer and cannot
    // carry data: each instantiation is a function of its own that knows its flag. It has no way
    // to clear the flag, so giving such an option twice changes nothing.
    choices.request.*flag = true;
    // An empty string means success; whatever else an effect returns is the message for the user.
    return {};
}

// Records what --help or --version asks for and does none of the printing itself. Until one of
// them is applied, acting holds no value, which tells "no such option yet" apart from both
// actions.
template <CommandLine::Action action>
std::string act(Choices& choices, const Given&) {
    choices.acting = action;
    return {};
}

// A whole number written in decimal digits only, as large as a size may be.
std::optional<std::size_t> count(std::string_view text) {
    // The number stays unsigned on purpose: for an unsigned type from_chars takes no minus sign,
    // and it skips neither blanks nor a plus sign, so "-5", " 5" and "+5" are all refused.
    std::size_t number = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, number);
    // Both results are needed. "12a" parses without an error but stops at the "a", short of the
    // end, while a number too large for size_t is read to its end and is caught by the error
    // alone.
    if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
    return number;
}

// The effects that read their arguments.

std::string setContext(Choices& choices, const Given& given) {
    if (!given.argument) return {};  // --unified alone keeps the usual context
    const std::optional<std::size_t> lines = count(*given.argument);
    if (!lines) return "invalid context length '" + std::string(*given.argument) + "'";
    // Zero is accepted here, unlike for the jobs: -U0 asks for a diff without context lines. The
    // diff flag is left alone, so this option does not turn the diff on by itself.
    choices.request.context = *lines;
    return {};
}

// One row of the lookup from a word on the command line to its value.
struct ColourName {
    std::string_view name;
    Colour colour;
};

// Names are compared exactly, so "Always" is not found. The message in invalidColour spells the
// three names out again, and a name added here has to be added there as well.
constexpr std::array<ColourName, 3> colourNames = {{
    {"never", Colour::Never},
    {"always", Colour::Always},
    {"auto", Colour::Auto},
}};

// WHEN of --color and -fdiagnostics-color=, or what is wrong with it.
std::optional<Colour> colourNamed(std::string_view chosen) {
    const auto named = std::find_if(colourNames.begin(), colourNames.end(),
                                    [&](const ColourName& candidate) { return candidate.name == chosen; });
    // The end iterator points at no row, so this test has to come before named is dereferenced.
    if (named == colourNames.end()) return std::nullopt;
    return named->colour;
}

// Shared by both colour options. It names the option as the user sees it, through shownName, so
// that the message fits --color and -fdiagnostics-color= alike.
std::string invalidColour(std::string_view chosen, const Given& given) {
    return "invalid argument '" + std::string(chosen) + "' for '" + std::string(given.shownName) +
           "'; valid arguments are 'never', 'always' and 'auto'";
}

std::string setColour(Choices& choices, const Given& given) {
    // A bare --color counts as "auto", so it also takes back an earlier --color=always. An
    // argument that is present but empty is not replaced: it is looked up and refused.
    const std::string_view chosen = given.argument.value_or("auto");
    const std::optional<Colour> colour = colourNamed(chosen);
    if (!colour) return invalidColour(chosen, given);
    choices.request.colour = *colour;
    return {};
}

// As GCC takes them: -fdiagnostics-color alone is "always", and
// -fno-diagnostics-color "never".
std::string setDiagnosticsColour(Choices& choices, const Given& given) {
    // Two entries of the table share this effect. The one spelled with "=" takes an argument and
    // is not negatable, the other is negatable and takes none, so negated matters in this branch
    // alone.
    if (!given.argument) {
        choices.request.diagnosticsColour = given.negated ? Colour::Never : Colour::Always;
        return {};
    }
    const std::optional<Colour> colour = colourNamed(*given.argument);
    if (!colour) return invalidColour(*given.argument, given);
    // This is a field apart from the one setColour writes, so the order of --color and
    // -fdiagnostics-color= on the command line makes no difference to what is stored.
    choices.request.diagnosticsColour = *colour;
    return {};
}

std::string setJobs(Choices& choices, const Given& given) {
    // A missing argument is treated as an empty one, which count refuses, so it ends in the same
    // message as a malformed number.
    const std::string_view text = given.argument.value_or("");
    const std::optional<std::size_t> jobs = count(text);
    // "0" is a well-formed number and passes count, hence the second test: with no jobs, nothing
    // could be converted. The order matters, since jobs may be dereferenced once it is known to
    // hold a value.
    if (!jobs || *jobs == 0) return "invalid number of jobs '" + std::string(text) + "'";
    choices.request.jobs = *jobs;
    return {};
}

std::string turnWarning(Choices& choices, const Given& given) {
    // The argument is the bare NAME without "-W" or "no-"; which of the two forms was written
    // comes in negated.
    const std::optional<Warning> warning = Warnings::named(given.argument.value_or(""));
    if (!warning) {
        // As compilers take it: an unknown -Wno-NAME may silence a warning
        // of a later version, and is only mentioned when something else is.
        if (!given.negated) return "unknown warning option '" + std::string(given.shownName) + "'";
        // The name is kept so that it can be mentioned later, and the option still counts as
        // success. An unknown NAME therefore stops the call as -WNAME but not as -Wno-NAME.
        choices.request.ignoredWarningOptions.emplace_back(given.shownName);
        return {};
    }
    // The flag is inverted because negated tells how the option was written: -WNAME passes true
    // and turns the warning on, -Wno-NAME passes false.
    choices.request.warnings.turn(*warning, !given.negated);
    return {};
}

// Unlike turnWarning, an unknown name is an error in the negated form too. For the name "foo" the
// message ends with "no option '-Wfoo'", pointing at the warning option that would have to exist.
std::string takeWarningAsError(Choices& choices, const Given& given) {
    const std::string_view name = given.argument.value_or("");
    const std::optional<Warning> warning = Warnings::named(name);
    if (!warning) return "'" + std::string(given.shownName) + "': no option '-W" + std::string(name) + "'";
    choices.request.warnings.takeAsError(*warning, !given.negated);
    return {};
}

// -Wall and -Wextra share this effect and therefore one flag: after "-Wall -Wno-extra" it is
// false. Choices made by -WNAME go through turn instead and are not touched here.
std::string turnAllWarnings(Choices& choices, const Given& given) {
    // -Wno-all and -Wno-extra turn off every warning that -WNAME did not
    // turn on; there is no warning beyond -Wall's, so -Wextra is -Wall.
    choices.request.warnings.allOn = !given.negated;
    return {};
}

std::string setWarningsFormat(Choices& choices, const Given& given) {
    const std::string_view format = given.argument.value_or("");
    // The check has to stand before the assignment below, which tells "json" from everything else
    // and would take a misspelt format for "text".
    if (format != "text" && format != "json") {
        return "invalid argument '" + std::string(format) + "' for '" + std::string(given.shownName) +
               "'; valid arguments are 'text' and 'json'";
    }
    // Assigned both ways rather than just set, so that a later --warnings-format=text takes back
    // an earlier "json".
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
    // Patterns add up over repeated uses of the option instead of replacing each other. A refused
    // pattern has already returned, so the list holds none with a "/".
    choices.request.includes.emplace_back(pattern);
    return {};
}

// A profile field given over the profile's: its option is named as the
// field.
std::string overrideField(Choices& choices, const Given& given) {
    // Dropping the two dashes turns "--baud" into the field "baud". This relies on shownName being
    // the long name in full, which is why an option with this effect must have no letter: "-b"
    // would leave just "b". The value is stored unchecked, so "--baud=abc" passes here, and a
    // repeated option adds a second entry.
    choices.request.profileFields.emplace_back(given.shownName.substr(2), given.argument.value_or(""));
    return {};
}

// Sending and receiving differ in the field alone, so the field is the template argument. Neither
// instantiation looks at the other's field: with both --send and --receive given, both ports are
// set.
template <std::optional<std::string> Request::*port>
std::string setPort(Choices& choices, const Given& given) {
    // The optional holds a value from here on, even for an empty argument; it stays unset just
    // when the option was not used.
    choices.request.*port = std::string(given.argument.value_or(""));
    return {};
}

std::string setEncoding(Choices& choices, const Given& given) {
    const std::string_view encoding = given.argument.value_or("");
    if (encoding != "console" && encoding != "utf-8") {
        return "invalid argument '" + std::string(encoding) + "' for '" + std::string(given.shownName) +
               "'; valid arguments are 'console' and 'utf-8'";
    }
    // As with the warnings format, the test above makes this comparison enough: what is not
    // "utf-8" here is "console".
    choices.request.utf8 = encoding == "utf-8";
    return {};
}

// The order of the entries is the order of --help, and an entry without help must directly follow
// the one whose lines describe it. Fields left out take the defaults of Option; those given must
// keep its declaration order. Some words are the beginning of others: "-Wall" also fits "-W" with
// the NAME "all", and "-fdiagnostics-color=" begins with "-fdiagnostics-color", so matching has to
// tell the longer word from the shorter.
constexpr CommandLineOptions::Option options[] = {
    {.letter = 'm',
     .name = "main",
     .help = "the output is a main program (% MPF, ends with M30)",
     .effect =
         [](Choices& choices, const Given&) {
             // Main program and subprogram are two flags, and setting one does not clear the
             // other. After -m and -s together both are true, so the conflict stays visible to
             // whoever reads the choices.
             choices.main = true;
             // The effects written in place return std::string() because a lambda deduces its
             // return type, and "return {}" gives it nothing to deduce from. They capture nothing,
             // which is what lets them convert to the function pointer Effect.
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
     .help = "colour the diff and the diagnostics: WHEN is 'auto'\n"
             "(the default: only on a terminal whose TERM is set\n"
             "and not 'dumb', and not when NO_COLOR is set),\n"
             "'always' or 'never'",
     .windowsHelp = "colour the diff and the diagnostics: WHEN is\n"
                    "'auto' (the default: only on\n"
                    "a console window that shows colours, and not when\n"
                    "NO_COLOR is set or TERM is 'dumb'), 'always' or\n"
                    "'never'",
     .effect = setColour},
    {.word = "-fdiagnostics-color=",
     .argument = "WHEN",
     .help = "colour the diagnostics alone, whatever --color says",
     .effect = setDiagnosticsColour},
    {.word = "-fdiagnostics-color",
     .negatable = true,
     .help = "the same as -fdiagnostics-color=always;\n"
             "-fno-diagnostics-color: =never",
     .effect = setDiagnosticsColour},
    {.word = "-fdiagnostics-show-caret",
     .negatable = true,
     .help = "under each diagnostic, its line of the file and a\n"
             "caret under the place (the default);\n"
             "-fno-diagnostics-show-caret: neither",
     .effect =
         [](Choices& choices, const Given& given) {
             // Assigned from negated, so the two spellings undo each other and the later one
             // holds.
             choices.request.caret = !given.negated;
             return std::string();
         }},
    {.letter = 'n',
     .name = "dry-run",
     .help = "convert and report, but create, change or remove no\n"
             "file",
     .effect = turnOn<&Request::dryRun>},
    {.letter = 'f',
     .name = "force",
     .help = "replace an output that is read-only too, and keep it\n"
             "read-only; without it such an output is kept and its\n"
             "file fails",
     .effect = turnOn<&Request::force>},
    {.letter = 'o',
     .name = "output-dir",
     .argument = "DIR",
     .help = "write each output into the existing directory DIR,\n"
             "named by the same rule from FILE's last component",
     .effect =
         [](Choices& choices, const Given& given) {
             // A repeated -o replaces the directory, in contrast to --include, which collects its
             // arguments.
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
             // Following links means nothing without descending, so -R sets both flags and needs
             // no -r beside it. A later -r does not undo it, since that sets just the recursive
             // flag.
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
             // --progress and --no-progress write the same field with opposite values, so the last
             // one given wins.
             choices.request.progress = true;
             return std::string();
         }},
    {.name = "no-progress",
     .effect =
         [](Choices& choices, const Given&) {
             // This entry has no help because the text of --progress above covers it; helpLines
             // skips it.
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
             // Overrides an earlier --summary, and is overridden by a later one. Its help stands
             // with --summary.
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
             // A flag apart from the on and off state of the warnings: -Wall or -WNAME after -w
             // changes that state but does not clear this flag, and no option in the table does.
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
             // This is the general switch. The choice for a single warning is made through
             // takeAsError, so -Wno-error does not reset here what -Werror=NAME asked for.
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
    {.name = "send",
     .argument = "PORT",
     .help = "send each FILE (a converted program, or with -m or\n"
             "-s an input converted on the way) to the serial port\n"
             "PORT (/dev/ttyS0, /dev/ttyUSB0, COM1)",
     .effect = setPort<&Request::sendPort>},
    {.name = "receive",
     .argument = "PORT",
     .help = "receive programs from PORT into the current directory\n"
             "or DIR of -o, named by their headers; with -m or -s\n"
             "a received CC-300 program is converted at once",
     .effect = setPort<&Request::receivePort>},
    {.name = "verify",
     .help = "after each send, receive the program back and compare",
     .effect = turnOn<&Request::verify>},
    {.name = "profile",
     .argument = "NAME",
     .help = "the machine's profile NAME from profiles.toml in the\n"
             "configuration directory (default: the starting profile\n"
             "'850' for --send, 'cc300' for --receive)",
     .effect =
         [](Choices& choices, const Given& given) {
             // Just the name is kept, apart from the fields that overrideField collects.
             // "--baud=4800 --profile=NAME" and the reverse order therefore store the same
             // request.
             choices.request.profile = std::string(given.argument.value_or(""));
             return std::string();
         }},
    {.name = "baud", .argument = "N", .help = "the line's speed (default 9600)", .effect = overrideField},
    {.name = "data-bits", .argument = "N", .help = "7 (the default) or 8 data bits", .effect = overrideField},
    {.name = "parity", .argument = "P", .help = "'even' (the default), 'odd' or 'none'", .effect = overrideField},
    {.name = "stop-bits", .argument = "N", .help = "1 or 2 (the default) stop bits", .effect = overrideField},
    {.name = "handshake",
     .argument = "H",
     .help = "'xon-xoff' (the default), 'rts-cts' or 'none'",
     .effect = overrideField},
    {.name = "end-of-block",
     .argument = "E",
     .help = "what ends a block on the line: 'lf' (the default),\n"
             "'cr-lf' or 'cr'",
     .effect = overrideField},
    {.name = "leader", .argument = "N", .help = "N NUL bytes before the program (default 0)", .effect = overrideField},
    {.name = "trailer", .argument = "N", .help = "N NUL bytes after it (default 0)", .effect = overrideField},
    {.name = "start-char",
     .argument = "C",
     .help = "the block before the program (default %; empty: none)",
     .effect = overrideField},
    {.name = "end-char",
     .argument = "C",
     .help = "the block after it, which ends a reception (default\n"
             "%; empty: none)",
     .effect = overrideField},
    {.name = "timeout",
     .argument = "SECONDS",
     .help = "a control silent this long has stopped answering\n"
             "(default 10)",
     .effect = overrideField},
    {.name = "wait-for-xon",
     .argument = "BOOL",
     .help = "'true': the first byte waits for the control's DC1\n"
             "(default 'false')",
     .effect = overrideField},
    {.name = "trailer-on-break",
     .argument = "BOOL",
     .help = "'true' (the default): a send stopped by a break\n"
             "still sends the trailer",
     .effect = overrideField},
    {.name = "trims-blanks",
     .argument = "BOOL",
     .help = "'true': the control drops blanks at the end of a\n"
             "block, and the read-back ignores them (default\n"
             "'false')",
     .effect = overrideField},
    {.name = "ends-at-program-end",
     .argument = "BOOL",
     .help = "'true': a reception ends with the first program's\n"
             "M30, M02 or M17 block (default 'false')",
     .effect = overrideField},
    {.name = "cc300-names",
     .argument = "PATTERN",
     .help = "the names of received CC-300 programs; {name} is the\n"
             "header's program name (default {name}.iso)",
     .effect = overrideField},
    {.name = "siemens-names",
     .argument = "PATTERN",
     .help = "the names of received 850 programs; {kind} is MPF or\n"
             "SPF, {number} the number (default {kind}{number}.sim)",
     .effect = overrideField},
    {.name = "encoding",
     .argument = "ENCODING",
     .help = "'console' (the default): reports, warnings and help in\n"
             "a file or a pipe in the console's code page on\n"
             "Windows, UTF-8 elsewhere; 'utf-8': UTF-8 everywhere",
     .effect = setEncoding},
    {.name = "help", .help = "display this help and exit", .effect = act<CommandLine::Action::ShowHelp>},
    {.name = "version", .help = "output version information and exit", .effect = act<CommandLine::Action::ShowVersion>},
};

// The option as --help names it: "-U, --unified=NUM", "--color[=WHEN]",
// "-WNAME, -Wno-NAME". A long name without a letter stands where it would
// after one, and an argument that the letter needs is shown as needed.
std::string label(const CommandLineOptions::Option& option) {
    // Copied into a string because the pieces below are joined with "+", which does not accept a
    // string_view next to a literal.
    const std::string argument(option.argument);
    if (!option.word.empty()) {
        // -Wno-error, which only takes back an earlier -Werror, is left out
        // as compilers leave it out of their help.
        const bool negationShown = option.negatable && !argument.empty();
        // "-Werror=" with NAME becomes "-Werror=NAME, -Wno-error=NAME", while
        // "-fdiagnostics-color=" is not negatable and stays "-fdiagnostics-color=WHEN".
        return std::string(option.word) + argument + (negationShown ? ", " + option.negatedWord() + argument : "");
    }
    // The braces matter: they make a string of the two characters, such as "-m". With parentheses
    // the dash would be taken as a count, and the letter repeated that many times.
    std::string label = option.letter != '\0' ? std::string{'-', option.letter} : std::string();
    // Reached by -w, the one entry with a letter and no long name.
    if (option.name.empty()) return argument.empty() ? label : label + " " + argument;
    // Four blanks are as wide as "-m, ", which keeps the long names in one column whether or not a
    // letter precedes them.
    label += option.letter != '\0' ? ", --" : "    --";
    label += option.name;
    if (argument.empty()) return label;
    // --color has no letter and shows "[=WHEN]". --unified may also come without its argument, but
    // shares its label with -U, which needs one, so it shows "=NUM".
    const bool optional = option.argumentOptional && option.letter == '\0';
    return label + (optional ? "[=" + argument + "]" : "=" + argument);
}

}  // namespace

// The span refers to the constant table, which lives as long as the program, so callers may keep
// it and the string views in its entries.
std::span<const CommandLineOptions::Option> CommandLineOptions::all() {
    return options;
}

// Returns the finished lines as one string, each ending in a newline, and leaves printing them to
// the caller.
std::string CommandLineOptions::helpLines(CommandLine::System system) {
    // An option's text starts in the column after the longest usual label,
    // or two spaces after a longer one; its further lines are indented more.
    constexpr std::size_t textColumn = 22;
    // Two columns deeper than textColumn, so that a continued line is not mistaken for the start
    // of another text.
    const std::string furtherLines(24, ' ');
    std::string lines;
    for (const Option& option : options) {
        if (option.help.empty()) continue;
        std::string line = "  " + label(option);
        // "  -m, --main" is 12 characters long and gets 10 blanks, so its text starts at column
        // 22. "  -o, --output-dir=DIR" is 22 long; 22 + 2 exceeds 22, so it gets two blanks and
        // its text starts at 24. The test also keeps the unsigned subtraction from wrapping around
        // for a longer label.
        line.append(line.size() + 2 > textColumn ? 2 : textColumn - line.size(), ' ');
        // An entry without Windows lines falls back to the common ones there; on other systems the
        // Windows lines are ignored even where they exist.
        const bool ownWindowsLines = system == CommandLine::System::Windows && !option.windowsHelp.empty();
        std::string_view text = ownWindowsLines ? option.windowsHelp : option.help;
        // Each round writes the text up to the next newline. The label goes out with the first
        // line, after which line holds just the indent. A text without a newline skips the loop
        // and is written below it.
        for (std::size_t end = text.find('\n'); end != std::string_view::npos; end = text.find('\n')) {
            lines += line + std::string(text.substr(0, end)) + "\n";
            line = furtherLines;
            // The newline is removed along with the text before it; left in place, it would be
            // found again at position 0 and the loop would not end.
            text.remove_prefix(end + 1);
        }
        // Writes what follows the last newline, so a help text must not end with one, or an
        // indented blank line would appear.
        lines += line + std::string(text) + "\n";
    }
    return lines;
}
