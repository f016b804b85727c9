#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "e2e/ScreenCapture.h"

// A terminal of exactly 80x25 for one test: a private tmux server (its own
// socket, no configuration file) with one session whose only pane runs
// `command` through sh in `directory`, with TERM=xterm-256color. The pane
// stays on the screen after its command has ended, and keeps historyLimit
// lines scrolled off its top. The server is killed,
// with whatever still runs in it, when the session goes.
class TmuxSession {
public:
    using Condition = std::function<bool(const ScreenCapture&)>;
    static constexpr std::chrono::milliseconds patience{10000};

    // tmux's own default for the lines a pane keeps above its top.
    static constexpr int defaultHistoryLimit = 2000;

    TmuxSession(const std::string& directory, const std::string& command, int historyLimit = defaultHistoryLimit);
    ~TmuxSession();
    TmuxSession(const TmuxSession&) = delete;
    TmuxSession& operator=(const TmuxSession&) = delete;

    // Whether the server and the session came up.
    bool started() const { return started_; }

    // Types the text as it stands, one key per character.
    void type(std::string_view text) const;
    // Presses one key by its tmux name: Enter, Escape, BSpace, Left, C-c, C-z.
    void press(std::string_view key) const;

    ScreenCapture capture() const;
    // The pane's rows with their colours and attributes as escape sequences.
    std::string styledScreen() const;
    // The lines scrolled off the top of the pane, oldest first.
    std::string history() const;
    // Looks at the screen again and again until `condition` holds or
    // `limit` has passed; the last look is kept for failure messages.
    bool waitUntil(const Condition& condition, std::chrono::milliseconds limit = patience);
    const ScreenCapture& lastCapture() const { return last_; }

    // Gives the window, and with it the pane, a new size, as a user who
    // drags the terminal's corner would.
    void resize(int rows, int columns) const;

    // The tmux server's process, to stop and continue it as a terminal
    // that stops reading and then reads again.
    int serverProcess() const;

    // Whether the pane's cursor is shown and its autowrap on, as tmux tells:
    // "1 1" when both are.
    std::string paneFlags() const;

    // Appends every byte the pane's programs write from now on to the file
    // `name`, as they write them.
    void recordOutput(const std::string& name) const;

    // The pane's terminal device, such as /dev/pts/3.
    std::string terminalDevice() const;
    // Closes the pane's terminal as a vanished terminal would, hanging up
    // on everything that runs in it.
    void closePane() const;

private:
    std::string tmux(std::initializer_list<std::string_view> command) const;

    std::string socket_;
    std::string socketPath_;
    bool started_ = false;
    ScreenCapture last_;
};
