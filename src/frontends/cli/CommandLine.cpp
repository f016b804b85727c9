/*
 * Turns the arguments of a call into a Request and carries it out. parse settles which options go
 * together and gives back a request to convert, to show a text or to refuse the call. execute then
 * takes one of three ways, files through BatchRun, standard input through BatchConversion or a
 * serial line through SerialTransfer, and returns the exit status. What is told goes through
 * print, printBytes and complain, which share utf8_ and the flags of a failed standard output, so
 * execute sets utf8_ before anything is written.
 */
#include "frontends/cli/CommandLine.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <thread>

#include "checks/ProgramNumbers.h"
#include "core/Escaping.h"
#include "core/RunError.h"
#include "engine/BatchConversion.h"
#include "frontends/cli/CommandLineOptions.h"
#include "frontends/cli/GnuOptionReader.h"
#include "frontends/serial/ProfileFile.h"
#include "frontends/serial/SerialTransfer.h"
#include "io/PathName.h"
#include "io/SourceLines.h"
#include "output/FilePlaces.h"
#include "report/SarifLog.h"
#include "report/WarningLines.h"
#include "schedule/BatchRun.h"

// CC300_SOURCE_REVISION, which the build writes.
#include "SourceRevision.h"

namespace {

// More files at once would only share the same cores and open files.
constexpr std::size_t maximumJobs = 128;

// The problem is given without the program's name and without a line end: execute puts both around
// it, adds the hint at --help and returns usageError.
CommandLine::Request refused(std::string problem) {
    CommandLine::Request request;
    request.action = CommandLine::Action::RefuseUsage;
    request.problem = std::move(problem);
    return request;
}

// Everything but the action keeps its default value.
CommandLine::Request acting(CommandLine::Action action) {
    CommandLine::Request request;
    request.action = action;
    return request;
}

// What a call that uses the serial line cannot be.
std::string serialProblem(const CommandLine::Request& request) {
    // The order matters: once this pair is refused, the checks below may take it that one port at
    // most is set.
    if (request.sendPort && request.receivePort) return "--send and --receive cannot be used together";
    if (request.sendPort && request.files.empty()) return "missing file operand";
    if (request.receivePort && !request.files.empty()) return "--receive takes no file operand";
    if (request.receivePort && request.verify) return "--verify goes with --send";
    // With --receive the list of files is empty by now, so "-" can be found here only for --send.
    if (std::find(request.files.begin(), request.files.end(), "-") != request.files.end()) {
        return "'-' cannot be sent: name the files";
    }
    if (request.diff || request.check || request.dryRun || request.sarif || !request.includes.empty() ||
        request.recursive) {
        return "--diff, --check, --dry-run, --warnings-format=json, --include and -r cannot be used with --send or "
               "--receive";
    }
    if (request.sendPort && request.outputDirectory) return "--output-dir goes with --receive";
    // An empty text means that nothing is wrong; parse tests for just that.
    return {};
}

}  // namespace

// The first problem found is the one reported, so the checks run from the general to the
// particular. A request that comes back with files to convert has exactly one kind of program, and
// if it names "-", that is its only file.
CommandLine::Request CommandLine::parse(const std::vector<std::string>& arguments, System system) {
    std::vector<std::string> read = arguments;
    if (system == System::Windows) {
        // Only an argument that is "/?" as a whole, and stands before "--", asks for help. In
        // "--main -- /?" the search stops at "--" and "/?" stays a FILE, a wildcard there. Without
        // "--" the whole row is searched.
        const auto optionsEnd = std::find(read.begin(), read.end(), "--");
        std::replace(read.begin(), optionsEnd, std::string("/?"), std::string("--help"));
    }
    CommandLineOptions::Choices choices;
    std::string problem = GnuOptionReader::read(CommandLineOptions::all(), read, choices);
    if (!problem.empty()) return refused(std::move(problem));
    // This comes before the checks on combinations, so that a call with nothing but --help is
    // answered rather than refused for want of --main or --subprogram.
    if (choices.acting) return acting(*choices.acting);
    Request& request = choices.request;
    if (choices.main && choices.subprogram) {
        return refused("--main and --subprogram cannot be used together");
    }
    // The serial line has its own branch because the kind of program is optional there, while the
    // checks further down insist on one.
    if (request.usesSerialLine()) {
        if (std::string refusal = serialProblem(request); !refusal.empty()) return refused(std::move(refusal));
        // With neither --main nor --subprogram nothing is converted on the way. The kind is then
        // set to Main all the same, but transferOverSerialLine reads it only when convertsOnTheWay
        // is true.
        request.convertsOnTheWay = choices.main || choices.subprogram;
        request.kind = choices.subprogram ? ProgramKind::Subprogram : ProgramKind::Main;
        return request;
    }
    // A call that gets here uses no serial line, so these options would have no effect; they are
    // refused rather than passed over.
    if (request.verify || request.profile || !request.profileFields.empty()) {
        return refused("--verify, --profile and the profile's fields go with --send or --receive");
    }
    if (!choices.main && !choices.subprogram) return refused("one of --main and --subprogram is required");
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
    // Only --check lifts this refusal; --dry-run alone does not.
    if (usesStandardInput && request.sarif && !request.check) {
        return refused(
            "--warnings-format=json cannot be used with - but with --check: the converted program is "
            "standard output");
    }
    // Exactly one of the two choices is set by now, so that looking at one of them settles the
    // kind.
    request.kind = choices.subprogram ? ProgramKind::Subprogram : ProgramKind::Main;
    return request;
}

// The text is put together from a common start, the option lines, a part for the system and a
// common end. The option lines come from CommandLineOptions, which also gives parse its options,
// so that only the prose here has to be kept in step by hand when an option changes its meaning.
std::string CommandLine::helpText(System system) {
    const bool windows = system == System::Windows;
    std::string text =
        "Usage: cc300to850 --main [OPTION]... FILE...\n"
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
        "\n" +
        CommandLineOptions::helpLines(system) +
        "\n"
        "Exactly one of --main and --subprogram is required. --diff and --output-dir\n"
        "cannot be used with FILE -.\n"
        "\n";
    if (windows) {
        text +=
            "A folder FILE stands for the programs inside it, in name order; its outputs\n"
            "go beside them, or with --output-dir into DIR\\NAME, NAME being the folder's\n"
            "own name, with the folders below it alike. Reports come in the order of the\n"
            "files, whatever -j.\n"
            "\n"
            "Wildcards (* and ?) in the last component of a FILE are expanded by the\n"
            "program, as cmd and PowerShell leave them as typed, even when quoted:\n"
            "letter case is ignored, a leading full stop means nothing special, the\n"
            "files come in the order of 'dir', and a pattern that matches nothing is a\n"
            "missing file. --include matches names in the same way.\n"
            "\n"
            "NUL, CON, AUX, PRN, COM1 to COM9 and LPT1 to LPT9, in any letter case and\n"
            "with any extension (nul.iso is NUL), are devices when named on the command\n"
            "line: NUL is an empty program and takes an output as nothing, the others\n"
            "are refused. Files of such names that a folder or a wildcard lists (on a\n"
            "share served by Linux, or from WSL) are converted like any other.\n"
            "\n"
            "Reports, warnings, diffs and this help are shown on a console window in\n"
            "its own characters, whatever its code page; into a pipe or a file they are\n"
            "written in the console's output code page (chcp), or in UTF-8 where there\n"
            "is no console, and a character the code page lacks becomes '?'. The\n"
            "converted program of FILE - keeps its own bytes, and the SARIF log is\n"
            "UTF-8.\n"
            "\n";
    } else {
        text +=
            "A directory FILE stands for the programs inside it, in name order; its\n"
            "outputs go beside them, or with --output-dir below DIR as 'cp -r' would\n"
            "place the directory. Reports come in the order of the files, whatever -j.\n"
            "\n";
    }
    text +=
        "The diff compares the input's lines with the output's lines, line ends left\n"
        "out: patch applied to a copy of FILE whose lines end with LF gives the output\n"
        "with its lines ending in LF.\n"
        "\n"
        "Exit status:\n"
        " 0  if every FILE was converted (with --check: if nothing was found),\n"
        " 1  if any FILE could not be converted (with --check: had a warning or an\n"
        "    error),\n"
        " 2  if the command line is wrong.\n"
        "\n";
    text += windows ? "The manual, cc300to850.txt beside cc300to850.exe, tells the conversion rules\n"
                      "and the keys of the interactive converter.\n"
                    : "See cc300to850(1) for the conversion rules and the keys of the interactive\n"
                      "converter.\n";
    return text;
}

// The pieces are joined by the compiler, not at run time: CC300_VERSION and CC300_SOURCE_REVISION
// both have to be string literals, or this does not compile.
std::string CommandLine::versionText() {
    return "cc300to850 " CC300_VERSION
           "\n"
           "Source revision: " CC300_SOURCE_REVISION
           "\n"
           "Converts Bosch CC-300 lathe part programs into Siemens 850 part programs.\n";
}

// Gives the exit status: usageError for a refused call, someFailed when something could not be
// done or a check found something, allConverted otherwise. A break during the conversion of files,
// or a serial transfer, gives a status of its own.
int CommandLine::execute(const Request& request) {
    utf8_ = request.utf8;
    switch (request.action) {
        case Action::ShowHelp: print(helpText()); break;
        case Action::ShowVersion: print(versionText()); break;
        case Action::RefuseUsage:
            complain(std::string(programName) + ": " + request.problem + "\n" + "Try '" + std::string(programName) +
                     " --help' for more information.\n");
            return usageError;
        case Action::Convert: {
            const int status = request.usesSerialLine() ? transferOverSerialLine(request) : convertAll(request);
            // printBytes only notes that the reader has gone; it is acted on here, once the
            // conversion has come to its end. The flag is set only where readerGone_ holds a
            // function, so the call needs no test of its own.
            if (readerLeft_) readerGone_();
            return status;
        }
    }
    if (readerLeft_) readerGone_();
    // Help or version text that could not be written counts as a failure, so that a script does
    // not take an empty output for success.
    return outputFailed_ ? someFailed : allConverted;
}

// One file of the call: its output, and why it is refused, if it is.
struct CommandLine::Planned {
    // plan fills these fields by position, so their order has to stay as it is or change there
    // too.
    std::string input;
    // Empty for an entry that is no program, such as a directory that could not be read.
    std::string output;
    // Empty when the file may be converted.
    std::string refusal;
    std::string warning;
    std::vector<std::string> unmatched;
};

// Both the directory and its absence come from the item, not from the request, since a file inside
// a directory tree may have to go to a folder further down.
std::string CommandLine::outputNameFor(const std::string& input, const std::optional<std::string>& directory) {
    return directory ? PathName::outputNameIn(*directory, input) : PathName::outputName(input);
}

// Takes the terminal and the environment as arguments, so that the outcome depends on nothing
// else. Always and Never win over all of them: NO_COLOR has a say only with Auto.
bool CommandLine::colours(Colour choice, bool outputIsTerminal, const char* noColour, const char* terminalType) {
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
    // An unknown type counts as dumb where a type is needed. With TERM unset, typeKnown is false
    // and dumb becomes typeNeeded: true, so no colour, outside Windows, and false on Windows,
    // where outputIsTerminal decides.
    const bool dumb = typeKnown ? std::string_view(terminalType) == "dumb" : typeNeeded;
    return outputIsTerminal && !dumb && (noColour == nullptr || *noColour == '\0');
}

// The settings that files and standard input have in common. convertAll adds the program numbers,
// which only make sense across several files.
BatchConversion::Review CommandLine::reviewFor(const Request& request) {
    BatchConversion::Review review;
    // A check is a dry run too: it looks for warnings and leaves no output behind.
    review.dryRun = request.dryRun || request.check;
    review.replaceReadOnly = request.force;
    review.counts = request.verbose;
    review.names = names_;
    // When warnings are silenced the field stays unset, which is how the conversion learns that
    // none are wanted.
    if (!request.warnings.silenced) review.warnings = request.warnings;
    if (request.diff) {
        review.diff = ProgramDiff::Style{request.context, colours(request.colour, StandardStreams::Stream::Output)};
        // The label is put into the stream's own characters here because printBytes, which the
        // batch prints through, converts nothing. The function holds `this`, so the review must
        // not outlive this object.
        review.diffLabelText = [this](std::string_view label) {
            return textFor(StandardStreams::Stream::Output, label);
        };
    }
    return review;
}

bool CommandLine::colours(Colour choice, StandardStreams::Stream stream) {
    const char* terminalType = std::getenv("TERM");
#ifdef _WIN32
    // A Windows console names no terminal type: whether it shows colours
    // is the file system's to say, and it has said so.
    if (terminalType == nullptr) terminalType = "windows-console";
#endif
    // Asked for each stream by itself: with standard output sent to a file and standard error on a
    // terminal, Auto can colour the warnings and leave the diff plain.
    return colours(choice, streams_.isTerminal(stream), std::getenv("NO_COLOR"), terminalType);
}

WarningLines::Style CommandLine::diagnosticsStyle(const Request& request) {
    // The diagnostics follow the general choice of colour unless they were given one of their own.
    return {colours(request.diagnosticsColour.value_or(request.colour), StandardStreams::Stream::Error), request.caret,
            names_};
}

WarningLines::SourceLines CommandLine::sourceLines(const std::vector<std::pair<std::string, std::uint64_t>>& places) {
    // Each file read once, up to the last of its lines pointed at.
    std::map<std::string, std::set<std::uint64_t>> wanted;
    for (const auto& [file, line] : places) wanted[file].insert(line);
    WarningLines::SourceLines sources;
    for (const auto& [file, lines] : wanted) {
        // A line that cannot be had is simply missing from the result, so callers have to look it
        // up and be ready not to find it.
        for (auto& [line, text] : SourceLines::read(files_, file, lines)) {
            sources.emplace(std::make_pair(file, line), std::move(text));
        }
    }
    return sources;
}

// The file is read again for the line the failure points at, so `input` has to be the name as the
// file system knows it, while the message shows the escaped one.
std::string CommandLine::failureLines(const Request& request, const std::string& input, std::uint64_t line,
                                      std::uint64_t column, std::string_view words) {
    const WarningLines::Style style = diagnosticsStyle(request);
    const std::string shown = Escaping::shownName(input, names_);
    if (line == 0 || !style.caret) return WarningLines::error(shown, line, column, words, style);
    const WarningLines::SourceLines sources = sourceLines({{input, line}});
    const auto found = sources.find({input, line});
    // When the source line could not be read, the message goes out without it: a second failure
    // must not hide the first.
    return WarningLines::error(shown, line, column, words, style, found == sources.end() ? nullptr : &found->second);
}

// Gives one entry for each item, in the same order, and writes nothing. A clash becomes the
// refusal of the one file concerned, so that the others are still converted. All clashes are
// looked for before the first conversion, since afterwards an input might already be overwritten.
std::vector<CommandLine::Planned> CommandLine::plan(const std::vector<ProgramTree::Item>& items) {
    // A directory that could not be read or was not entered again stands
    // in the row for its report, with no input of its own.
    auto isProgram = [](const ProgramTree::Item& item) { return item.isProgram(); };
    // All the inputs are entered before any output is looked at, so that an output is also checked
    // against inputs later in the row. With "a.iso" and "a.sim" named together, the output of the
    // first is the second, and "a.iso" is refused.
    FilePlaces inputPlaces(files_);
    std::vector<FilePlaces::Place> inputPlace(items.size());
    for (std::size_t number = 0; number < items.size(); ++number) {
        // The place of such an item stays empty rather than left out, so that inputPlace and items
        // keep the same numbering.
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
        // Terminals, pipes and devices are left out: only a regular file has content that writing
        // to it would spoil.
        if (found && found->kind == FileSystem::Kind::Regular) streams.push_back(found->identity);
    }
    // A file without an identity, such as an output that does not exist yet, is no stream.
    auto isStream = [&](const std::optional<FileSystem::Identity>& file) {
        return file && std::find(streams.begin(), streams.end(), *file) != streams.end();
    };

    std::vector<Planned> planned;
    FilePlaces outputPlaces(files_);
    for (std::size_t number = 0; number < items.size(); ++number) {
        const ProgramTree::Item& item = items[number];
        const std::string& input = item.input;
        if (!isProgram(item)) {
            planned.push_back({input, {}, item.failure, item.warning, item.unmatched});
            continue;
        }
        Planned file{input, outputNameFor(input, item.outputDirectory), {}, {}, {}};
        const FilePlaces::Place output = outputPlaces.placeOf(file.output);
        const std::string shown = Escaping::shownName(file.output, names_);
        // Both searches come before this file's own output is added, or each file would clash with
        // itself.
        const std::optional<std::size_t> overwrittenInput = inputPlaces.find(output);
        const std::optional<std::size_t> earlierOutput = outputPlaces.find(output);
        if (isStream(inputPlace[number].file)) {
            file.refusal = "the input is the standard output or standard error";
        } else if (overwrittenInput) {
            // The other input is named only when it is another one. For "a.sim" the output is
            // "a.sim" itself, overwrittenInput equals number, and the message ends at "the input".
            file.refusal =
                "the output " + shown + " would overwrite the input" +
                (*overwrittenInput == number ? "" : " " + Escaping::shownName(items[*overwrittenInput].input, names_));
        } else if (earlierOutput) {
            // "a.iso" and "a.txt" both lead to "a.sim": the first keeps it and the second is
            // refused here.
            file.refusal = "the output " + shown + " would overwrite the output of " +
                           Escaping::shownName(items[*earlierOutput].input, names_);
        } else if (isStream(output.file)) {
            file.refusal = "the output " + shown + " is the standard output or standard error";
        }
        // The place is taken even when this file was refused, so a later file with the same output
        // is refused as well and the outcome does not hang on why the first one was.
        outputPlaces.add(output, number);
        planned.push_back(std::move(file));
    }
    return planned;
}

// The folder itself counts as inside, since the first comparison is made before any step up. A
// `folder` that is a plain file or is missing can hold nothing, so the answer is no.
bool CommandLine::isInside(const std::string& directory, const std::string& folder) {
    const std::optional<FileSystem::Status> outer = files_.status(folder);
    if (!outer || outer->kind != FileSystem::Kind::Directory) return false;
    // Up from the directory by its parents, by the files they are rather
    // than by how they are spelled, until the root, its own parent.
    std::string current = directory;
    std::optional<FileSystem::Status> here = files_.status(current);
    while (here) {
        if (here->identity == outer->identity) return true;
        // For "src/out" and the folder "src", the first round compares "src/out", the second
        // "src/out/..", which is "src", and the answer is yes. A relative name climbs in the same
        // way beyond the place where the program was started.
        current = PathName::join(current, "..");
        const std::optional<FileSystem::Status> parent = files_.status(current);
        if (parent && parent->identity == here->identity) return false;
        // When the parent cannot be looked up, `here` becomes empty and the loop ends with no.
        here = parent;
    }
    return false;
}

// Checks the output directory, expands the operands into a row of programs, plans their outputs
// and hands the row to BatchRun, whose channels lead back to this object. Whatever the channels
// refer to is declared before the run and lives until it has ended.
int CommandLine::convertAll(const Request& request) {
    if (!request.convertsFiles()) return convertStandardInput(request);
    if (request.outputDirectory) {
        // Nothing is converted into a directory that is not there.
        const std::string& name = *request.outputDirectory;
        const std::optional<FileSystem::Status> directory = files_.status(name);
        if (!directory || directory->kind != FileSystem::Kind::Directory) {
            // "a.iso/" is no directory either: a file stands there.
            const std::size_t end = name.find_last_not_of('/');
            // For "a.iso/" the last character that is no slash is at 4, and 5 is less than the
            // length of 6, so "a.iso" is looked up. For "/" there is no such character, and
            // without a slash at the end the first lookup has already told.
            const bool fileThere = directory || (end != std::string::npos && end + 1 < name.size() &&
                                                 files_.status(name.substr(0, end + 1)));
            complain(std::string(programName) + ": output directory " + Escaping::shownName(name, names_) + ": " +
                     (fileThere ? "not a directory" : "no such directory") + "\n");
            return someFailed;
        }
        // Outputs written into the tree being converted would be converted
        // again by the next run, one level deeper each time.
        for (const std::string& named : request.files) {
            // An operand that is a plain file is passed over here, so "part.iso" may have its
            // output in any directory.
            if (!isInside(name, named)) continue;
            complain(std::string(programName) + ": output directory " + Escaping::shownName(name, names_) +
                     ": cannot convert a directory, " + Escaping::shownName(named, names_) + ", into itself\n");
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
    // The texts are moved out of the plan, which is a temporary used for nothing else. The items
    // themselves stay whole, as expansion.folders is still needed for the run.
    for (Planned& file : plan(expansion.items)) {
        files.push_back({std::move(file.input), std::move(file.output), std::move(file.refusal),
                         std::move(file.warning), std::move(file.unmatched)});
    }
    // The headers of all the call's files are checked against each other.
    ProgramNumbers programNumbers;
    SarifLog sarif(files_.workingFolder());
    BatchRun::Settings settings;
    settings.kind = request.kind;
    settings.review = reviewFor(request);
    settings.review.programNumbers = &programNumbers;
    settings.check = request.check;
    // hardware_concurrency may give 0 when the number is not known, so at least 1 is taken. On 8
    // cores without -j this gives 8; -j 500 gives 128.
    settings.jobs = std::min(request.jobs.value_or(std::max(std::thread::hardware_concurrency(), 1U)), maximumJobs);
    // Without a choice by the user, progress is shown only on a terminal, so that a log file does
    // not fill up with it.
    settings.progress = request.progress.value_or(streams_.isTerminal(StandardStreams::Stream::Error));
    // The entries are counted after expansion, so one directory operand with two programs inside
    // gets a summary too.
    settings.summary = request.summary.value_or(files.size() > 1);
#ifdef _WIN32
    settings.summaryAfterBreak = true;
#endif
    settings.columns = [this] { return streams_.columns(StandardStreams::Stream::Error); };
    // A reader of standard output that has gone stops the workers too.
    BatchRun::Channels channels;
    // Bytes, not text: what comes through here must already be in the characters of standard
    // output.
    channels.print = [this](std::string_view text) { printBytes(text); };
    // --quiet drops the report lines only; warnings and failures have channels of their own.
    channels.report = [this, &request](std::string_view text) {
        if (!request.quiet) report(request, text);
    };
    channels.complain = [this](std::string_view text) { complain(text); };
    // Read through load, as the flag may be set by one thread while another asks.
    channels.readerGone = [this] { return readerLeft_.load(); };
    channels.warn = [this, &request, &sarif](const BatchRun::File& file, const std::vector<ProgramWarning>& warnings) {
        reportWarnings(request, file.input, Escaping::shownName(file.input, names_), warnings, sarif);
    };
    // A failure is told on standard error even when the log is asked for, unlike a warning, which
    // then goes into the log alone.
    channels.fail = [this, &request, &sarif](const BatchRun::File& file, std::uint64_t line, std::uint64_t column,
                                             std::string_view words) {
        complain(failureLines(request, file.input, line, column, words));
        if (request.sarif) sarif.addFailure(files_.fullNameOf(file.input), line, column, words);
    };
    BatchRun run(files_, stops_, settings, std::move(channels));
    const BatchRun::Totals totals = run.run(std::move(files), expansion.folders);
    // After a break neither the log nor the notes are written, and the break's own status takes
    // the place of the totals.
    if (breaks_.isSet()) return breaks_.exitStatus();
    // The log is one document for the whole call, so it can only be written once the last file has
    // been added.
    if (request.sarif) printBytes(sarif.text());
    // What standard error told of the files: their warnings (unless they
    // went into the log) and their failures.
    if (totals.failed > 0 || (totals.warnings > 0 && !request.sarif)) noteIgnoredOptions(request);
    // A check has something to report when a file has a warning.
    const bool checkFound = request.check && totals.warned > 0;
    // The three conditions are joined before the choice is made, so any one of them gives
    // someFailed. A failed standard output counts even when each file was converted.
    return totals.failed > 0 || checkFound || outputFailed_ ? someFailed : allConverted;
}

// `input` finds the file again and `shownInput` is what the user reads, so the two must not be
// exchanged. A file without warnings leaves no trace in the log from here.
void CommandLine::reportWarnings(const Request& request, const std::string& input, const std::string& shownInput,
                                 const std::vector<ProgramWarning>& warnings, SarifLog& sarif) {
    if (warnings.empty()) return;
    if (request.sarif) {
        // The log names every file, the earlier one of a note too, as the
        // file system does in full.
        const auto hasNote = [](const ProgramWarning& warning) { return warning.note.has_value(); };
        // Most of the work is spared when no note names another file: the warnings then go in as
        // they are, without a copy.
        if (std::none_of(warnings.begin(), warnings.end(), hasNote)) {
            sarif.add(files_.fullNameOf(input), warnings, request.warnings);
            return;
        }
        // The warnings belong to the caller and cannot be changed, so the names are filled out in
        // a copy.
        std::vector<ProgramWarning> named = warnings;
        for (ProgramWarning& warning : named) {
            if (warning.note) warning.note->input = files_.fullNameOf(warning.note->input);
        }
        sarif.add(files_.fullNameOf(input), named, request.warnings);
    } else {
        const WarningLines::Style style = diagnosticsStyle(request);
        // The sources are read again only when a caret line is to be shown under the warning.
        const WarningLines::SourceLines sources =
            style.caret ? sourceLines(WarningLines::linesPointedAt(input, warnings)) : WarningLines::SourceLines{};
        complain(WarningLines::of(shownInput, warnings, request.warnings, style, input, sources));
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

// Converts from handle to handle. `failure` collects the reason from any of the steps, and an
// empty text means that it went well; it is reported in one place below.
int CommandLine::convertStandardInput(const Request& request) {
    const int input = streams_.standardHandle(StandardStreams::Stream::Input);
    const int output = streams_.standardHandle(StandardStreams::Stream::Output);
    std::string failure;
    std::uint64_t line = 0;
    std::uint64_t column = 0;
    bool warned = false;
    std::optional<SarifLog> sarif;
    if (request.sarif) sarif.emplace(files_.workingFolder());
    // A negative handle means that the stream was closed when the program started.
    if (input < 0) {
        failure = "bad file descriptor";
    } else if (output < 0) {
        failure = "cannot write standard output: bad file descriptor";
    } else {
        BatchConversion conversion(files_, request.kind, breaks_, reviewFor(request));
        const BatchConversion::Outcome outcome = conversion.convertStream(input, output);
        failure = outcome.words;
        line = outcome.line;
        column = outcome.column;
        warned = !outcome.warnings.empty();
        if (sarif) {
            // Added even without warnings, unlike in reportWarnings, so that the log names
            // standard input in any case.
            sarif->add(SarifLog::standardInput, outcome.warnings, request.warnings);
        } else if (warned) {
            // No source lines are passed on, as a stream that has been read cannot be read a
            // second time.
            complain(WarningLines::of("<stdin>", outcome.warnings, request.warnings, diagnosticsStyle(request)));
        }
        // Standard output holds the program: the summary goes beside it.
        if (failure.empty() && outcome.counts) complain("standard input: " + outcome.counts->summary() + "\n");
    }
    if (!failure.empty()) {
        // Line and column are still 0 when one of the handles was missing.
        complain(WarningLines::error("<stdin>", line, column, failure, diagnosticsStyle(request)));
        if (sarif) sarif->addFailure(SarifLog::standardInput, line, column, failure);
    }
    if (sarif) printBytes(sarif->text());
    if (!failure.empty() || (warned && !request.sarif)) noteIgnoredOptions(request);
    if (failure.empty()) return request.check && warned ? someFailed : allConverted;
    return someFailed;
}

// With utf8_ set the text goes out unchanged; otherwise the stream decides on its characters.
std::string CommandLine::textFor(StandardStreams::Stream stream, std::string_view text) {
    return utf8_ ? std::string(text) : streams_.textFor(stream, text);
}

// An option that was not recognized is told only beside a diagnostic it might have been meant to
// silence, so callers first make sure that a warning or a failure has been shown.
void CommandLine::noteIgnoredOptions(const Request& request) {
    for (const std::string& option : request.ignoredWarningOptions) {
        complain(std::string(programName) + ": note: unrecognized command-line option '" + option +
                 "' may have been intended to silence earlier diagnostics\n");
    }
}

void CommandLine::print(std::string_view text) {
    printBytes(textFor(StandardStreams::Stream::Output, text));
}

// For bytes that have to stay as they are, such as the log, which is UTF-8 whatever the console
// uses; text goes through print.
void CommandLine::printBytes(std::string_view bytes) {
    // After the first failure nothing more is tried, so the user is told of it once and not for
    // each line.
    if (outputFailed_) return;
    const FileSystem::FileError failure = streams_.writeStream(StandardStreams::Stream::Output, bytes);
    if (failure.number != 0) {
        // Set first, and for a reader that has gone as well, so that the exit status shows the
        // loss in either case.
        outputFailed_ = true;
        // The words both platforms give a pipe whose reader has gone.
        if (readerGone_ && failure.words == "broken pipe") {
            // Nothing is said here: the batch sees the flag through its readerGone channel and
            // stops, and execute calls readerGone_ at the end. Without a readerGone_ the broken
            // pipe is told like any other write error.
            readerLeft_ = true;
            return;
        }
        complain(std::string(programName) + ": write error: " + std::string(failure.words) + "\n");
    }
}

void CommandLine::complain(std::string_view text) {
    // Nothing is left to tell a failure of standard error to.
    streams_.writeStream(StandardStreams::Stream::Error, textFor(StandardStreams::Stream::Error, text));
}

// Chooses the profile, then prepares the transfer and opens the port last, so that a wrong profile
// is told before the line is touched. Each problem found on the way ends the call with someFailed.
int CommandLine::transferOverSerialLine(const Request& request) {
    // serialProblem has refused calls with both ports, so the one that is not for sending is there
    // to receive.
    const bool sending = request.sendPort.has_value();
    const std::string port = sending ? *request.sendPort : *request.receivePort;
    // The profile comes from the user's file, when there is one.
    const std::optional<std::string> path =
        ProfileFile::path(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"), std::getenv("APPDATA"));
    std::optional<std::string> text;
    // No profile file is not an error: `text` then stays unset and the choice is made without it.
    if (path && files_.status(*path)) {
        const FileSystem::Opened file = files_.openForReading(*path);
        if (file.failed()) {
            complain(std::string(programName) + ": " + Escaping::shownName(*path, names_) + ": " +
                     std::string(file.error.words) + "\n");
            return someFailed;
        }
        // Makes a file that is empty differ from one that is not there: the first gives an empty
        // text, the second none.
        text.emplace();
        char buffer[4096];
        for (FileSystem::Transferred count = files_.read(file.handle, buffer, sizeof buffer);
             !count.failed() && count.bytes > 0; count = files_.read(file.handle, buffer, sizeof buffer)) {
            text->append(buffer, count.bytes);
        }
        files_.close(file.handle);
    }
    // Without --profile, sending takes the profile "850" and receiving "cc300".
    const std::string name = request.profile.value_or(sending ? "850" : "cc300");
    const ProfileFile::Chosen chosen =
        ProfileFile::choose(text, path ? Escaping::shownName(*path, names_) : std::string(ProfileFile::fileName), name,
                            request.profileFields);
    if (!chosen.problem.empty()) {
        complain(std::string(programName) + ": " + chosen.problem + "\n");
        return someFailed;
    }
    // openPort_ is empty where the program was given no way to open a port.
    if (!openPort_) {
        complain(std::string(programName) + ": " + Escaping::shownName(port, names_) +
                 ": serial ports are not available here\n");
        return someFailed;
    }
    SerialTransfer::Settings settings;
    settings.profile = chosen.profile;
    settings.port = port;
    // convertAs stays unset unless a kind was named, and the kind in the request is then not to be
    // relied on.
    if (request.convertsOnTheWay) settings.convertAs = request.kind;
    if (!request.warnings.silenced) settings.warnings = request.warnings;
    if (request.outputDirectory) settings.folder = *request.outputDirectory;
    settings.verify = request.verify;
    settings.progress = request.progress.value_or(streams_.isTerminal(StandardStreams::Stream::Error));
    settings.names = names_;
    settings.columns = [this] { return streams_.columns(StandardStreams::Stream::Error); };
    SerialTransfer transfer(
        files_, breaks_, std::move(settings),
        {[this](std::string_view words) { print(words); }, [this](std::string_view words) { complain(words); }});
    // Declared outside the try blocks, so that the line opened in the first is still open for the
    // transfer in the second.
    std::unique_ptr<SerialLine> line;
    try {
        line = openPort_(port, chosen.profile);
    } catch (const SerialLine::Failure& failure) {
        complain(std::string(programName) + ": " + Escaping::shownName(port, names_) + ": " + failure.what() + "\n");
        return someFailed;
    }
    try {
        // The transfer gives the exit status itself; a failure of the line in the middle of it
        // ends in the handler below, with the same form of message as a port that could not be
        // opened.
        return sending ? transfer.send(*line, request.files) : transfer.receive(*line);
    } catch (const SerialLine::Failure& failure) {
        complain(std::string(programName) + ": " + Escaping::shownName(port, names_) + ": " + failure.what() + "\n");
        return someFailed;
    }
}
