#pragma once

// Thrown to end the program from deep inside the run (Ctrl-Break, the end of
// keyboard input, the fatal report); the entry point returns its status.
struct ProgramEnd {
    int status;
};
