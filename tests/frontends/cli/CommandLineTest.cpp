/*
 * Checks the command line at three depths: CommandLine::parse alone turns arguments into a
 * Request, start() makes a whole run whose status and two streams come back in a Started, and some
 * tests build a CommandLine over a RedirectedFileSystem to choose the stream descriptors
 * themselves. Most tests walk a table of cases and put the case into SCOPED_TRACE, so that a
 * failure names its row. Runs that touch files work in a TemporaryDirectory made for the test or
 * the row. Descriptors a test opens stay open until execute() has returned, and the files behind
 * them are read back after that.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "core/Escaping.h"
#include "frontends/cli/CommandLine.h"
#include "frontends/dialogue/ConversionRun.h"
#include "support/ConsoleFakes.h"
#include "support/RedirectedFileSystem.h"
#include "support/StartedCommandLine.h"
#include "support/TemporaryDirectory.h"

namespace {

// Reads a whole test program in binary, so that its line ends reach the comparisons unchanged. A
// missing file is a non-fatal failure here, and the caller then goes on with an empty string.
std::string fixture(const std::string& name) {
    std::ifstream file(std::string(CC300_FIXTURES) + "/programs/" + name, std::ios::binary);
    EXPECT_TRUE(file) << name;
    // The empty braces are a default istreambuf_iterator, which marks the end of the stream. No
    // iterator converts to char, so the braces pick the string's range constructor and not its
    // list of characters.
    return {std::istreambuf_iterator<char>(file), {}};
}

using Action = CommandLine::Action;

// The members after the action have defaults, so a row gives only what it needs. A refused row
// leaves the mode and files empty and names its problem.
struct ParseCase {
    std::vector<std::string> arguments;
    // Decides what the loop compares: the mode and the files count only for Convert.
    Action action;
    // "Y" stands for ProgramKind::Subprogram and "N" for any other kind.
    std::string mode = {};
    std::vector<std::string> files = {};
    std::string problem = {};
    // The system is a value passed to parse, not the one the test runs on. So "/?" can be asked
    // for as help under Windows and as a plain file name under Posix in the same table.
    CommandLine::System system = CommandLine::System::Posix;
};

TEST(CommandLine, ParsesOptionsAndFilesInTheGnuForm) {
    // Arguments are judged from left to right: "--help --bogus" shows the help, while "--bogus
    // --help" is refused. A long option may be cut short as long as one name fits: "--ver" fits
    // --verbose, --verify and --version and is refused, but the "s" of "--vers" leaves --version
    // alone. After "--" everything is a file, even "--help".
    const ParseCase cases[] = {
        {{"-m", "a.iso"}, Action::Convert, "N", {"a.iso"}},
        {{"--subprogram", "a.iso", "b.iso"}, Action::Convert, "Y", {"a.iso", "b.iso"}},
        {{"a.iso", "-s", "b.iso"}, Action::Convert, "Y", {"a.iso", "b.iso"}},
        {{"--sub", "a.iso"}, Action::Convert, "Y", {"a.iso"}},
        {{"--ma", "a.iso"}, Action::Convert, "N", {"a.iso"}},
        {{"-mm", "a.iso"}, Action::Convert, "N", {"a.iso"}},
        {{"-m", "-"}, Action::Convert, "N", {"-"}},
        {{"-m", "--", "-s", "--help"}, Action::Convert, "N", {"-s", "--help"}},
        {{"--help", "--bogus"}, Action::ShowHelp},
        {{"-m", "a.iso", "--version"}, Action::ShowVersion},
        {{"--vers"}, Action::ShowVersion},
        {{"--bogus", "--help"}, Action::RefuseUsage, "", {}, "unrecognized option '--bogus'"},
        {{"--ver"},
         Action::RefuseUsage,
         "",
         {},
         "option '--ver' is ambiguous; possibilities: '--verbose' '--verify' '--version'"},
        {{"-m", "-x", "a.iso"}, Action::RefuseUsage, "", {}, "invalid option -- 'x'"},
        {{"--main=yes", "a.iso"}, Action::RefuseUsage, "", {}, "option '--main' doesn't allow an argument"},
        {{"-m", "-s", "a.iso"}, Action::RefuseUsage, "", {}, "--main and --subprogram cannot be used together"},
        {{"-ms", "a.iso"}, Action::RefuseUsage, "", {}, "--main and --subprogram cannot be used together"},
        {{"a.iso"}, Action::RefuseUsage, "", {}, "one of --main and --subprogram is required"},
        {{"--"}, Action::RefuseUsage, "", {}, "one of --main and --subprogram is required"},
        {{"-s"}, Action::RefuseUsage, "", {}, "missing file operand"},
        {{"-m", "-", "a.iso"}, Action::RefuseUsage, "", {}, "'-' cannot be used with other files"},
        {{"-m", "a.iso", "-"}, Action::RefuseUsage, "", {}, "'-' cannot be used with other files"},
        // "/?" is --help on Windows, where no file name holds a "?".
        {{"/?"}, Action::ShowHelp, "", {}, "", CommandLine::System::Windows},
        {{"-m", "a.iso", "/?"}, Action::ShowHelp, "", {}, "", CommandLine::System::Windows},
        {{"--bogus", "/?"}, Action::RefuseUsage, "", {}, "unrecognized option '--bogus'", CommandLine::System::Windows},
        {{"-m", "--", "/?"}, Action::Convert, "N", {"/?"}, "", CommandLine::System::Windows},
        {{"-m", "/?"}, Action::Convert, "N", {"/?"}},
    };
    for (const ParseCase& c : cases) {
        // The same arguments can stand in the table for both systems, so the trace marks the
        // Windows rows.
        std::string shown = c.system == CommandLine::System::Windows ? "(Windows) " : "";
        for (const std::string& argument : c.arguments) shown += argument + " ";
        SCOPED_TRACE(shown);
        const CommandLine::Request request = CommandLine::parse(c.arguments, c.system);
        EXPECT_EQ(request.action, c.action);
        // Compared for every row: a request that is not refused must have an empty problem.
        EXPECT_EQ(request.problem, c.problem);
        // The kind always maps to "Y" or "N", which could never equal the empty mode of a row that
        // shows help or is refused.
        if (c.action == Action::Convert) {
            EXPECT_EQ(request.kind == ProgramKind::Subprogram ? "Y" : "N", c.mode);
            EXPECT_EQ(request.files, c.files);
        }
    }
}

TEST(CommandLine, ParsesTheReviewOptionsWithTheirArguments) {
    using Colour = CommandLine::Colour;
    // The defaults are what parse must give when an option is absent, so a row spells out its
    // values only up to the last one that differs. "-mnoout" reads as -m, -n and -o with the rest,
    // "out", as its argument. "--out --diff" takes "--diff" as the directory, so diff stays false.
    const struct {
        std::vector<std::string> arguments;
        bool diff = false;
        // Three lines of context hold without a number, as in the row with a bare --unified.
        // Giving -U sets the context alone: "-U0" leaves diff false.
        std::size_t context = 3;
        // A bare --color means Auto, and the last one given wins: "--color=never --color" ends as
        // Auto again.
        Colour colour = Colour::Auto;
        bool dryRun = false;
        bool verbose = false;
        // No value means that no directory was given. "-" is an ordinary directory name here,
        // unlike the file operand "-".
        std::optional<std::string> outputDirectory = {};
        std::vector<std::string> files = {"a.iso"};
    } cases[] = {
        {{"-m", "--diff", "a.iso"}, true},
        {{"-m", "--diff", "-U", "5", "a.iso"}, true, 5},
        {{"-m", "-U0", "a.iso"}, false, 0},
        {{"-mU", "12", "a.iso"}, false, 12},
        {{"-m", "--unified=7", "a.iso"}, false, 7},
        {{"-m", "--unified", "a.iso"}},
        {{"-m", "--uni=1", "a.iso"}, false, 1},
        {{"-m", "--color=always", "a.iso"}, false, 3, Colour::Always},
        {{"-m", "--color=never", "--color", "a.iso"}},
        {{"-m", "--col=never", "a.iso"}, false, 3, Colour::Never},
        {{"-nv", "-m", "a.iso"}, false, 3, Colour::Auto, true, true},
        {{"-m", "--dry-run", "--verbose", "a.iso"}, false, 3, Colour::Auto, true, true},
        {{"-m", "-o", "out", "a.iso"}, false, 3, Colour::Auto, false, false, "out"},
        {{"-m", "-oout", "a.iso"}, false, 3, Colour::Auto, false, false, "out"},
        {{"-mnoout", "a.iso"}, false, 3, Colour::Auto, true, false, "out"},
        {{"-m", "--output-dir=out", "a.iso"}, false, 3, Colour::Auto, false, false, "out"},
        {{"-m", "--output-dir", "-", "a.iso"}, false, 3, Colour::Auto, false, false, "-"},
        {{"-m", "--out", "--diff", "a.iso"}, false, 3, Colour::Auto, false, false, "--diff"},
        {{"-m", "-n", "-"}, false, 3, Colour::Auto, true, false, {}, {"-"}},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const std::string& argument : c.arguments) shown += argument + " ";
        SCOPED_TRACE(shown);
        const CommandLine::Request request = CommandLine::parse(c.arguments);
        // Fatal, because the other members are worth comparing only in a request to convert. The
        // message shows why parse refused, and the rows after this one are not run.
        ASSERT_EQ(request.action, Action::Convert) << request.problem;
        EXPECT_EQ(request.diff, c.diff);
        EXPECT_EQ(request.context, c.context);
        EXPECT_EQ(request.colour, c.colour);
        EXPECT_EQ(request.dryRun, c.dryRun);
        EXPECT_EQ(request.verbose, c.verbose);
        EXPECT_EQ(request.outputDirectory, c.outputDirectory);
        EXPECT_EQ(request.files, c.files);
    }
}

// GCC's options for how diagnostics look, beside --color, which colours
// them too, and -f, which stays --force alone and among other letters.
TEST(CommandLine, ParsesTheDiagnosticsOptionsAsGccTakesThem) {
    using Colour = CommandLine::Colour;
    // The two colour settings are kept apart: "--color=never -fdiagnostics-color=auto" must give
    // Never in the one and Auto in the other, so neither overwrites its fellow. A bare
    // -fdiagnostics-color means Always, whereas a bare --color means Auto.
    const struct {
        std::vector<std::string> arguments;
        Colour colour = Colour::Auto;
        // Empty when no such option was given, which a row can tell from an explicit Auto.
        std::optional<Colour> diagnosticsColour = {};
        bool caret = true;
        // "-f" sets this by itself or in a cluster: "-mfn" is -m, -f and -n, so force and dryRun
        // are both true.
        bool force = false;
        bool dryRun = false;
    } cases[] = {
        {{"-m", "-fdiagnostics-color=never", "a.iso"}, Colour::Auto, Colour::Never},
        {{"-m", "--color=never", "-fdiagnostics-color=auto", "a.iso"}, Colour::Never, Colour::Auto},
        {{"-m", "-fdiagnostics-color", "a.iso"}, Colour::Auto, Colour::Always},
        {{"-m", "-fdiagnostics-color", "-fno-diagnostics-color", "a.iso"}, Colour::Auto, Colour::Never},
        {{"-m", "-fno-diagnostics-show-caret", "a.iso"}, Colour::Auto, {}, false},
        {{"-m", "-fno-diagnostics-show-caret", "-fdiagnostics-show-caret", "a.iso"}},
        {{"-m", "-f", "a.iso"}, Colour::Auto, {}, true, true},
        {{"-mfn", "a.iso"}, Colour::Auto, {}, true, true, true},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const std::string& argument : c.arguments) shown += argument + " ";
        SCOPED_TRACE(shown);
        const CommandLine::Request request = CommandLine::parse(c.arguments);
        ASSERT_EQ(request.action, Action::Convert) << request.problem;
        EXPECT_EQ(request.colour, c.colour);
        EXPECT_EQ(request.diagnosticsColour, c.diagnosticsColour);
        EXPECT_EQ(request.caret, c.caret);
        EXPECT_EQ(request.force, c.force);
        EXPECT_EQ(request.dryRun, c.dryRun);
        // The one file left shows that each option was taken whole and that none of its text ended
        // up among the operands.
        EXPECT_EQ(request.files, std::vector<std::string>{"a.iso"});
    }
}

TEST(CommandLine, RefusesAWrongReviewOption) {
    // An option that needs an argument takes the next word whatever it looks like, so "-U -1"
    // complains of the length '-1' and not of an option. "--unified=" gives an empty number and is
    // refused, while "--unified" without "=" is accepted in the table above. A number too large to
    // hold is refused and not cut down.
    const struct {
        std::vector<std::string> arguments;
        std::string problem;
    } cases[] = {
        {{"-m", "-U", "x", "a.iso"}, "invalid context length 'x'"},
        {{"-m", "-U", "-1", "a.iso"}, "invalid context length '-1'"},
        {{"-m", "--unified=", "a.iso"}, "invalid context length ''"},
        {{"-m", "-U", "99999999999999999999999", "a.iso"}, "invalid context length '99999999999999999999999'"},
        {{"-m", "a.iso", "-U"}, "option requires an argument -- 'U'"},
        {{"-m", "a.iso", "-o"}, "option requires an argument -- 'o'"},
        {{"-m", "a.iso", "--output-dir"}, "option '--output-dir' requires an argument"},
        {{"-m", "--color=rainbow", "a.iso"},
         "invalid argument 'rainbow' for '--color'; valid arguments are 'never', 'always' and 'auto'"},
        {{"-m", "-fdiagnostics-color=rainbow", "a.iso"},
         "invalid argument 'rainbow' for '-fdiagnostics-color=rainbow'; valid arguments are 'never', 'always' and "
         "'auto'"},
        {{"-m", "-fdiagnostics-colorful", "a.iso"}, "unrecognized option '-fdiagnostics-colorful'"},
        // Not a word option: letters, as -f and -d would be.
        {{"-m", "-fdiagnostics-colour", "a.iso"}, "invalid option -- 'd'"},
        {{"-m", "-fno-diagnostics-color=never", "a.iso"}, "unrecognized option '-fno-diagnostics-color=never'"},
        {{"-m", "--diff=yes", "a.iso"}, "option '--diff' doesn't allow an argument"},
        {{"-m", "--encoding=latin1", "a.iso"},
         "invalid argument 'latin1' for '--encoding'; valid arguments are 'console' and 'utf-8'"},
        {{"-m", "--d", "a.iso"},
         "option '--d' is ambiguous; possibilities: '--diff' '--dry-run' '--dereference-recursive' '--data-bits'"},
        {{"-m", "--diff", "-"}, "--diff cannot be used with -, whose converted program is standard output"},
        {{"-m", "-o", "out", "-"}, "--output-dir cannot be used with -, whose converted program is standard output"},
    };
    for (const auto& c : cases) {
        // The problem serves as the label, since it differs from row to row.
        SCOPED_TRACE(c.problem);
        const CommandLine::Request request = CommandLine::parse(c.arguments);
        // Both are checked, as the action alone would not show that the row was refused for the
        // reason it was written for.
        EXPECT_EQ(request.action, Action::RefuseUsage);
        EXPECT_EQ(request.problem, c.problem);
    }
}

TEST(CommandLine, ConvertsEachFileInTheChosenMode) {
    // One input with two expected results, so a mode that had no effect would fail one of the
    // rows.
    const struct {
        const char* option;
        const char* expected;
    } cases[] = {{"--main", "flange.main.sim"}, {"-s", "flange.sub.sim"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        TemporaryDirectory directory;
        const std::string input = directory.write("flange.iso", fixture("flange.iso"));
        const Started started = start({c.option, "-w", input});
        EXPECT_EQ(started.status, 0);
        // The output stands beside the input with .sim as its ending, and the report line on
        // standard output names both.
        EXPECT_EQ(started.output, input + " -> " + (directory / "flange.sim") + "\n");
        EXPECT_EQ(started.error, "");
        EXPECT_EQ(TemporaryDirectory::read(directory / "flange.sim"), fixture(c.expected));
    }
}

TEST(CommandLine, GoesOnAfterAFileThatFailsAndEndsWithStatusOne) {
    // Each row puts a failing file between two good ones, which shows that the failure neither
    // stops the files after it nor undoes the one before.
    const struct {
        const char* label;
        const char* middleContent;  // nullptr: the file does not exist
        const char* reason;         // after the file's name
        const char* middleOutput;   // what the middle file's output keeps; nullptr: none is made
    } cases[] = {
        {"missing file", nullptr, ": error: file not found", nullptr},
        {"bad header", "N1 G0\r\nDFS,P1001\r\nN3 G0\r\n",
         ":2:1: error: a header block that cannot be translated (it needs three commas)\n"
         "    2 | DFS,P1001\n"
         "      | ^",
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TemporaryDirectory directory;
        const std::string first = directory.write("first.iso", "N1 G0\r\n");
        // For the missing file only the path is made up and nothing is written.
        const std::string middle =
            c.middleContent != nullptr ? directory.write("middle.iso", c.middleContent) : directory / "middle.iso";
        // M30 must come out as M17 in the subprogram mode, so this file shows that the last input
        // was converted and not merely copied.
        const std::string last = directory.write("last.iso", "N2 M30\r\n");

        const Started started = start({"-s", "-w", "--no-summary", first, middle, last});
        EXPECT_EQ(started.status, 1);
        // The middle file gets no report line, for such a line stands only for a finished
        // conversion.
        EXPECT_EQ(started.output,
                  first + " -> " + (directory / "first.sim") + "\n" + last + " -> " + (directory / "last.sim") + "\n");
        // An exact comparison: the reason appears once, and the good files add nothing to standard
        // error. For the bad header it also holds the source line and a caret under column 1.
        EXPECT_EQ(started.error, middle + c.reason + "\n");
        EXPECT_EQ(TemporaryDirectory::read(directory / "first.sim"), "N1 G0\r\n");
        EXPECT_EQ(TemporaryDirectory::read(directory / "last.sim"), "N2 M17\r\n");
        // Both rows have nullptr here, so the block before the bad header, N1 G0, must not be left
        // behind in a partial output.
        EXPECT_EQ(TemporaryDirectory::exists(directory / "middle.sim"), c.middleOutput != nullptr);
        if (c.middleOutput != nullptr) {
            EXPECT_EQ(TemporaryDirectory::read(directory / "middle.sim"), c.middleOutput);
        }
    }
}

// Standard output cannot be taken back as a file can: in the bad header row the block already
// converted, N1 G0, stays written although the status is 1. The message names the input <stdin>
// and has no source line or caret below it.
TEST(CommandLine, ADashConvertsStandardInputToStandardOutput) {
    const struct {
        const char* label;
        std::string input;
        int status;
        std::string output;
        std::string error;
    } cases[] = {
        {"fixture", fixture("flange.iso"), 0, fixture("flange.sub.sim"), ""},
        {"bad header", "N1 G0\r\nDFS,P1001\r\n", 1, "N1 G0\r\n",
         "<stdin>:2:1: error: a header block that cannot be translated (it needs three commas)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        int pipeEnds[2];
        ASSERT_EQ(::pipe(pipeEnds), 0);
        // The whole input goes into the pipe before anything reads it, so it must fit the pipe's
        // buffer or this write would block for good. The write end is then closed, without which
        // the reader would never see the end of the input.
        ASSERT_EQ(::write(pipeEnds[1], c.input.data(), c.input.size()), static_cast<ssize_t>(c.input.size()));
        ::close(pipeEnds[1]);
        // The read end is handed over as the run's standard input and is closed here, after the
        // run.
        const Started started = start({"--subprogram", "-w", "-"}, pipeEnds[0]);
        ::close(pipeEnds[0]);
        EXPECT_EQ(started.status, c.status);
        EXPECT_EQ(started.output, c.output);
        EXPECT_EQ(started.error, c.error);
    }
}

// Status 2 is for a call that is wrong in itself, apart from the status 1 of a file that fails. No
// row creates its a.iso, since the words alone must be enough to refuse the call.
TEST(CommandLine, RefusesAWrongCommandLineWithStatusTwo) {
    const std::vector<std::string> cases[] = {
        {"--bogus", "a.iso"}, {"a.iso"}, {"-m"}, {"-m", "-s", "a.iso"}, {"-m", "--diff", "-"}};
    for (const auto& arguments : cases) {
        SCOPED_TRACE(arguments.front());
        const Started started = start(arguments);
        EXPECT_EQ(started.status, 2);
        EXPECT_EQ(started.output, "");
        // The problem is taken from parse, whose wording the tables above pin down. What is
        // checked here is the frame around it: the program's name in front and the hint to the
        // help behind.
        EXPECT_EQ(started.error, "cc300to850: " + CommandLine::parse(arguments).problem +
                                     "\nTry 'cc300to850 --help' for more information.\n");
    }
}

TEST(CommandLine, ShowsHelpAndVersionWithStatusZero) {
    const Started help = start({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.output.starts_with("Usage: cc300to850 --main [OPTION]... FILE...\n"));
    // Looked for anywhere in the text, so the help may be reordered, but each spelling must stay
    // as it is written here.
    for (const char* mentioned :
         {"-m, --main", "-s, --subprogram", "--diff", "-U, --unified=NUM", "--color[=WHEN]", "NO_COLOR",
          "-n, --dry-run", "-o, --output-dir=DIR", "-v, --verbose", "--help", "--version", "Exit status:"}) {
        EXPECT_NE(help.output.find(mentioned), std::string::npos) << mentioned;
    }
    EXPECT_EQ(help.error, "");

    const Started version = start({"--version"});
    EXPECT_EQ(version.status, 0);
    // CC300_VERSION must be a string literal, as the compiler joins it to its neighbours. The line
    // end after it keeps a longer version from passing.
    EXPECT_TRUE(version.output.starts_with("cc300to850 " CC300_VERSION "\n"));
    // The revision is the build's: a commit, a described tag, or unknown.
    EXPECT_TRUE(std::regex_search(version.output, std::regex("\nSource revision: [0-9A-Za-z._+-]+\n")))
        << version.output;
    EXPECT_EQ(version.error, "");
}

// Each system's help tells of its own shell, names and consoles, and
// names its manual where that system's users find it.
TEST(CommandLine, WritesTheHelpForTheSystemsUsers) {
    using System = CommandLine::System;
    // Both texts are checked on one machine, as the system is an argument of helpText. Phrases
    // that belong to one system are forbidden in the other's text.
    const struct {
        System system;
        // Some phrases contain a line break and even the indentation after it: "symbolic links
        // to\n" is told apart from "symbolic links and\n" by where the line ends. Wrapping the
        // help anew can therefore fail this test without any change of words.
        std::vector<std::string> told;
        std::vector<std::string> notTold;
    } cases[] = {
        {System::Posix,
         {"See cc300to850(1)", "symbolic links to\n", "'cp -r'", "TERM is set"},
         {"cc300to850.txt", "Wildcards", "NUL, CON", "code page (chcp)", "junctions"}},
        {System::Windows,
         {"cc300to850.txt beside cc300to850.exe", "Wildcards (* and ?)", "cmd and PowerShell", "NUL, CON, AUX",
          "code page (chcp)", "symbolic links and\n                        junctions to folders",
          "a console window that shows colours"},
         {"cc300to850(1)", "'cp -r'", "TERM is set", "symbolic links to\n"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.system == System::Windows ? "Windows" : "Posix");
        const std::string help = CommandLine::helpText(c.system);
        EXPECT_TRUE(help.starts_with("Usage: cc300to850 --main [OPTION]... FILE...\n"));
        EXPECT_NE(help.find("Exit status:"), std::string::npos);
        for (const std::string& text : c.told) EXPECT_NE(help.find(text), std::string::npos) << text;
        for (const std::string& text : c.notTold) EXPECT_EQ(help.find(text), std::string::npos) << text;
    }
}

TEST(CommandLine, ReportsAStandardOutputThatCannotBeWritten) {
    // /dev/full accepts an open but fails each write with "no space left". The -1 means no
    // standard input, and the path takes the place of the captured standard output. The help must
    // then end with status 1 and not with its usual 0.
    const Started started = start({"--help"}, -1, "/dev/full");
    EXPECT_EQ(started.status, 1);
    EXPECT_EQ(started.error, "cc300to850: write error: disk full\n");
}

}  // namespace

namespace {

// The call as a whole is checked before anything is written: a refused
// file is named on standard error, the others still convert, and no file
// of the user's is changed.
TEST(CommandLine, RefusesOutputsThatWouldOverwriteAnInputAnotherOutputOrAStream) {
    // An output name keeps only what stands before the first dot of the file name, so part.iso and
    // part.old.iso both lead to part.sim. Of two such inputs the earlier one keeps the output. In
    // the first row part.sim is an input as well, so part.iso would overwrite it and part.sim
    // would overwrite itself, and nothing is converted.
    const struct {
        const char* label;
        std::vector<std::string> files;  // in the directory
        bool stdoutIsPartSim;
        std::vector<std::string> refused;  // the lines on standard error, {dir} for the directory
        std::vector<std::string> converted;
    } cases[] = {
        {"a later input as an output",
         {"part.iso", "part.sim"},
         false,
         {"{dir}part.iso: the output {dir}part.sim would overwrite the input {dir}part.sim",
          "{dir}part.sim: the output {dir}part.sim would overwrite the input"},
         {}},
        {"two inputs with one output",
         {"part.iso", "part.old.iso"},
         false,
         {"{dir}part.old.iso: the output {dir}part.sim would overwrite the output of {dir}part.iso"},
         {"part.iso"}},
        {"the standard output as an output",
         {"part.iso", "other.iso"},
         true,
         {"{dir}part.iso: the output {dir}part.sim is the standard output or standard error"},
         {"other.iso"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TemporaryDirectory directory;
        const std::string old = "OLD PROGRAM\r\n";
        // Present in every row, so that an unwanted write to it shows as lost content.
        directory.write("part.sim", old);
        std::vector<std::string> arguments = {"-m", "-w", "--no-summary"};
        for (const std::string& file : c.files) {
            // part.sim has its content already, and writing it again as an input would replace the
            // text that is looked for later.
            if (file != "part.sim") directory.write(file, "N1 G0\r\n");
            arguments.push_back(directory / file);
        }
        const std::string stdoutName = c.stdoutIsPartSim ? directory / "part.sim" : directory / "stdout";
        // Opened for appending and without O_TRUNC: when this is part.sim, the old program must
        // survive the opening, and the report lines go behind it.
        const int output = ::open(stdoutName.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        const std::string errorName = directory / "stderr";
        const int error = ::open(errorName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        RedirectedFileSystem disk(-1, output, error);
        const FakeBreakFlag breaks;
        CommandLine commandLine(disk, disk, breaks);
        // Status 1 and not 2: the call is well formed, and it is single files that are refused.
        EXPECT_EQ(commandLine.execute(CommandLine::parse(arguments)), 1);
        ::close(output);
        ::close(error);

        std::string expectedErrors;
        for (std::string line : c.refused) {
            // Replaces each {dir} in turn, as one line may hold up to three. Joining the directory
            // with an empty name gives its path with the slash at the end.
            for (auto at = line.find("{dir}"); at != std::string::npos; at = line.find("{dir}")) {
                line.replace(at, 5, directory / "");
            }
            // The table leaves out the "error: " that the program writes, and it is put in after
            // the first ": ". "{dir}part.iso: the output ..." becomes "{dir}part.iso: error: the
            // output ...". This needs a directory path without ": " in it.
            const std::size_t nameEnd = line.find(": ");
            expectedErrors += line.substr(0, nameEnd) + ": error: " + line.substr(nameEnd + 2) + "\n";
        }
        EXPECT_EQ(TemporaryDirectory::read(errorName), expectedErrors);
        // In the second row part.iso does convert, and there part.sim must have lost its old text,
        // which the loop over the converted files checks.
        const bool partConverted = std::find(c.converted.begin(), c.converted.end(), "part.iso") != c.converted.end();
        if (!partConverted) {
            // Report lines of the other files may follow in a standard output that is part.sim.
            EXPECT_TRUE(TemporaryDirectory::read(directory / "part.sim").starts_with(old));
        }
        for (const std::string& converted : c.converted) {
            // Asks the converter's own rule for the name, so the table lists inputs only.
            const std::string sim = ConversionRun::makeOutputName(directory / converted);
            EXPECT_EQ(TemporaryDirectory::read(sim), "N1 G0\r\n") << converted;
        }
    }
}

// Two spellings of one output are one file, whether it exists yet or not:
// the first input converts into it, the second is refused and leaves no
// file behind.
TEST(CommandLine, RefusesASecondInputWhoseOutputIsTheSameFileUnderAnotherSpelling) {
    // Three ways to reach one file: the same directory spelled differently, y as a symbolic link
    // to x, and z/b.sim as a hard link to x/a.sim. In the last one neither the names nor the
    // directories agree, and only the identity of the file gives it away.
    enum class Layout { OneDirectory, LinkedDirectory, HardLinkedOutputs };
    const struct {
        const char* label;
        Layout layout;
        std::string first;  // the inputs, in the test's directory
        std::string second;
        std::string secondOutput;
        // Must be true for HardLinkedOutputs, as a hard link needs a file to link to.
        bool outputExists;  // the first input's output is there before the call
    } cases[] = {
        {"x/ and x//", Layout::OneDirectory, "x/a.iso", "x//a.b.iso", "x//a.sim", false},
        {"x/ and x// over an old output", Layout::OneDirectory, "x/a.iso", "x//a.b.iso", "x//a.sim", true},
        {"x/ and ./x/", Layout::OneDirectory, "x/a.iso", "./x/a.old.iso", "./x/a.sim", false},
        {"x/ and ./x/ over an old output", Layout::OneDirectory, "x/a.iso", "./x/a.old.iso", "./x/a.sim", true},
        {"a linked directory", Layout::LinkedDirectory, "x/a.iso", "y/a.b.iso", "y/a.sim", false},
        {"a linked directory over an old output", Layout::LinkedDirectory, "x/a.iso", "y/a.b.iso", "y/a.sim", true},
        {"hard-linked outputs", Layout::HardLinkedOutputs, "x/a.iso", "z/b.iso", "z/b.sim", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TemporaryDirectory directory;
        ASSERT_EQ(::mkdir((directory / "x").c_str(), 0755), 0);
        if (c.layout == Layout::LinkedDirectory) {
            // A relative target is resolved from the directory that holds the link, so "x" means
            // the x beside y.
            ASSERT_EQ(::symlink("x", (directory / "y").c_str()), 0);
        }
        // Comes before the hard link below, which would fail without this file.
        if (c.outputExists) directory.write("x/a.sim", "OLD\r\n");
        if (c.layout == Layout::HardLinkedOutputs) {
            ASSERT_EQ(::mkdir((directory / "z").c_str(), 0755), 0);
            ASSERT_EQ(::link((directory / "x/a.sim").c_str(), (directory / "z/b.sim").c_str()), 0);
        }
        const std::string first = directory.write(c.first, "N1 G0\r\n");
        // With the linked directory this writes through y, so the file lands in x beside the first
        // input.
        const std::string second = directory.write(c.second, "N2 G1\r\n");
        const std::vector<std::string> before = directory.files();

        const Started started = start({"-m", "-w", "--no-summary", first, second});
        EXPECT_EQ(started.status, 1);
        EXPECT_EQ(started.output, first + " -> " + (directory / "x/a.sim") + "\n");
        // The refusal shows the output as derived from the second input's own spelling, "x//a.sim"
        // for one, and not in a tidied form.
        EXPECT_EQ(started.error, second + ": error: the output " + (directory / c.secondOutput) +
                                     " would overwrite the output of " + first + "\n");
        // The first input's program, also where "OLD" stood before: the second neither replaced it
        // nor added to it.
        EXPECT_EQ(TemporaryDirectory::read(directory / "x/a.sim"), "N1 G0\r\n");
        EXPECT_EQ(TemporaryDirectory::read(second), "N2 G1\r\n");
        std::vector<std::string> inX;
        // The directory is read in no fixed order, so both lists are sorted before they are
        // compared.
        for (const auto& entry : std::filesystem::directory_iterator(directory / "x")) {
            inX.push_back(entry.path().filename().string());
        }
        std::sort(inX.begin(), inX.end());
        const std::string secondName = std::filesystem::path(c.second).filename().string();
        std::vector<std::string> expected = {"a.iso", "a.sim"};
        // With hard links the second input lies in z. In the other rows it is in x, which then
        // holds a.b.iso, a.iso and a.sim, for example, and nothing else: no half-made output and
        // no temporary file.
        if (c.layout != Layout::HardLinkedOutputs) expected.push_back(secondName);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(inX, expected);
        EXPECT_EQ(directory.files(), before);
    }
}

// A device takes any number of outputs: two outputs that are links to
// /dev/null are written there both, and neither overwrites the other.
TEST(CommandLine, OutputsThatAreOneDeviceAreNotRefused) {
    TemporaryDirectory directory;
    const std::string first = directory.write("a.iso", "N1 G0\r\n");
    const std::string second = directory.write("b.iso", "N2 G1\r\n");
    // Two links with names of their own, so the outputs agree only in the device they lead to.
    ASSERT_EQ(::symlink("/dev/null", (directory / "a.sim").c_str()), 0);
    ASSERT_EQ(::symlink("/dev/null", (directory / "b.sim").c_str()), 0);

    const Started started = start({"-m", "--no-summary", first, second});
    EXPECT_EQ(started.status, 0) << started.error;
    EXPECT_EQ(started.output,
              first + " -> " + (directory / "a.sim") + "\n" + second + " -> " + (directory / "b.sim") + "\n");
    // is_symlink looks at the link itself. Had the output been put in place by renaming a new file
    // over it, a regular file would stand here now.
    EXPECT_TRUE(std::filesystem::is_symlink(directory / "a.sim"));
    EXPECT_TRUE(std::filesystem::is_symlink(directory / "b.sim"));
}

// As cat refuses to read the file it writes to: an input that is the
// standard output or standard error, where the report lines go, is refused
// and its output not made; the other files still convert.
TEST(CommandLine, RefusesAnInputThatIsAStandardStream) {
    // The same two inputs run twice, with log.iso behind one standard stream and a plain file
    // behind the other.
    for (const bool onError : {false, true}) {
        SCOPED_TRACE(onError ? "standard error" : "standard output");
        TemporaryDirectory directory;
        const std::string other = directory.write("a.iso", "N1 G0\r\n");
        const std::string log = directory.write("log.iso", "N9 G0\r\n");
        // Opened for appending and without truncation, so the program in log.iso stays and
        // whatever the run writes to this stream follows it.
        const int stream = ::open(log.c_str(), O_WRONLY | O_APPEND);
        const std::string elsewhere = directory / "elsewhere";
        const int otherStream = ::open(elsewhere.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        {
            // The arguments are the descriptors for input, output and error. The inner block ends
            // the life of the command line and its file system before the descriptors are closed.
            RedirectedFileSystem disk(-1, onError ? otherStream : stream, onError ? stream : otherStream);
            const FakeBreakFlag breaks;
            CommandLine commandLine(disk, disk, breaks);
            EXPECT_EQ(commandLine.execute(CommandLine::parse({"-m", "-w", "--no-summary", other, log})), 1);
        }
        ::close(stream);
        ::close(otherStream);
        const std::string report = other + " -> " + (directory / "a.sim") + "\n";
        const std::string refusal = log + ": error: the input is the standard output or standard error\n";
        // The log keeps its program and gains just what its stream was due: the refusal as
        // standard error, or the report on a.iso as standard output. The other file holds the
        // opposite one.
        EXPECT_EQ(TemporaryDirectory::read(log), "N9 G0\r\n" + (onError ? refusal : report));
        EXPECT_EQ(TemporaryDirectory::read(elsewhere), onError ? report : refusal);
        EXPECT_EQ(TemporaryDirectory::read(directory / "a.sim"), "N1 G0\r\n");
        EXPECT_FALSE(TemporaryDirectory::exists(directory / "log.sim"));
    }
}

TEST(CommandLine, AClosedStandardOutputIsAFailure) {
    // The failure is worded by what was being done: the help is the program's own output and
    // carries its name, while a conversion names its input, <stdin>.
    const struct {
        std::vector<std::string> arguments;
        std::string error;
    } cases[] = {
        {{"--help"}, "cc300to850: write error: bad file descriptor\n"},
        {{"-m", "-"}, "<stdin>: error: cannot write standard output: bad file descriptor\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.front());
        TemporaryDirectory directory;
        const std::string errorName = directory / "stderr";
        const int error = ::open(errorName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // An input that ends at once. The conversion has no program text to write, and the closed
        // output must be reported all the same.
        const int input = ::open("/dev/null", O_RDONLY);
        // The -1 stands for a closed standard output, and writing to it gives the "bad file
        // descriptor" of the messages.
        RedirectedFileSystem disk(input, -1, error);
        const FakeBreakFlag breaks;
        CommandLine commandLine(disk, disk, breaks);
        EXPECT_EQ(commandLine.execute(CommandLine::parse(c.arguments)), 1);
        ::close(error);
        ::close(input);
        EXPECT_EQ(TemporaryDirectory::read(errorName), c.error);
    }
}

// No name can put a control byte on the terminal: every report and every
// failure line holds printable text only, up to its line end.
TEST(CommandLine, ShowsHostileNamesWithEscapes) {
    // Line end, tab and carriage return get their letters, and other control bytes three octal
    // digits: 0x1b becomes \033 and 0x7f \177. Bytes that are not valid UTF-8 are shown in
    // hexadecimal, as are the two bytes c2 9b, which are valid but encode a control character.
    // Printable letters beyond ASCII stay. A backslash is doubled, so a name with a real "\n" in
    // its text differs from one with a line break.
    const struct {
        std::string name;
        std::string shown;
    } cases[] = {
        {"plain.iso", "plain.iso"},
        {"title\x1b]0;owned\x07.iso", "title\\033]0;owned\\007.iso"},
        {"clear\x1b[2J.iso", "clear\\033[2J.iso"},
        {"two\nlines.iso", "two\\nlines.iso"},
        {"tab\tcr\r.iso", "tab\\tcr\\r.iso"},
        // A real backslash is not the start of an escape.
        {"n\\nl.iso", "n\\\\nl.iso"},
        {"back\\033.iso", "back\\\\033.iso"},
        {"del\x7f.iso", "del\\177.iso"},
        {"bad\xff\xfe.iso", "bad\\xff\\xfe.iso"},
        {"c1\xc2\x9b"
         "31m.iso",
         "c1\\xc2\\x9b31m.iso"},
        {"cyrillic \xd0\xb4\xd0\xb5\xd1\x82\xd0\xb0\xd0\xbb\xd1\x8c.iso",
         "cyrillic \xd0\xb4\xd0\xb5\xd1\x82\xd0\xb0\xd0\xbb\xd1\x8c.iso"},
        {"cut\xd0", "cut\\xd0"},
        {"overlong\xc0\xaf", "overlong\\xc0\\xaf"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Escaping::shownName(c.name), c.shown);
        TemporaryDirectory directory;
        const std::string converted = directory.write(c.name, "N1 G0\r\n");
        // One file converts and one is missing, so the name passes through the report on standard
        // output and the failure on standard error in a single run.
        const Started started = start({"-m", "-w", "--no-summary", converted, directory / ("missing " + c.name)});
        for (const std::string* text : {&started.output, &started.error}) {
            // Each stream must have said something, and its final line end is then left out of the
            // check. A line break inside the name would still be caught below.
            ASSERT_TRUE(text->ends_with("\n")) << c.shown;
            for (const char byte : text->substr(0, text->size() - 1)) {
                // The cast matters where char is signed: the byte 0xd0 of a Cyrillic letter would
                // be -48 there and count as a control byte.
                EXPECT_FALSE(static_cast<unsigned char>(byte) < 32 || byte == 127) << c.shown;
            }
        }
        EXPECT_NE(started.error.find(c.shown), std::string::npos) << started.error;
    }
}

// An empty name is named all the same, as '' (what a shell takes for it).
TEST(CommandLine, ShowsAnEmptyNameAsTwoQuotes) {
    EXPECT_EQ(Escaping::shownName(""), "''");
    // Status 1 and not 2: an empty argument is a file operand that is not found, and not a missing
    // operand.
    const Started started = start({"-m", ""});
    EXPECT_EQ(started.status, 1);
    EXPECT_EQ(started.error, "'': error: file not found\n");
}

}  // namespace

namespace {

// Standard streams whose system reads text in an encoding of its own,
// which here writes "part" as "PART": what goes through textFor shows it.
class RecodingFileSystem final : public RedirectedFileSystem {
public:
    using RedirectedFileSystem::RedirectedFileSystem;
    // The stream is ignored, so both streams recode alike. The search goes on from the replaced
    // place without a step forward, which ends because "PART" does not match "part" again.
    std::string textFor(Stream, std::string_view text) override {
        std::string recoded(text);
        for (std::size_t at = recoded.find("part"); at != std::string::npos; at = recoded.find("part", at)) {
            recoded.replace(at, 4, "PART");
        }
        return recoded;
    }
};

// A run like start(), but over the recoding file system and without a standard input. Its streams
// go to a directory of their own, away from the files under test, and are read back before that
// directory goes out of scope.
Started startRecoded(const std::vector<std::string>& arguments) {
    TemporaryDirectory streams;
    const int output = ::open((streams / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int error = ::open((streams / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    RecodingFileSystem disk(-1, output, error);
    const FakeBreakFlag breaks;
    CommandLine commandLine(disk, disk, breaks);
    Started started;
    started.status = commandLine.execute(CommandLine::parse(arguments));
    ::close(output);
    ::close(error);
    started.output = TemporaryDirectory::read(streams / "stdout");
    started.error = TemporaryDirectory::read(streams / "stderr");
    return started;
}

}  // namespace

// The reports, the warnings, the help and the names of a diff's headers are
// texts for people, in the characters the streams take; a diff's lines are
// the program's own bytes, and a SARIF log is UTF-8 wherever it goes.
// --encoding=utf-8 keeps every text UTF-8.
TEST(CommandLine, WritesTextsForPeopleInTheCharactersTheStreamsTake) {
    TemporaryDirectory directory;
    // The message is on the third line, which gives the 3:1 of the warning below. It holds the
    // word "part" too, so program text and file name can be told apart by whether the word was
    // recoded.
    const std::string input = directory.write("part.iso", "%\r\nDFS,P1,X,1\r\nN10 MSG part\r\nN20 M30\r\n");
    // The path up to and including the last slash. The expected texts use it as it is, so it must
    // not contain "part" itself.
    const std::string folder = input.substr(0, input.size() - std::string_view("part.iso").size());

    const Started diffed = startRecoded({"-m", "-n", "--diff", input});
    // The tab after the name belongs to the header line and shows that the name ends there.
    EXPECT_NE(diffed.output.find("--- " + folder + "PART.iso\t"), std::string::npos) << diffed.output;
    EXPECT_NE(diffed.output.find("+++ " + folder + "PART.sim\t"), std::string::npos) << diffed.output;
    // The lines of the program keep the small "part" although the headers around them were
    // recoded.
    EXPECT_NE(diffed.output.find("\n-N10 MSG part\n+(MSG part)\n"), std::string::npos) << diffed.output;
    EXPECT_NE(diffed.output.find(folder + "PART.iso -> " + folder + "PART.sim\n"), std::string::npos);
    // At position 0, so the warning is the first thing on standard error.
    EXPECT_EQ(diffed.error.find(folder + "PART.iso:3:1: warning: "), 0U) << diffed.error;

    // The log takes standard output here, and the report line moves to standard error, where it is
    // recoded like any other text.
    const Started logged = startRecoded({"-m", "-n", "--warnings-format=json", input});
    EXPECT_NE(logged.output.find("part.iso\""), std::string::npos) << logged.output;
    // Not one recoded word in the log, neither in file names nor in messages.
    EXPECT_EQ(logged.output.find("PART"), std::string::npos) << logged.output;
    EXPECT_EQ(logged.error, folder + "PART.iso -> " + folder + "PART.sim\n");

    EXPECT_NE(startRecoded({"--help"}).output.find("PART"), std::string::npos);
    // A refusal quotes the user's argument, and the quoted word is recoded with the rest of the
    // line.
    EXPECT_NE(startRecoded({"-m", "--no-such-part", input}).error.find("'--no-such-PART'"), std::string::npos);

    // The same call as the first with the encoding fixed, so the recoded words it showed on both
    // streams must now be gone.
    const Started plain = startRecoded({"-m", "-n", "--diff", "--encoding=utf-8", input});
    EXPECT_EQ(plain.output.find("PART"), std::string::npos) << plain.output;
    EXPECT_EQ(plain.error.find("PART"), std::string::npos) << plain.error;
}
