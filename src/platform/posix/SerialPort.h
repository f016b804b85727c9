#pragma once

#include <memory>
#include <span>
#include <string>

#include "frontends/serial/SerialLine.h"
#include "frontends/serial/SerialProfile.h"

// A serial port of the system (/dev/ttyS0, /dev/ttyUSB0, /dev/ttyACM0, or
// any terminal device named), raw, with the profile's settings. It is held
// exclusively: TIOCEXCL keeps other programs out while it is open, and an
// exclusive flock(2), the lock that the common terminal programs take, is
// refused while another program holds it. Timeouts are the sender's and the
// receiver's own, through poll(2). XON/XOFF is left to the sender, which
// must see the control's DC1 and DC3 itself; RTS/CTS is the port's
// hardware handshake.
class SerialPort final : public SerialLine {
public:
    // Raises SerialLine::Failure with the words to show: a port that is
    // missing, held by another program, not allowed (and the group to
    // join), not a terminal, or that refuses a setting.
    static std::unique_ptr<SerialLine> open(const std::string& name, const SerialProfile& profile);

    ~SerialPort() override;
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    std::size_t write(std::span<const char> bytes, Milliseconds limit) override;
    std::size_t read(std::span<char> into, Milliseconds limit) override;
    std::size_t waitingToGo() override;
    void drain(Milliseconds limit) override;

private:
    explicit SerialPort(int descriptor) : descriptor_(descriptor) {}
    // Waits for the events within the limit; false when the limit passed.
    bool await(short events, Milliseconds limit);

    int descriptor_;
};
