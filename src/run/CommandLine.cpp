/*
 * Turns the program's arguments into a Request and carries it out, giving back the exit status.
 * Parsing touches no descriptor and reports a bad command line as a request of its own, so every
 * message is written during execution. A conversion request hands its files, in the order given,
 * to one BatchConversion, and a file that fails does not stop the ones after it. Results and
 * complaints go through two small printers over the stream descriptors, and a failed result line
 * is remembered until the exit status is chosen.
 */
#include "run/CommandLine.h"

#include <unistd.h>

#include <array>
#include <cerrno>

#include "run/BatchConversion.h"
#include "run/FailureWords.h"

namespace {

enum class LongOption { Main, Subprogram, Help, Version };

struct LongOptionName {
    std::string_view name;
    LongOption option;
};

// The order here is the order in which an ambiguity message lists the names. The names start with
// different letters, so one letter is enough: "--s" selects subprogram.
constexpr std::array<LongOptionName, 4> longOptions = {{
    {"main", LongOption::Main},
    {"subprogram", LongOption::Subprogram},
    {"help", LongOption::Help},
    {"version", LongOption::Version},
}};

// Writes the whole text even when the descriptor takes it in pieces, dropping from the front what
// was accepted. On false, `failure` holds the errno; on success it is left as it was, and an empty
// text succeeds without a write.
bool writeAll(int descriptor, std::string_view text, int& failure) {
    while (!text.empty()) {
        const ssize_t put = ::write(descriptor, text.data(), text.size());
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            // A write that returns zero sets no errno, so it is reported as a full device; trying
            // again could loop for ever.
            failure = put < 0 ? errno : ENOSPC;
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(put));
    }
    return true;
}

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

}  // namespace

CommandLine::Request CommandLine::parse(const std::vector<std::string>& arguments) {
    bool wantsMain = false;
    bool wantsSubprogram = false;
    bool optionsEnded = false;
    Request request;
    for (const std::string& argument : arguments) {
        // The lone "-" has to be caught here: further down it would pass as a group of short
        // options with no letters and vanish. An empty argument also counts as a file name.
        if (optionsEnded || argument == "-" || !argument.starts_with('-')) {
            request.files.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        if (argument.starts_with("--")) {
            // A long option may be shortened as long as it stays unambiguous.
            const std::string_view written = std::string_view(argument).substr(2);
            // Without a '=' the find gives npos and the name is all of the text. For "--main=1"
            // the name is "main".
            const std::string_view name = written.substr(0, written.find('='));
            const LongOptionName* chosen = nullptr;
            std::string possibilities;
            int matches = 0;
            for (const LongOptionName& candidate : longOptions) {
                if (!candidate.name.starts_with(name)) continue;
                // An exact name wins over longer names that begin with it, whatever was matched
                // before, so adding a table entry cannot make a full name ambiguous.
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
            // With the present table only an empty name gets here: "--=x" matches all four
            // entries.
            if (matches > 1) {
                return refused("option '--" + std::string(name) + "' is ambiguous; possibilities:" + possibilities);
            }
            // Any '=' makes the name shorter than what was written, so "--help=" is refused too,
            // though its value is empty: 4 is less than 5.
            if (name.size() < written.size()) {
                return refused("option '--" + std::string(chosen->name) + "' doesn't allow an argument");
            }
            switch (chosen->option) {
                case LongOption::Main: wantsMain = true; break;
                case LongOption::Subprogram: wantsSubprogram = true; break;
                // Returning at once drops the files and modes gathered so far, so help and version
                // need neither a mode nor a file.
                case LongOption::Help: return acting(Action::ShowHelp);
                case LongOption::Version: return acting(Action::ShowVersion);
            }
            continue;
        }
        // Short options, one or several behind a single dash.
        for (const char letter : std::string_view(argument).substr(1)) {
            if (letter == 'm') {
                wantsMain = true;
            } else if (letter == 's') {
                wantsSubprogram = true;
            } else {
                return refused(std::string("invalid option -- '") + letter + "'");
            }
        }
    }
    // Checked only after all arguments are read, since the two may stand apart or together, as in
    // "-ms". Repeating the same option is harmless.
    if (wantsMain && wantsSubprogram) return refused("--main and --subprogram cannot be used together");
    if (!wantsMain && !wantsSubprogram) return refused("one of --main and --subprogram is required");
    if (request.files.empty()) return refused("missing file operand");
    request.subprogramMode.assign(1, wantsSubprogram ? 'Y' : 'N');
    return request;
}

// The usage lines and the exit status list are plain text: a change to `programName`, the option
// table or the status constants has to be made here as well.
std::string CommandLine::helpText() {
    return "Usage: cc300to850 --main FILE...\n"
           "  or:  cc300to850 --subprogram FILE...\n"
           "  or:  cc300to850\n"
           "Convert Bosch CC-300 lathe part programs (ISO files) into Siemens 850 part\n"
           "programs.\n"
           "\n"
           "With no arguments, start the interactive converter: it asks for the input\n"
           "file and the kind of program on an 80x25 text screen. With FILEs, convert\n"
           "each FILE without the dialogue into the file named by the text before the\n"
           "first full stop of FILE followed by \".sim\", and print \"FILE -> OUTPUT\".\n"
           "With FILE -, read standard input and write the converted program to standard\n"
           "output.\n"
           "\n"
           "  -m, --main          the output is a main program (% MPF, ends with M30)\n"
           "  -s, --subprogram    the output is a subprogram (% SPF, ends with M17)\n"
           "      --help          display this help and exit\n"
           "      --version       output version information and exit\n"
           "\n"
           "Exactly one of --main and --subprogram is required.\n"
           "\n"
           "Exit status:\n"
           " 0  if every FILE was converted,\n"
           " 1  if any FILE could not be converted,\n"
           " 2  if the command line is wrong.\n"
           "\n"
           "See cc300to850(1) for the conversion rules and the keys of the interactive\n"
           "converter.\n";
}

std::string CommandLine::versionText() {
    // CC300_VERSION must be a macro that expands to a string literal, because it is joined to its
    // neighbours at compile time.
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
        case Action::Convert: return convertAll(request);
    }
    // Help or version text that could not be written still counts as a failure.
    return outputFailed_ ? someFailed : allConverted;
}

int CommandLine::convertAll(const Request& request) {
    // One object serves all files because it remembers the outputs already written: with "a.nc
    // a.txt" both names lead to "a.sim", and the second is refused instead of replacing the first.
    BatchConversion conversion(request.subprogramMode);
    bool anyFailed = false;
    for (const std::string& file : request.files) {
        const bool isStream = file == "-";
        const BatchConversion::Outcome outcome =
            isStream ? conversion.convertStream(streams_.input, streams_.output) : conversion.convertFile(file);
        if (!outcome.converted) {
            anyFailed = true;
            complain(std::string(programName) + ": " + (isStream ? "standard input" : file) + ": " + outcome.failure +
                     "\n");
        } else if (!isStream) {
            // No result line for a stream, as it would land in the converted program on the same
            // descriptor.
            print(file + " -> " + outcome.outputName + "\n");
        }
    }
    return anyFailed || outputFailed_ ? someFailed : allConverted;
}

void CommandLine::print(std::string_view text) {
    // After one failure later result lines are dropped, but the remaining files are still
    // converted.
    if (outputFailed_) return;
    int failure = 0;
    if (!writeAll(streams_.output, text, failure)) {
        outputFailed_ = true;
        complain(std::string(programName) + ": write error: " + FailureWords::forErrno(failure) + "\n");
    }
}

void CommandLine::complain(std::string_view text) {
    int ignored = 0;
    // Nothing is left to tell a failure of standard error to.
    writeAll(streams_.error, text, ignored);
}

int runCommandLine(int argc, char** argv) {
    return runCommandLine(argc, argv, StandardStreams{});
}

int runCommandLine(int argc, char** argv, StandardStreams streams) {
    // With an argc of 0 there is no program name to skip, and starting at argv + 1 would put the
    // start of the range behind its end.
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    CommandLine commandLine(streams);
    return commandLine.execute(CommandLine::parse(arguments));
}
