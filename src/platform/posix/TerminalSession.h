#pragma once

#include <termios.h>
#include <optional>

#include "frontends/dialogue/HandBack.h"
#include "frontends/dialogue/ScreenModel.h"
#include "platform/posix/SignalWatch.h"
#include "platform/posix/TerminalRenderer.h"

// The program's hold on the terminal. When standard input is a terminal,
// enter() puts it in raw mode: no echo, no line editing, every byte passed
// on as typed, but the interrupt key still raising SIGINT (on a terminal
// that is not the controlling terminal, passed on as a byte too). finish() brings
// the screen up to date a last time and hands the terminal back: attributes
// reset, autowrap on, the cursor shown in column 1 of the row the prompt
// place gives (TerminalRenderer::handBack), the keys typed but
// not read thrown away, the modes as they were, set at once rather than
// after the output has drained. There is no alternate screen, so the
// terminal keeps showing the screen and the shell's prompt follows below
// it. The destructor hands the terminal back too, on any way out that
// skipped finish(); a second finish() does nothing.
//
// Started in the background (`cc300to850 &`), enter() stops the program
// until the shell brings it to the foreground; a signal that ends the
// program ends that wait too, and the terminal is then never touched.
class TerminalSession {
public:
    TerminalSession(int inputFd, SignalWatch& signals, TerminalRenderer& renderer)
        : inputFd_(inputFd), signals_(signals), renderer_(renderer) {}
    ~TerminalSession();
    TerminalSession(const TerminalSession&) = delete;
    TerminalSession& operator=(const TerminalSession&) = delete;

    void enter();
    void finish(ScreenModel& screen, PromptPlace place = PromptPlace::BelowTheScreen);

    // The modes the program reads keys in, made from the terminal's own;
    // on a terminal that is not the controlling one, the keys that would
    // raise signals come as bytes.
    static termios rawModesFrom(const termios& modes, bool controlling = true);

private:
    // False when a recorded signal ended the wait.
    bool waitForTheForeground();
    void restoreModes();

    int inputFd_;
    SignalWatch& signals_;
    TerminalRenderer& renderer_;
    std::optional<termios> savedModes_;
    bool finished_ = false;
};
