#pragma once

// The console window of a program started on its own (a double-click, a
// shortcut, a file dropped on the .exe): Windows closes it the moment the
// program ends, and the last message with it. A program that shares its
// console with the shell it was started from leaves it to the shell.
namespace LoneConsole {

// The line shown before the wait, on a line of its own.
inline constexpr char16_t prompt[] = u"Press any key to close this window.";

// Whether this program is the only one on its console.
bool isAlone();

// Shows the prompt and waits for a key pressed from now on (a Shift or a
// Ctrl alone is none), then ends the line. Keys typed before are dropped.
void waitForKey();

}  // namespace LoneConsole
