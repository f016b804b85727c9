#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "archive/ProgramTree.h"
#include "checks/WarningOptions.h"
#include "core/Escaping.h"
#include "core/ProgramKind.h"
#include "core/Text.h"
#include "engine/BatchConversion.h"
#include "engine/BreakFlag.h"
#include "frontends/serial/SerialLine.h"
#include "io/FileSystem.h"
#include "io/StandardStreams.h"
#include "report/SarifLog.h"
#include "report/WarningLines.h"

// The program started with arguments: options in the GNU form, then the
// conversion of each file named without the dialogue. Standard output gets
// one line "FILE -> OUTPUT" per converted file (or the converted program
// for "-"), standard error each failure, naming the file, its place and
// the reason as GCC names an error, with the file's line under it; all of it is UTF-8 (or where the system's tools read
// another encoding, in that: StandardStreams::textFor), and every name in it is shown safely. The places where the
// rules change what the control will do are reported as compilers report warnings, on standard error, with each file's
// outcome (or as one SARIF log on standard output); --check reports them, and the errors, without converting.
//
// The whole call is checked before anything is written: an output that is
// one of the inputs, an output that two inputs would share, or an input or
// an output that is the program's standard output or standard error is
// refused, and the other files still convert. Names are compared by the
// files they denote (FilePlaces), however they are spelled.
class CommandLine {
public:
    static constexpr int allConverted = 0;
    static constexpr int someFailed = 1;
    static constexpr int usageError = 2;
    static constexpr std::string_view programName = "cc300to850";

    enum class Action { Convert, ShowHelp, ShowVersion, RefuseUsage };
    enum class Colour { Auto, Always, Never };

    struct Request {
        Action action = Action::Convert;
        ProgramKind kind = ProgramKind::Main;
        std::vector<std::string> files;
        std::string problem;  // what is wrong with the command line

        bool diff = false;                           // a diff of each conversion on standard output
        std::size_t context = 3;                     // its lines of context
        Colour colour = Colour::Auto;                // --color: the diff's and the diagnostics'
        std::optional<Colour> diagnosticsColour;     // -fdiagnostics-color: the diagnostics' alone
        bool caret = true;                           // the source line and a caret under each diagnostic
        bool dryRun = false;                         // convert and report, but touch no file
        bool force = false;                          // replace read-only outputs too
        bool verbose = false;                        // a summary line per file
        std::optional<std::string> outputDirectory;  // where the outputs go instead of beside their inputs
        bool check = false;                          // report warnings and errors, convert nothing
        WarningOptions warnings;                     // -w, -WNAME, -Wno-NAME, -Wall, -Werror, -Werror=NAME
        // The -Wno-NAME options of no known warning, as written: told of
        // only when the call prints another diagnostic.
        std::vector<std::string> ignoredWarningOptions;
        bool sarif = false;  // the warnings as a SARIF log on standard output
        bool utf8 = false;   // --encoding=utf-8: text for people in UTF-8 everywhere

        bool recursive = false;             // a directory stands for its whole tree
        bool followLinks = false;           // and symbolic links to directories are followed in it
        std::vector<std::string> includes;  // the names of programs in a directory; none: *.iso in any case
        std::optional<std::size_t> jobs;    // files converted at once; none: one per online processor
        std::optional<bool> progress;       // the progress line; none: when standard error is a terminal
        std::optional<bool> summary;        // the closing count; none: when the call has more than one file
        bool quiet = false;                 // no report line for each converted file

        // The serial line: the programs named go to a port, or come from it.
        std::optional<std::string> sendPort;
        std::optional<std::string> receivePort;
        std::optional<std::string> profile;  // none: the starting profile of the control at the other end
        bool verify = false;                 // a send is read back and compared
        std::vector<std::pair<std::string, std::string>> profileFields;  // fields given over the profile's
        bool convertsOnTheWay = true;  // -m or -s given: with a port, what goes or comes is converted

        bool usesSerialLine() const { return sendPort.has_value() || receivePort.has_value(); }

        // True when files on disk are converted; "-" stands alone and reads
        // standard input instead.
        bool convertsFiles() const {
            return action == Action::Convert && !(files.size() == 1 && files[0] == "-") && !usesSerialLine();
        }
    };

    // The system whose conventions the command line follows: the build's
    // own, or for the tests either.
    enum class System { Posix, Windows };
#ifdef _WIN32
    static constexpr System thisSystem = System::Windows;
#else
    static constexpr System thisSystem = System::Posix;
#endif

    // The arguments after the program's name. Options and files may come
    // in any order; "--" ends the options and "-" is a file. --help and
    // --version act where they stand, so an error before them wins. On
    // Windows "/?" is --help, as it is for Windows' own programs; no file
    // name there holds a "?".
    static Request parse(const std::vector<std::string>& arguments, System system = thisSystem);

    // Whether the diff on standard output, or the diagnostics on standard
    // error, are coloured: always, never, or on a terminal that shows
    // colour (TERM set, and not "dumb"; on Windows TERM may be unset)
    // unless NO_COLOR says otherwise. The variables' values are nullptr when
    // they are unset.
    static bool colours(Colour choice, bool outputIsTerminal, const char* noColour, const char* terminalType);
    // The output in the directory the input name gives, or in the output
    // directory; named by the input's last component either way.
    static std::string outputNameFor(const std::string& input, const std::optional<std::string>& directory);

    // --help, written for the system's users: its shell, its names, its
    // consoles and where its manual is.
    static std::string helpText(System system = thisSystem);
    static std::string versionText();

    // What a standard output whose reader has gone (a pipe into `head`) does
    // to the program: called once the conversion in progress is cleaned up,
    // it ends the program quietly, by the platform's signal for it. Without
    // one, that output is reported as a write error like any other.
    using ReaderGone = std::function<void()>;

    // The handles of the standard streams are handles of `files`, which
    // reads and writes them for "-"; a break flag that is set stops the
    // conversion between two blocks.
    CommandLine(FileSystem& files, StandardStreams& streams, const BreakFlag& breaks, ReaderGone readerGone = {})
        : files_(files),
          streams_(streams),
          breaks_(breaks),
          readerGone_(std::move(readerGone)),
          stops_(breaks, readerLeft_) {}
    CommandLine(const CommandLine&) = delete;
    CommandLine& operator=(const CommandLine&) = delete;

    // How the serial front end opens a port; without one, --send and
    // --receive fail.
    void connectSerialPorts(SerialPortOpener opener) {
        openPort_ = std::move(opener);
    }
    // The characters the user's terminal shows names in, as the platform
    // reads them from the locale; without them, UTF-8.
    void showNamesIn(const Escaping::NameCharacters& characters) {
        names_ = characters;
    }

    // Carries out the request and returns the exit status.
    int execute(const Request& request);

private:
    struct Planned;
    int convertAll(const Request& request);
    int convertStandardInput(const Request& request);
    int transferOverSerialLine(const Request& request);
    std::vector<Planned> plan(const std::vector<ProgramTree::Item>& items);
    // Whether `directory` is the directory `folder` or lies below it.
    bool isInside(const std::string& directory, const std::string& folder);
    BatchConversion::Review reviewFor(const Request& request);
    // Whether the stream is coloured, as the choice and the environment say.
    bool colours(Colour choice, StandardStreams::Stream stream);
    // How the diagnostics on standard error are shown.
    WarningLines::Style diagnosticsStyle(const Request& request);
    // The files' lines at these places, for the diagnostics that point at them.
    WarningLines::SourceLines sourceLines(const std::vector<std::pair<std::string, std::uint64_t>>& places);
    // A failure of a file as compilers give it, with its line where it has one.
    std::string failureLines(const Request& request, const std::string& input, std::uint64_t line, std::uint64_t column,
                             std::string_view words);
    // A file's warnings, on standard error as compilers give them or into
    // the call's SARIF log.
    void reportWarnings(const Request& request, const std::string& input, const std::string& shownInput,
                        const std::vector<ProgramWarning>& warnings, SarifLog& sarif);
    // After the diagnostics of a call, as compilers do: each unknown
    // -Wno-NAME, which the user may have meant to silence one of them.
    void noteIgnoredOptions(const Request& request);
    // A report line of a converted file: standard output, or standard
    // error beside a SARIF log.
    void report(const Request& request, std::string_view text);
    // A text for people in the characters the stream takes (UTF-8 with
    // --encoding=utf-8).
    std::string textFor(StandardStreams::Stream stream, std::string_view text);
    // Writes a text for people to standard output; a failure (a closed or
    // failing stream) is reported once and makes the exit status 1, but a
    // reader that has gone stops the conversions instead when it ends the
    // program.
    void print(std::string_view text);
    // The same for bytes that go out as they are: a SARIF log, which is
    // UTF-8 wherever it goes, and a diff, whose lines are the programs'.
    void printBytes(std::string_view bytes);
    // A text for people on standard error.
    void complain(std::string_view text);

    // A break, or a reader of standard output that has gone: either stops
    // the conversion in progress between two blocks.
    class Stops final : public BreakFlag {
    public:
        Stops(const BreakFlag& breaks, const std::atomic<bool>& readerLeft)
            : breaks_(breaks), readerLeft_(readerLeft) {}
        bool isSet() const override { return readerLeft_ || breaks_.isSet(); }
        int exitStatus() const override { return breaks_.exitStatus(); }
        void clear() override {}

    private:
        const BreakFlag& breaks_;
        const std::atomic<bool>& readerLeft_;  // set where the reports are written, seen by the workers
    };

    FileSystem& files_;
    StandardStreams& streams_;
    const BreakFlag& breaks_;
    ReaderGone readerGone_;
    SerialPortOpener openPort_;
    bool outputFailed_ = false;
    bool utf8_ = false;  // the request's --encoding=utf-8
    Escaping::NameCharacters names_;
    std::atomic<bool> readerLeft_{false};
    Stops stops_;
};
