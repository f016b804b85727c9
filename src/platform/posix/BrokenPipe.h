#pragma once

// SIGPIPE, the signal the kernel sends a program that writes to a pipe
// whose reader has gone: a program in a pipeline ends by it, silently, so
// that the shell sees the signal (status 141) and says nothing either.
namespace BrokenPipe {

// Whether the program was started with SIGPIPE ignored; then such a write
// is an error like any other. Asked before a SignalWatch takes the signal.
bool signalIgnored();

// Ends the program by SIGPIPE's default action.
[[noreturn]] void endBySignal();

}  // namespace BrokenPipe
