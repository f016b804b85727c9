#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <string>

// A pseudo-terminal pair, its terminal side in raw mode: what a test writes
// on the controlling side is what the terminal sends, keys and answers
// alike. Both sides are closed when it goes.
class RawPseudoTerminal {
public:
    RawPseudoTerminal() {
        controller = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (controller < 0 || ::grantpt(controller) != 0 || ::unlockpt(controller) != 0) return;
        terminal = ::open(::ptsname(controller), O_RDWR | O_NOCTTY);
        termios modes{};
        if (terminal < 0 || ::tcgetattr(terminal, &modes) != 0) return;
        ::cfmakeraw(&modes);
        raw_ = ::tcsetattr(terminal, TCSANOW, &modes) == 0;
    }
    ~RawPseudoTerminal() {
        if (terminal >= 0) ::close(terminal);
        if (controller >= 0) ::close(controller);
    }
    RawPseudoTerminal(const RawPseudoTerminal&) = delete;
    RawPseudoTerminal& operator=(const RawPseudoTerminal&) = delete;

    // Whether the system gave a pseudo-terminal at all, and set it raw.
    bool available() const { return controller >= 0 && terminal >= 0; }
    bool raw() const { return raw_; }
    // Writes the bytes on the controlling side; whether all went.
    bool send(const std::string& bytes) const {
        return ::write(controller, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    }

    int controller = -1;
    int terminal = -1;

private:
    bool raw_ = false;
};
