/*
 * Drives one private tmux server for an end-to-end test by running the tmux program once for each
 * request. The constructor starts the server and its single session in one invocation, and the
 * requests after that go through tmux(), which finds the same server again by the socket name made
 * at construction. Screen text, cursor and flags are not kept up to date here: each question asks
 * tmux anew, and only waitUntil() stores what it saw. The socket's path has to be learned while
 * the server lives, because the destructor removes the socket after killing it.
 */
#include "e2e/TmuxSession.h"

#include <unistd.h>

#include <atomic>
#include <sstream>
#include <thread>

#include "e2e/ChildProcess.h"

namespace {

// One fixed name is enough, since every session has a server of its own.
constexpr const char* sessionName = "e2e";
constexpr std::chrono::milliseconds commandLimit{15000};
constexpr std::chrono::milliseconds pollInterval{50};

// The process id keeps test programs running side by side apart, the counter the sessions within
// one: process 4321 gets cc300e2e-4321-0, then cc300e2e-4321-1.
std::string uniqueSocketName() {
    static std::atomic<int> sessions{0};
    return "cc300e2e-" + std::to_string(::getpid()) + "-" + std::to_string(sessions++);
}

// Without a newline find() gives npos and the whole text is returned, so an empty answer stays
// empty.
std::string firstLine(const std::string& text) {
    return text.substr(0, text.find('\n'));
}

}  // namespace

TmuxSession::TmuxSession(const std::string& directory, const std::string& command, int historyLimit)
    : socket_(uniqueSocketName()) {
    // The options are set before the session exists, so that the program
    // starts on the finished terminal: no status line to take a row away,
    // no wait after ESC, the pane kept when its command ends.
    ChildRequest request;
    // Each ";" is an argument by itself, which tmux takes as the end of one command, so all of
    // them run in order within one invocation.
    request.arguments = {"tmux",
                         "-u",
                         "-L",
                         socket_,
                         "-f",
                         "/dev/null",
                         "start-server",
                         ";",
                         "set-option",
                         "-g",
                         "escape-time",
                         "0",
                         ";",
                         "set-option",
                         "-g",
                         "status",
                         "off",
                         ";",
                         "set-option",
                         "-g",
                         "remain-on-exit",
                         "on",
                         ";",
                         "set-option",
                         "-g",
                         "default-terminal",
                         "xterm-256color",
                         ";",
                         "set-option",
                         "-g",
                         "history-limit",
                         std::to_string(historyLimit),
                         ";",
                         "new-session",
                         "-d",
                         "-s",
                         sessionName,
                         "-x",
                         "80",
                         "-y",
                         "25",
                         "-c",
                         directory,
                         command};
    request.limit = commandLimit;
    const ChildOutcome outcome = ChildProcess::run(request);
    started_ = outcome.ended && outcome.status == 0;
    // After a failed start the path stays empty, and the destructor then has nothing to unlink.
    if (started_) socketPath_ = firstLine(tmux({"display-message", "-p", "#{socket_path}"}));
}

TmuxSession::~TmuxSession() {
    tmux({"kill-server"});
    // The server leaves its socket behind.
    if (!socketPath_.empty()) ::unlink(socketPath_.c_str());
}

// With -l tmux does not look up key names, so "Enter" arrives as five letters.
void TmuxSession::type(std::string_view text) const {
    if (!text.empty()) tmux({"send-keys", "-t", sessionName, "-l", text});
}

void TmuxSession::press(std::string_view key) const {
    tmux({"send-keys", "-t", sessionName, key});
}

// The first line of the answer holds the cursor, such as "3 10 1" for row 3, column 10, shown; the
// pane's rows follow it.
ScreenCapture TmuxSession::capture() const {
    // One request for both, so that the cursor belongs to the text.
    const std::string answer =
        tmux({"display-message", "-p", "-t", sessionName, "#{cursor_y} #{cursor_x} #{cursor_flag}", ";", "capture-pane",
              "-p", "-t", sessionName});
    std::istringstream cursorLine(answer.substr(0, answer.find('\n')));
    // These values remain when the answer is empty: no position, and a cursor taken as visible.
    int y = -1, x = -1, visible = 1;
    cursorLine >> y >> x >> visible;
    const std::size_t textStart = answer.find('\n');
    return {textStart == std::string::npos ? std::string_view() : std::string_view(answer).substr(textStart + 1), y, x,
            visible != 0};
}

// tmux numbers the visible rows from 0, so -1 is the line just above them and "-" the oldest one
// kept.
std::string TmuxSession::history() const {
    return tmux({"capture-pane", "-p", "-t", sessionName, "-S", "-", "-E", "-1"});
}

bool TmuxSession::waitUntil(const Condition& condition, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The look comes before the clock, so even a limit of zero gets one look.
    for (;;) {
        last_ = capture();
        if (condition(last_)) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(pollInterval);
    }
}

void TmuxSession::resize(int rows, int columns) const {
    tmux({"resize-window", "-t", sessionName, "-x", std::to_string(columns), "-y", std::to_string(rows)});
}

int TmuxSession::serverProcess() const {
    // The leading zero turns an empty answer into 0, where stoi would throw; "4321" is still read
    // as decimal 4321.
    return std::stoi("0" + firstLine(tmux({"display-message", "-p", "#{pid}"})));
}

std::string TmuxSession::styledScreen() const {
    return tmux({"capture-pane", "-p", "-e", "-t", sessionName});
}

std::string TmuxSession::paneFlags() const {
    return firstLine(tmux({"display-message", "-p", "-t", sessionName, "#{cursor_flag} #{wrap_flag}"}));
}

void TmuxSession::recordOutput(const std::string& name) const {
    // With -o a second call closes the running pipe instead of opening another. The name stands in
    // single quotes for the shell, so it must not contain one.
    tmux({"pipe-pane", "-o", "-t", sessionName, "exec cat >> '" + name + "'"});
}

std::string TmuxSession::terminalDevice() const {
    return firstLine(tmux({"display-message", "-p", "-t", sessionName, "#{pane_tty}"}));
}

// This is the session's only pane, so the session ends with it and later requests have no target.
void TmuxSession::closePane() const {
    tmux({"kill-pane", "-t", sessionName});
}

// Only the output comes back; a failed or timed-out command is not reported apart from it.
std::string TmuxSession::tmux(std::initializer_list<std::string_view> command) const {
    ChildRequest request;
    request.arguments = {"tmux", "-u", "-L", socket_, "-f", "/dev/null"};
    for (const auto part : command) request.arguments.emplace_back(part);
    request.limit = commandLimit;
    return ChildProcess::run(request).output;
}
