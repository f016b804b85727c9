/*
 * Opens a Windows serial port, sets it to a profile and moves bytes through it with a time limit
 * on each call. Opening turns the name into a device path, takes the port unshared, applies the
 * settings and reads them back; a step that fails throws SerialLine::Failure. Reads and writes are
 * synchronous, and each first sets the port's time limits, which stay with the handle until the
 * next call replaces them. Running out of time is no failure: the caller gets the count moved so
 * far.
 */
#include "platform/windows/SerialPort.h"

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <optional>
#include <thread>

#include "platform/windows/WideText.h"

namespace {

[[noreturn]] void refuse(const std::string& words) {
    throw SerialLine::Failure(words);
}

// COM1 to COM9 may be opened by their names; COM10 and above only as
// \\.\COMn, which serves for all of them.
std::string deviceName(const std::string& name) {
    // A name already in device form passes unchanged; otherwise "com12:" becomes "COM12" and then
    // \\.\COM12.
    if (name.starts_with("\\\\.\\")) return name;
    std::string upper = name;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char letter) { return static_cast<char>(std::toupper(letter)); });
    if (upper.ends_with(':')) upper.pop_back();
    return "\\\\.\\" + upper;
}

std::string openFailure(DWORD code) {
    switch (code) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND: return "no such port";
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION: return "in use by another program";
        default: return "cannot be opened (Windows error " + std::to_string(code) + ")";
    }
}

// Starts from the port's present state, so that fields not set here keep their values. Throws when
// a setting is refused; the caller must already own the handle through an object that closes it.
void configure(HANDLE port, const SerialProfile& profile) {
    DCB settings{};
    settings.DCBlength = sizeof settings;
    if (!GetCommState(port, &settings)) refuse("not a serial port");
    settings.BaudRate = profile.baud;
    settings.fBinary = TRUE;
    settings.ByteSize = static_cast<BYTE>(profile.dataBits);
    settings.fParity = profile.parity == SerialProfile::Parity::None ? FALSE : TRUE;
    settings.Parity = profile.parity == SerialProfile::Parity::Even  ? EVENPARITY
                      : profile.parity == SerialProfile::Parity::Odd ? ODDPARITY
                                                                     : NOPARITY;
    // Any count other than 2 gives one stop bit.
    settings.StopBits = profile.stopBits == 2 ? TWOSTOPBITS : ONESTOPBIT;
    // The sender follows the control's DC1 and DC3 itself.
    settings.fOutX = FALSE;
    settings.fInX = FALSE;
    settings.fErrorChar = FALSE;
    settings.fNull = FALSE;
    settings.fAbortOnError = FALSE;
    settings.fDsrSensitivity = FALSE;
    settings.fOutxDsrFlow = FALSE;
    settings.fDtrControl = DTR_CONTROL_ENABLE;
    // With RTS/CTS the driver holds back output while CTS is off and works RTS by itself;
    // otherwise RTS is simply kept on and CTS is ignored.
    const bool hardware = profile.handshake == SerialProfile::Handshake::RtsCts;
    settings.fOutxCtsFlow = hardware ? TRUE : FALSE;
    settings.fRtsControl = hardware ? RTS_CONTROL_HANDSHAKE : RTS_CONTROL_ENABLE;
    if (!SetCommState(port, &settings)) {
        refuse("the port cannot be set to " + std::to_string(profile.baud) + " baud, " +
               std::to_string(profile.dataBits) + " data bits, that parity and " + std::to_string(profile.stopBits) +
               " stop bits");
    }
    // A port takes what it can of the settings: what it took is read back.
    DCB taken{};
    taken.DCBlength = sizeof taken;
    // Only speed and frame are compared: a port asked for 7 data bits that reports 8 is refused
    // here, although SetCommState succeeded. The flow control fields are not checked.
    if (!GetCommState(port, &taken) || taken.BaudRate != settings.BaudRate || taken.ByteSize != settings.ByteSize ||
        taken.Parity != settings.Parity || taken.StopBits != settings.StopBits) {
        refuse("the port cannot make the profile's frame (" + std::to_string(profile.dataBits) +
               " data bits, parity and stop bits) at " + std::to_string(profile.baud) + " baud");
    }
    // Bytes queued before the port had these settings are dropped in both directions.
    PurgeComm(port, PURGE_RXCLEAR | PURGE_TXCLEAR | PURGE_RXABORT | PURGE_TXABORT);
}

// Negative limits become 0. The top is MAXDWORD - 1 because a read total of MAXDWORD would fall
// outside the special case limitTo relies on.
DWORD millisecondsOf(SerialLine::Milliseconds limit) {
    return static_cast<DWORD>(std::clamp<long long>(limit.count(), 0, MAXDWORD - 1));
}

}  // namespace

std::unique_ptr<SerialLine> SerialPort::open(const std::string& name, const SerialProfile& profile) {
    // A communications port is opened for one program alone (no sharing).
    const std::optional<std::wstring> device = WideText::fromUtf8(deviceName(name));
    if (!device) refuse("no such port");
    HANDLE handle = CreateFileW(device->c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) refuse(openFailure(GetLastError()));
    // Owns the handle before configure runs, so that a refused setting closes the port again.
    std::unique_ptr<SerialPort> port(new SerialPort(handle));
    configure(handle, profile);
    return port;
}

SerialPort::~SerialPort() {
    CloseHandle(static_cast<HANDLE>(handle_));
}

void SerialPort::limitTo(Milliseconds read, Milliseconds write) {
    COMMTIMEOUTS limits{};
    // An interval of MAXDWORD with both read totals left at zero makes ReadFile return at once
    // with whatever is buffered, even nothing.
    if (read.count() == 0) {
        // What has come, at once.
        limits.ReadIntervalTimeout = MAXDWORD;
    } else {
        // What has come, or the first bytes within the limit.
        limits.ReadIntervalTimeout = MAXDWORD;
        // With interval and multiplier both MAXDWORD, ReadFile returns what is buffered, or waits
        // up to the constant for the first byte; it does not wait to fill the buffer.
        limits.ReadTotalTimeoutMultiplier = MAXDWORD;
        limits.ReadTotalTimeoutConstant = millisecondsOf(read);
    }
    // A write total of zero means no time limit to Windows, so a limit of 0 is raised to 1 ms.
    limits.WriteTotalTimeoutConstant = std::max<DWORD>(1, millisecondsOf(write));
    if (!SetCommTimeouts(static_cast<HANDLE>(handle_), &limits)) throw Failure("the port refuses its time limits");
}

std::size_t SerialPort::write(std::span<const char> bytes, Milliseconds limit) {
    // Returns before the time limits are touched.
    if (bytes.empty()) return 0;
    limitTo(Milliseconds(0), limit);
    DWORD written = 0;
    if (!WriteFile(static_cast<HANDLE>(handle_), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr)) {
        const DWORD code = GetLastError();
        // The count may be short of the span; the rest is the caller's to send again.
        if (code == ERROR_TIMEOUT || code == ERROR_OPERATION_ABORTED) return written;
        throw Failure("write error (Windows error " + std::to_string(code) + ")");
    }
    return written;
}

std::size_t SerialPort::read(std::span<char> into, Milliseconds limit) {
    // Nothing is written during this call, so the write limit is only a filler; write sets its
    // own.
    limitTo(limit, Milliseconds(1));
    DWORD got = 0;
    if (!ReadFile(static_cast<HANDLE>(handle_), into.data(), static_cast<DWORD>(into.size()), &got, nullptr)) {
        const DWORD code = GetLastError();
        if (code == ERROR_TIMEOUT || code == ERROR_OPERATION_ABORTED) return got;
        throw Failure("read error (Windows error " + std::to_string(code) + ")");
    }
    // A port that had nothing to give within a zero limit: the wait the
    // limit asked for is the caller's, as on the other systems.
    return got;
}

std::size_t SerialPort::waitingToGo() {
    DWORD errors = 0;
    COMSTAT status{};
    // A failed query counts as an empty queue, which also lets drain stop.
    if (!ClearCommError(static_cast<HANDLE>(handle_), &errors, &status)) return 0;
    return status.cbOutQue;
}

// Looks at the output queue every 5 ms until it is empty or the limit has passed. It returns no
// result, so bytes may still be queued afterwards; waitingToGo tells.
void SerialPort::drain(Milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (waitingToGo() > 0 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(Milliseconds(5));
    }
}
