#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

#include "text/Text.h"

// The descriptors of the three standard streams, so that a caller can put
// other files in their place.
struct StandardStreams {
    int input = STDIN_FILENO;
    int output = STDOUT_FILENO;
    int error = STDERR_FILENO;
};

// The program started with arguments: options in the GNU form, then the
// conversion of each file named without the dialogue. Standard output gets
// one line "FILE -> OUTPUT" per converted file (or the converted program
// for "-"), standard error one line per failure, naming the file and the
// reason; all of it is UTF-8.
class CommandLine {
public:
    static constexpr int allConverted = 0;
    static constexpr int someFailed = 1;
    static constexpr int usageError = 2;
    static constexpr std::string_view programName = "cc300to850";

    enum class Action { Convert, ShowHelp, ShowVersion, RefuseUsage };

    struct Request {
        Action action = Action::Convert;
        Text subprogramMode;  // "Y" for --subprogram, "N" for --main
        std::vector<std::string> files;
        std::string problem;  // what is wrong with the command line
    };

    // The arguments after the program's name. Options and files may come
    // in any order; "--" ends the options and "-" is a file. --help and
    // --version act where they stand, so an error before them wins.
    static Request parse(const std::vector<std::string>& arguments);

    static std::string helpText();
    static std::string versionText();

    explicit CommandLine(StandardStreams streams) : streams_(streams) {}

    // Carries out the request and returns the exit status.
    int execute(const Request& request);

private:
    int convertAll(const Request& request);
    // Writes to standard output; a failure is reported once and makes the
    // exit status 1.
    void print(std::string_view text);
    void complain(std::string_view text);

    StandardStreams streams_;
    bool outputFailed_ = false;
};

// The entry point for a start with arguments; returns the exit status.
int runCommandLine(int argc, char** argv);
int runCommandLine(int argc, char** argv, StandardStreams streams);
