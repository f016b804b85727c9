#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

// What to start and how: the standard input is a pipe fed with `input` and
// then closed, the standard output and error are pipes read to the end.
struct ChildRequest {
    std::vector<std::string> arguments;  // the program first; found on PATH
    std::string directory;               // the working directory; empty: ours
    std::string input;
    bool inputClosed = false;     // start the child with descriptor 0 closed
    bool outputClosed = false;    // start the child with descriptor 1 closed
    bool sigpipeBlocked = false;  // start the child with SIGPIPE blocked, as a parent may leave it
    // When not empty: close the reading end of the output pipe as soon as
    // this text has been read, so that the child's next write finds no reader.
    std::string closeOutputAfter;
    // A child still running after this long is killed; the outcome says so.
    std::chrono::milliseconds limit{60000};
    // Output beyond this many bytes is read and dropped; the outcome says so.
    std::size_t outputLimit = 8u << 20;
};

struct ChildOutcome {
    bool ended = false;      // false: it was still running at the limit and was killed
    int status = -1;         // the exit status, or 128 + the signal that ended it
    bool signalled = false;  // ended by a signal rather than by exit
    std::string output;
    std::string errors;
    bool outputOverflowed = false;
};

// Runs one child process to its end, in its own process group so that a
// child killed at the limit takes its own children with it.
class ChildProcess {
public:
    static ChildOutcome run(const ChildRequest& request);
};
