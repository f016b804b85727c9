/*
 * Runs the command line inside the test's own process, with output and error sent to files that
 * are read back into the result once it has finished.
 */
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "frontends/cli/CommandLine.h"
#include "support/ConsoleFakes.h"
#include "support/RedirectedFileSystem.h"
#include "support/TemporaryDirectory.h"

// The program started with arguments, its standard streams in files.
struct Started {
    int status = -1;
    std::string output;
    std::string error;
};

// A negative input stands for an empty one, read from /dev/null. An input handle that is passed in
// stays open and remains the caller's to close.
inline Started start(std::vector<std::string> arguments, int input = -1, const char* outputName = nullptr) {
    TemporaryDirectory streams;
    const std::string outputFile = outputName != nullptr ? outputName : streams / "stdout";
    const std::string errorFile = streams / "stderr";
    const int output = ::open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int error = ::open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int noInput = ::open("/dev/null", O_RDONLY);

    Started started;
    RedirectedFileSystem disk(input >= 0 ? input : noInput, output, error);
    const FakeBreakFlag breaks;
    CommandLine commandLine(disk, disk, breaks);
    started.status = commandLine.execute(CommandLine::parse(arguments));
    ::close(output);
    ::close(error);
    ::close(noInput);
    // With an output name given, the text stays in that file and the field stays empty.
    if (outputName == nullptr) started.output = TemporaryDirectory::read(outputFile);
    started.error = TemporaryDirectory::read(errorFile);
    return started;
}
