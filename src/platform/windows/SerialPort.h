#pragma once

#include <memory>
#include <span>
#include <string>

#include "frontends/serial/SerialLine.h"
#include "frontends/serial/SerialProfile.h"

// A serial port of Windows (COM1 to COM256, opened as \\.\COMn so that
// COM10 and above are found too), with the profile's settings. Windows
// opens a communications port for one program at a time: a port another
// program holds is refused. Timeouts are the sender's and the receiver's
// own, through COMMTIMEOUTS. XON/XOFF is left to the sender, which must
// see the control's DC1 and DC3 itself; RTS/CTS is the port's hardware
// handshake.
class SerialPort final : public SerialLine {
public:
    // Raises SerialLine::Failure with the words to show: a port that is
    // missing, held by another program, or that refuses a setting.
    static std::unique_ptr<SerialLine> open(const std::string& name, const SerialProfile& profile);

    ~SerialPort() override;
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    std::size_t write(std::span<const char> bytes, Milliseconds limit) override;
    std::size_t read(std::span<char> into, Milliseconds limit) override;
    std::size_t waitingToGo() override;
    void drain(Milliseconds limit) override;

private:
    explicit SerialPort(void* handle) : handle_(handle) {}
    // Sets the time limits of the next read or write.
    void limitTo(Milliseconds read, Milliseconds write);

    void* handle_;
};
