#include "frontends/cli/CommandLine.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <optional>
#include <thread>

#include "checks/ProgramNumbers.h"
#include "core/RunError.h"
#include "engine/BatchConversion.h"
#include "io/PathName.h"
#include "output/FilePlaces.h"
#include "report/SarifLog.h"
#include "report/ShownName.h"
#include "report/WarningLines.h"
#include "schedule/BatchRun.h"

namespace {

// More files at once would only share the same cores and open files.
constexpr std::size_t maximumJobs = 128;

enum class Option {
    Main,
    Subprogram,
    Help,
    Version,
    Diff,
    Unified,
    Colour,
    DryRun,
    OutputDirectory,
    Verbose,
    Recursive,
    DereferenceRecursive,
    Include,
    Jobs,
    Progress,
    NoProgress,
    Check,
    WarningsFormat,
    NoWarnings,
};
enum class Argument { None, Required, Optional };

struct LongOptionName {
    std::string_view name;
    Option option;
    Argument argument;
};

constexpr std::array<LongOptionName, 18> longOptions = {{
    {"main", Option::Main, Argument::None},
    {"subprogram", Option::Subprogram, Argument::None},
    {"help", Option::Help, Argument::None},
    {"version", Option::Version, Argument::None},
    {"diff", Option::Diff, Argument::None},
    {"unified", Option::Unified, Argument::Optional},
    {"color", Option::Colour, Argument::Optional},
    {"dry-run", Option::DryRun, Argument::None},
    {"output-dir", Option::OutputDirectory, Argument::Required},
    {"verbose", Option::Verbose, Argument::None},
    {"recursive", Option::Recursive, Argument::None},
    {"dereference-recursive", Option::DereferenceRecursive, Argument::None},
    {"include", Option::Include, Argument::Required},
    {"jobs", Option::Jobs, Argument::Required},
    {"progress", Option::Progress, Argument::None},
    {"no-progress", Option::NoProgress, Argument::None},
    {"check", Option::Check, Argument::None},
    {"warnings-format", Option::WarningsFormat, Argument::Required},
}};

struct ShortOptionName {
    char letter;
    Option option;
    Argument argument;
};

constexpr std::array<ShortOptionName, 10> shortOptions = {{
    {'m', Option::Main, Argument::None},
    {'s', Option::Subprogram, Argument::None},
    {'n', Option::DryRun, Argument::None},
    {'v', Option::Verbose, Argument::None},
    {'U', Option::Unified, Argument::Required},
    {'o', Option::OutputDirectory, Argument::Required},
    {'r', Option::Recursive, Argument::None},
    {'R', Option::DereferenceRecursive, Argument::None},
    {'j', Option::Jobs, Argument::Required},
    {'w', Option::NoWarnings, Argument::None},
}};

struct ColourName {
    std::string_view name;
    CommandLine::Colour colour;
};

constexpr std::array<ColourName, 3> colourNames = {{
    {"never", CommandLine::Colour::Never},
    {"always", CommandLine::Colour::Always},
    {"auto", CommandLine::Colour::Auto},
}};

CommandLine::Request refused(std::string problem) {
    CommandLine::Request request;
    request.action = CommandLine::Action::RefuseUsage;
    request.problem = std::move(problem);
    return request;
}

CommandLine::Request acting(CommandLine::Action action) {
    CommandLine::Request request;
    request.action = action;
    return request;
}

// The options seen so far; `apply` takes one option with its argument
// (empty when it has none) and says what is wrong with it, if anything.
struct ParsedOptions {
    bool wantsMain = false;
    bool wantsSubprogram = false;
    std::optional<CommandLine::Action> acting;
    CommandLine::Request request;

    std::string apply(Option option, std::optional<std::string_view> argument, std::string_view shownName) {
        switch (option) {
            case Option::Main: wantsMain = true; break;
            case Option::Subprogram: wantsSubprogram = true; break;
            case Option::Help: acting = CommandLine::Action::ShowHelp; break;
            case Option::Version: acting = CommandLine::Action::ShowVersion; break;
            case Option::Diff: request.diff = true; break;
            case Option::DryRun: request.dryRun = true; break;
            case Option::Verbose: request.verbose = true; break;
            case Option::OutputDirectory: request.outputDirectory = std::string(argument.value_or("")); break;
            case Option::Recursive: request.recursive = true; break;
            case Option::DereferenceRecursive:
                request.recursive = true;
                request.followLinks = true;
                break;
            case Option::Include: request.includes.emplace_back(argument.value_or("")); break;
            case Option::Progress: request.progress = true; break;
            case Option::NoProgress: request.progress = false; break;
            case Option::Jobs: {
                std::size_t jobs = 0;
                const std::string_view text = argument.value_or("");
                const char* end = text.data() + text.size();
                const auto [stop, error] = std::from_chars(text.data(), end, jobs);
                if (text.empty() || error != std::errc() || stop != end || jobs == 0) {
                    return "invalid number of jobs '" + std::string(text) + "'";
                }
                request.jobs = jobs;
                break;
            }
            case Option::Check: request.check = true; break;
            case Option::NoWarnings: request.warnings.silenced = true; break;
            case Option::WarningsFormat: {
                const std::string_view format = argument.value_or("");
                if (format != "text" && format != "json") {
                    return "invalid argument '" + std::string(format) + "' for '" + std::string(shownName) +
                           "'; valid arguments are 'text' and 'json'";
                }
                request.sarif = format == "json";
                break;
            }
            case Option::Unified: {
                if (!argument) break;  // --unified alone keeps the usual context
                std::size_t lines = 0;
                const char* end = argument->data() + argument->size();
                const auto [stop, error] = std::from_chars(argument->data(), end, lines);
                if (argument->empty() || error != std::errc() || stop != end) {
                    return "invalid context length '" + std::string(*argument) + "'";
                }
                request.context = lines;
                break;
            }
            case Option::Colour: {
                if (!argument) {
                    request.colour = CommandLine::Colour::Auto;
                    break;
                }
                const auto named =
                    std::find_if(colourNames.begin(), colourNames.end(),
                                 [&](const ColourName& candidate) { return candidate.name == *argument; });
                if (named == colourNames.end()) {
                    return "invalid argument '" + std::string(*argument) + "' for '" + std::string(shownName) +
                           "'; valid arguments are 'never', 'always' and 'auto'";
                }
                request.colour = named->colour;
                break;
            }
        }
        return {};
    }

    // -WNAME, -Wno-NAME, -Werror and -Wno-error, as one word.
    std::string applyWarning(std::string_view argument) {
        std::string_view name = argument.substr(2);
        const bool on = !name.starts_with("no-");
        if (!on) name.remove_prefix(3);
        if (name == "error") {
            request.warnings.asErrors = on;
            return {};
        }
        const std::optional<Warning> warning = Warnings::named(name);
        if (!warning) return "unknown warning option '" + std::string(argument) + "'";
        request.warnings.turn(*warning, on);
        return {};
    }
};

}  // namespace

CommandLine::Request CommandLine::parse(const std::vector<std::string>& arguments) {
    ParsedOptions parsed;
    Request& request = parsed.request;
    bool optionsEnded = false;
    for (std::size_t index = 0; index < arguments.size(); ++index) {
        const std::string& argument = arguments[index];
        if (optionsEnded || argument == "-" || !argument.starts_with('-')) {
            request.files.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        std::string problem;
        if (argument.starts_with("-W")) {
            problem = parsed.applyWarning(argument);
        } else if (argument.starts_with("--")) {
            // A long option may be shortened as long as it stays unambiguous.
            const std::string_view written = std::string_view(argument).substr(2);
            const std::size_t equals = written.find('=');
            const std::string_view name = written.substr(0, equals);
            const LongOptionName* chosen = nullptr;
            std::string possibilities;
            int matches = 0;
            for (const LongOptionName& candidate : longOptions) {
                if (!candidate.name.starts_with(name)) continue;
                if (candidate.name == name) {
                    chosen = &candidate;
                    matches = 1;
                    break;
                }
                chosen = &candidate;
                ++matches;
                possibilities += " '--" + std::string(candidate.name) + "'";
            }
            if (matches == 0) return refused("unrecognized option '" + argument + "'");
            if (matches > 1) {
                return refused("option '--" + std::string(name) + "' is ambiguous; possibilities:" + possibilities);
            }
            const std::string shownName = "--" + std::string(chosen->name);
            std::optional<std::string_view> value;
            if (equals != std::string_view::npos) {
                if (chosen->argument == Argument::None) {
                    return refused("option '" + shownName + "' doesn't allow an argument");
                }
                value = written.substr(equals + 1);
            } else if (chosen->argument == Argument::Required) {
                if (index + 1 == arguments.size()) return refused("option '" + shownName + "' requires an argument");
                value = arguments[++index];
            }
            problem = parsed.apply(chosen->option, value, shownName);
        } else {
            // Short options, one or several behind a single dash; one that
            // takes an argument takes the rest of the word or the next one.
            const std::string_view letters = std::string_view(argument).substr(1);
            for (std::size_t at = 0; at < letters.size() && problem.empty(); ++at) {
                const char letter = letters[at];
                const auto known = std::find_if(shortOptions.begin(), shortOptions.end(),
                                                [&](const ShortOptionName& option) { return option.letter == letter; });
                if (known == shortOptions.end()) return refused(std::string("invalid option -- '") + letter + "'");
                std::optional<std::string_view> value;
                if (known->argument == Argument::Required) {
                    if (at + 1 < letters.size()) {
                        value = letters.substr(at + 1);
                    } else if (index + 1 < arguments.size()) {
                        value = arguments[++index];
                    } else {
                        return refused(std::string("option requires an argument -- '") + letter + "'");
                    }
                    at = letters.size();
                }
                problem = parsed.apply(known->option, value, std::string("-") + letter);
            }
        }
        if (!problem.empty()) return refused(std::move(problem));
        if (parsed.acting) return acting(*parsed.acting);
    }
    if (parsed.wantsMain && parsed.wantsSubprogram) {
        return refused("--main and --subprogram cannot be used together");
    }
    if (!parsed.wantsMain && !parsed.wantsSubprogram) return refused("one of --main and --subprogram is required");
    if (request.files.empty()) return refused("missing file operand");
    const bool usesStandardInput = std::find(request.files.begin(), request.files.end(), "-") != request.files.end();
    if (usesStandardInput && request.files.size() > 1) return refused("'-' cannot be used with other files");
    if (usesStandardInput && request.diff) {
        return refused("--diff cannot be used with -, whose converted program is standard output");
    }
    if (usesStandardInput && request.outputDirectory) {
        return refused("--output-dir cannot be used with -, whose converted program is standard output");
    }
    if (request.sarif && request.diff) {
        return refused("--warnings-format=json cannot be used with --diff: both write standard output");
    }
    if (usesStandardInput && request.sarif && !request.check) {
        return refused(
            "--warnings-format=json cannot be used with - but with --check: the converted program is "
            "standard output");
    }
    request.kind = parsed.wantsSubprogram ? ProgramKind::Subprogram : ProgramKind::Main;
    return request;
}

std::string CommandLine::helpText() {
    return "Usage: cc300to850 --main [OPTION]... FILE...\n"
           "  or:  cc300to850 --subprogram [OPTION]... FILE...\n"
           "  or:  cc300to850\n"
           "Convert Bosch CC-300 lathe part programs (ISO files) into Siemens 850 part\n"
           "programs.\n"
           "\n"
           "With no arguments, start the interactive converter: it asks for the input\n"
           "file and the kind of program on an 80x25 text screen. With FILEs, convert\n"
           "each FILE without the dialogue into the file named by the text before the\n"
           "first full stop of FILE's last component followed by \".sim\", in FILE's\n"
           "directory, and print \"FILE -> OUTPUT\".\n"
           "An output file is replaced only when its FILE converted whole. With FILE -,\n"
           "which stands alone, read standard input and write the converted program to\n"
           "standard output.\n"
           "\n"
           "  -m, --main          the output is a main program (% MPF, ends with M30)\n"
           "  -s, --subprogram    the output is a subprogram (% SPF, ends with M17)\n"
           "      --diff          show what the conversion changed in each FILE, as a\n"
           "                        unified diff on standard output\n"
           "  -U, --unified=NUM   show NUM (default 3) lines of context in the diff\n"
           "      --color[=WHEN]  colour the diff: WHEN is 'auto' (the default: only on\n"
           "                        a terminal whose TERM is set and not 'dumb', and not\n"
           "                        when NO_COLOR is set), 'always' or 'never'\n"
           "  -n, --dry-run       convert and report, but create, change or remove no\n"
           "                        file\n"
           "  -o, --output-dir=DIR  write each output into the existing directory DIR,\n"
           "                        named by the same rule from FILE's last component\n"
           "  -v, --verbose       after each \"FILE -> OUTPUT\", count the blocks read,\n"
           "                        copied, rewritten by each rule and dropped, and the\n"
           "                        lines written\n"
           "  -r, --recursive     for a directory FILE, convert the programs in the\n"
           "                        directories below it too\n"
           "  -R, --dereference-recursive  the same, following symbolic links to\n"
           "                        directories\n"
           "      --include=GLOB  the names in a directory that are programs; may be\n"
           "                        given more than once (default: *.iso in any letter\n"
           "                        case)\n"
           "  -j, --jobs=N        convert N files at once (default: one per online\n"
           "                        processor)\n"
           "      --progress      show a progress line on standard error even when it\n"
           "                        is not a terminal; --no-progress: never show it\n"
           "      --check         convert nothing and write no file: print the warnings\n"
           "                        and the errors a conversion of each FILE would meet\n"
           "  -w                  print no warnings\n"
           "  -WNAME, -Wno-NAME   turn the warning NAME on or off (all are on)\n"
           "  -Werror             a FILE with a warning is not converted\n"
           "      --warnings-format=FORMAT  'text' (the default): warnings on standard\n"
           "                        error as FILE:LINE:COLUMN: warning: TEXT [-WNAME];\n"
           "                        'json': a SARIF 2.1.0 log on standard output\n"
           "      --help          display this help and exit\n"
           "      --version       output version information and exit\n"
           "\n"
           "Exactly one of --main and --subprogram is required. --diff and --output-dir\n"
           "cannot be used with FILE -.\n"
           "\n"
           "A directory FILE stands for the programs inside it, in name order; its\n"
           "outputs go beside them, or with --output-dir below DIR as 'cp -r' would\n"
           "place the directory. Reports come in the order of the files, whatever -j.\n"
           "\n"
           "The diff compares the input's lines with the output's lines, line ends left\n"
           "out: patch applied to a copy of FILE whose lines end with LF gives the output\n"
           "with its lines ending in LF.\n"
           "\n"
           "Exit status:\n"
           " 0  if every FILE was converted (with --check: if nothing was found),\n"
           " 1  if any FILE could not be converted (with --check: had a warning or an\n"
           "    error),\n"
           " 2  if the command line is wrong.\n"
           "\n"
           "See cc300to850(1) for the conversion rules and the keys of the interactive\n"
           "converter.\n";
}

std::string CommandLine::versionText() {
    return "cc300to850 " CC300_VERSION
           "\n"
           "Converts Bosch CC-300 lathe part programs into Siemens 850 part programs.\n";
}

int CommandLine::execute(const Request& request) {
    switch (request.action) {
        case Action::ShowHelp: print(helpText()); break;
        case Action::ShowVersion: print(versionText()); break;
        case Action::RefuseUsage:
            complain(std::string(programName) + ": " + request.problem + "\n" + "Try '" + std::string(programName) +
                     " --help' for more information.\n");
            return usageError;
        case Action::Convert: {
            const int status = convertAll(request);
            if (readerLeft_) readerGone_();
            return status;
        }
    }
    if (readerLeft_) readerGone_();
    return outputFailed_ ? someFailed : allConverted;
}

// One file of the call: its output, and why it is refused, if it is.
struct CommandLine::Planned {
    std::string input;
    std::string output;
    std::string refusal;
    std::string warning;
};

std::string CommandLine::outputNameFor(const std::string& input, const std::optional<std::string>& directory) {
    return directory ? PathName::outputNameIn(*directory, input) : PathName::outputName(input);
}

bool CommandLine::coloursDiff(Colour choice, bool outputIsTerminal, const char* noColour, const char* terminalType) {
    switch (choice) {
        case Colour::Always: return true;
        case Colour::Never: return false;
        case Colour::Auto: break;
    }
        // NO_COLOR counts when it is set to anything but an empty text. A
        // terminal of no known type, or a dumb one, is taken to show no colour;
        // but a Windows console names no type, and says itself whether it shows
        // colour.
#ifdef _WIN32
    constexpr bool typeNeeded = false;
#else
    constexpr bool typeNeeded = true;
#endif
    const bool typeKnown = terminalType != nullptr && *terminalType != '\0';
    const bool dumb = typeKnown ? std::string_view(terminalType) == "dumb" : typeNeeded;
    return outputIsTerminal && !dumb && (noColour == nullptr || *noColour == '\0');
}

BatchConversion::Review CommandLine::reviewFor(const Request& request) {
    BatchConversion::Review review;
    review.dryRun = request.dryRun || request.check;
    review.counts = request.verbose;
    if (!request.warnings.silenced) review.warnings = request.warnings;
    if (request.diff) {
        const bool terminal = streams_.isTerminal(StandardStreams::Stream::Output);
        const char* terminalType = std::getenv("TERM");
#ifdef _WIN32
        // A Windows console names no terminal type: whether it shows colours
        // is the file system's to say, and it has said so.
        if (terminalType == nullptr) terminalType = "windows-console";
#endif
        review.diff = ProgramDiff::Style{request.context,
                                         coloursDiff(request.colour, terminal, std::getenv("NO_COLOR"), terminalType)};
        review.emitDiff = [this](std::string_view text) { print(text); };
    }
    return review;
}

std::vector<CommandLine::Planned> CommandLine::plan(const std::vector<ProgramTree::Item>& items) {
    // A directory that could not be read or was not entered again stands
    // in the row for its report, with no input of its own.
    auto isProgram = [](const ProgramTree::Item& item) { return item.failure.empty() && item.warning.empty(); };
    FilePlaces inputPlaces(files_);
    std::vector<FilePlaces::Place> inputPlace(items.size());
    for (std::size_t number = 0; number < items.size(); ++number) {
        if (!isProgram(items[number])) continue;
        inputPlace[number] = inputPlaces.placeOf(items[number].input);
        inputPlaces.add(inputPlace[number], number);
    }
    // A standard stream that is a regular file would be overwritten by an
    // output of the same file, and one that is an input would be read with
    // the report lines written into it.
    std::vector<FileSystem::Identity> streams;
    for (const auto stream : {StandardStreams::Stream::Output, StandardStreams::Stream::Error}) {
        const std::optional<FileSystem::Status> found = files_.status(streams_.standardHandle(stream));
        if (found && found->kind == FileSystem::Kind::Regular) streams.push_back(found->identity);
    }
    auto isStream = [&](const std::optional<FileSystem::Identity>& file) {
        return file && std::find(streams.begin(), streams.end(), *file) != streams.end();
    };

    std::vector<Planned> planned;
    FilePlaces outputPlaces(files_);
    for (std::size_t number = 0; number < items.size(); ++number) {
        const ProgramTree::Item& item = items[number];
        const std::string& input = item.input;
        if (!isProgram(item)) {
            planned.push_back({input, {}, item.failure, item.warning});
            continue;
        }
        Planned file{input, outputNameFor(input, item.outputDirectory), {}, {}};
        const FilePlaces::Place output = outputPlaces.placeOf(file.output);
        const std::string shown = ShownName::of(file.output);
        const std::optional<std::size_t> overwrittenInput = inputPlaces.find(output);
        const std::optional<std::size_t> earlierOutput = outputPlaces.find(output);
        if (isStream(inputPlace[number].file)) {
            file.refusal = "the input is the standard output or standard error";
        } else if (overwrittenInput) {
            file.refusal = "the output " + shown + " would overwrite the input" +
                           (*overwrittenInput == number ? "" : " " + ShownName::of(items[*overwrittenInput].input));
        } else if (earlierOutput) {
            file.refusal =
                "the output " + shown + " would overwrite the output of " + ShownName::of(items[*earlierOutput].input);
        } else if (isStream(output.file)) {
            file.refusal = "the output " + shown + " is the standard output or standard error";
        }
        outputPlaces.add(output, number);
        planned.push_back(std::move(file));
    }
    return planned;
}

int CommandLine::convertAll(const Request& request) {
    if (!request.convertsFiles()) return convertStandardInput(request);
    if (request.outputDirectory) {
        // Nothing is converted into a directory that is not there.
        const std::string& name = *request.outputDirectory;
        const std::optional<FileSystem::Status> directory = files_.status(name);
        if (!directory || directory->kind != FileSystem::Kind::Directory) {
            // "a.iso/" is no directory either: a file stands there.
            const std::size_t end = name.find_last_not_of('/');
            const bool fileThere = directory || (end != std::string::npos && end + 1 < name.size() &&
                                                 files_.status(name.substr(0, end + 1)));
            complain(std::string(programName) + ": output directory " + ShownName::of(name) + ": " +
                     (fileThere ? "not a directory" : "no such directory") + "\n");
            return someFailed;
        }
    }
    ProgramTree::Options tree;
    tree.recursive = request.recursive;
    tree.followLinks = request.followLinks;
    for (const std::string& pattern : request.includes) tree.include.emplace_back(pattern);
    tree.outputDirectory = request.outputDirectory;
    const ProgramTree::Expansion expansion = ProgramTree::expand(files_, request.files, tree);

    std::vector<BatchRun::File> files;
    for (Planned& file : plan(expansion.items)) {
        files.push_back(
            {std::move(file.input), std::move(file.output), std::move(file.refusal), std::move(file.warning)});
    }
    // The headers of all the call's files are checked against each other.
    ProgramNumbers programNumbers;
    SarifLog sarif;
    BatchRun::Settings settings;
    settings.kind = request.kind;
    settings.review = reviewFor(request);
    settings.review.emitDiff = nullptr;
    settings.review.programNumbers = &programNumbers;
    settings.check = request.check;
    settings.jobs = std::min(request.jobs.value_or(std::max(std::thread::hardware_concurrency(), 1U)), maximumJobs);
    settings.progress = request.progress.value_or(streams_.isTerminal(StandardStreams::Stream::Error));
    // A reader of standard output that has gone stops the workers too.
    BatchRun::Channels channels;
    channels.print = [this](std::string_view text) { print(text); };
    channels.report = [this, &request](std::string_view text) { report(request, text); };
    channels.complain = [this](std::string_view text) { complain(text); };
    channels.warn = [this, &request, &sarif](const BatchRun::File& file, const std::vector<ProgramWarning>& warnings) {
        reportWarnings(request, file.input, ShownName::of(file.input), warnings, sarif);
    };
    BatchRun run(files_, stops_, settings, std::move(channels));
    const BatchRun::Totals totals = run.run(std::move(files), expansion.folders);
    if (breaks_.isSet()) return breaks_.exitStatus();
    if (request.sarif) print(sarif.text());
    // A check has something to report when a file has a warning.
    const bool checkFound = request.check && totals.warned > 0;
    return totals.failed > 0 || checkFound || outputFailed_ ? someFailed : allConverted;
}

void CommandLine::reportWarnings(const Request& request, const std::string& input, const std::string& shownInput,
                                 const std::vector<ProgramWarning>& warnings, SarifLog& sarif) {
    if (warnings.empty()) return;
    if (request.sarif) {
        sarif.add(input, warnings, request.warnings.asErrors);
    } else {
        complain(WarningLines::of(shownInput, warnings, request.warnings.asErrors));
    }
}

void CommandLine::report(const Request& request, std::string_view text) {
    // With the SARIF log on standard output, the report lines go beside it.
    if (request.sarif) {
        complain(text);
    } else {
        print(text);
    }
}

int CommandLine::convertStandardInput(const Request& request) {
    const int input = streams_.standardHandle(StandardStreams::Stream::Input);
    const int output = streams_.standardHandle(StandardStreams::Stream::Output);
    std::string failure;
    bool warned = false;
    if (input < 0) {
        failure = "bad file descriptor";
    } else if (output < 0) {
        failure = "cannot write standard output: bad file descriptor";
    } else {
        BatchConversion conversion(files_, request.kind, breaks_, reviewFor(request));
        const BatchConversion::Outcome outcome = conversion.convertStream(input, output);
        failure = outcome.words;
        warned = !outcome.warnings.empty();
        if (request.sarif) {
            SarifLog sarif;
            sarif.add("-", outcome.warnings, request.warnings.asErrors);
            print(sarif.text());
        } else if (warned) {
            complain(WarningLines::of("<stdin>", outcome.warnings, request.warnings.asErrors));
        }
        // Standard output holds the program: the summary goes beside it.
        if (failure.empty() && outcome.counts) complain("standard input: " + outcome.counts->summary() + "\n");
    }
    if (failure.empty()) return request.check && warned ? someFailed : allConverted;
    complain(std::string(programName) + ": standard input: " + failure + "\n");
    return someFailed;
}

void CommandLine::print(std::string_view text) {
    if (outputFailed_) return;
    const FileSystem::FileError failure = streams_.writeStream(StandardStreams::Stream::Output, text);
    if (failure.number != 0) {
        outputFailed_ = true;
        // The words both platforms give a pipe whose reader has gone.
        if (readerGone_ && failure.words == "broken pipe") {
            readerLeft_ = true;
            return;
        }
        complain(std::string(programName) + ": write error: " + std::string(failure.words) + "\n");
    }
}

void CommandLine::complain(std::string_view text) {
    // Nothing is left to tell a failure of standard error to.
    streams_.writeStream(StandardStreams::Stream::Error, text);
}
