/*
 * Opens a serial line for one program at a time, sets it to a profile and moves bytes over it with
 * time limits. open claims the port before configure changes its settings, then reads them back to
 * see what the driver really took. The descriptor is non-blocking, so the waiting of read and
 * write happens in await, through poll. A result of 0 bytes means nothing was moved this time,
 * while lasting trouble is thrown as a Failure.
 */
#include "platform/posix/SerialPort.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <thread>
#include <utility>

namespace {

struct Speed {
    unsigned baud;
    speed_t constant;
};

// A rate missing from this table is refused before the port is touched; the constants need not
// equal the rates they stand for, hence the pairs.
constexpr std::array<Speed, 14> speeds = {{{110, B110},
                                           {300, B300},
                                           {600, B600},
                                           {1200, B1200},
                                           {2400, B2400},
                                           {4800, B4800},
                                           {9600, B9600},
                                           {19200, B19200},
                                           {38400, B38400},
                                           {57600, B57600},
                                           {115200, B115200},
                                           {230400, B230400},
                                           {460800, B460800},
                                           {921600, B921600}}};

// Never returning matters to configure, which uses the speed it looked up right after the check
// that refuses an unknown one.
[[noreturn]] void refuse(const std::string&, const std::string& words) {
    throw SerialLine::Failure(words);
}

// Why the port could not be opened, in the words a user can act on.
std::string openFailure(const std::string& name, int number) {
    switch (number) {
        case ENOENT: return "no such port";
        case EBUSY: return "in use by another program";
        case EACCES:
        case EPERM: {
            struct stat status {};
            // These words stay when the port's status or the group's name cannot be had, and still
            // make a full sentence after "join the group".
            std::string group = "that owns the port";
            if (::stat(name.c_str(), &status) == 0) {
                if (const struct group* owner = ::getgrgid(status.st_gid))
                    group = "'" + std::string(owner->gr_name) + "'";
            }
            // A leading quote marks a group name that was found: 'uucp' is put into the command
            // without its quotes. Otherwise the command names dialout as an example.
            return "permission denied; join the group " + group + " (for example: sudo usermod -aG " +
                   (group.starts_with('\'') ? group.substr(1, group.size() - 2) : std::string("dialout")) +
                   " $USER) and log in again";
        }
        default: return std::strerror(number);
    }
}

// The slaves of the system's pseudo-terminals have the major numbers
// 136 to 143.
bool isPseudoTerminal(int descriptor) {
    struct stat status {};
    // If the status cannot be read, the port counts as a real line, so configure still checks its
    // frame.
    if (::fstat(descriptor, &status) != 0) return false;
    const unsigned major = ::major(status.st_rdev);
    return major >= 136 && major <= 143;
}

void configure(int descriptor, const std::string& name, const SerialProfile& profile) {
    const auto speed = std::find_if(speeds.begin(), speeds.end(),
                                    [&](const Speed& candidate) { return candidate.baud == profile.baud; });
    if (speed == speeds.end()) refuse(name, "the port cannot be set to " + std::to_string(profile.baud) + " baud");
    termios settings{};
    if (::tcgetattr(descriptor, &settings) != 0) refuse(name, "not a serial port");
    ::cfmakeraw(&settings);
    // With these off, the driver passes the XON and XOFF bytes on as data instead of acting on
    // them, and leaves the eighth bit alone.
    settings.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | INPCK | ISTRIP);
    // The frame bits are cleared first because the settings came from the port and may hold an
    // earlier user's; the lines below only add bits.
    settings.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    // CLOCAL makes the driver ignore the modem's carrier line, and CREAD turns the receiver on.
    // Any dataBits other than 7 gives 8.
    settings.c_cflag |= CLOCAL | CREAD | (profile.dataBits == 7 ? CS7 : CS8);
    // PARENB alone means even parity, and PARODD turns it to odd: 7 data bits, even parity and 1
    // stop bit come out as CS7 | PARENB.
    if (profile.parity != SerialProfile::Parity::None) settings.c_cflag |= PARENB;
    if (profile.parity == SerialProfile::Parity::Odd) settings.c_cflag |= PARODD;
    if (profile.stopBits == 2) settings.c_cflag |= CSTOPB;
    if (profile.handshake == SerialProfile::Handshake::RtsCts) settings.c_cflag |= CRTSCTS;
    // With both at 0 a read returns at once with what has arrived; the waiting is left to await.
    settings.c_cc[VMIN] = 0;
    settings.c_cc[VTIME] = 0;
    ::cfsetispeed(&settings, speed->constant);
    ::cfsetospeed(&settings, speed->constant);
    // What came before the program had the port is not the control's
    // answer; it is dropped before the settings, so that nothing the
    // control sends once they are in force is lost.
    ::tcflush(descriptor, TCIOFLUSH);
    // A port takes what it can of the settings, and says EINVAL only when
    // it took none of them (as a pseudo-terminal does when it is set up a
    // second time): what it took is read back. A pseudo-terminal (the
    // simulated control's) has no line to make a frame on, and always
    // reports 8 bits without parity.
    if (::tcsetattr(descriptor, TCSANOW, &settings) != 0 && errno != EINVAL) {
        refuse(name, "the port refuses the profile's settings");
    }
    termios taken{};
    constexpr tcflag_t checked = CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS;
    const bool framed = !isPseudoTerminal(descriptor);
    // On a pseudo-terminal the frame is not compared, but failing to read the settings back still
    // refuses it.
    if (::tcgetattr(descriptor, &taken) != 0 || (framed && (taken.c_cflag & checked) != (settings.c_cflag & checked))) {
        refuse(name, "the port cannot make the profile's frame (" + std::to_string(profile.dataBits) +
                         " data bits, parity and stop bits) or handshake");
    }
    // The speed is compared for pseudo-terminals too, since a successful tcsetattr may have
    // applied only part of what was asked.
    if (::cfgetospeed(&taken) != speed->constant) {
        refuse(name, "the port refuses " + std::to_string(profile.baud) + " baud");
    }
}

}  // namespace

std::unique_ptr<SerialLine> SerialPort::open(const std::string& name, const SerialProfile& profile) {
    // O_NOCTTY keeps the port from becoming the program's controlling terminal, and O_NONBLOCK
    // keeps the open from waiting for a carrier.
    const int descriptor = ::open(name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) refuse(name, openFailure(name, errno));
    // From here on the object owns the descriptor, so each refusal below closes it on the way out.
    std::unique_ptr<SerialPort> port(new SerialPort(descriptor));
    if (::isatty(descriptor) == 0) refuse(name, "not a serial port");
    // The lock is advisory and stops only programs that also ask for it; TIOCEXCL below makes
    // later opens by ordinary users fail with EBUSY, which openFailure puts in the same words.
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) refuse(name, "in use by another program");
    if (::ioctl(descriptor, TIOCEXCL) != 0) refuse(name, "in use by another program");
    configure(descriptor, name, profile);
    return port;
}

SerialPort::~SerialPort() {
    ::ioctl(descriptor_, TIOCNXCL);
    ::close(descriptor_);
}

// True means the port is worth trying now. False means the limit passed or a signal came, so it
// can return before the limit is up.
bool SerialPort::await(short events, Milliseconds limit) {
    pollfd watched{descriptor_, events, 0};
    const int ready = ::poll(&watched, 1, static_cast<int>(limit.count()));
    if (ready < 0 && errno == EINTR) return false;
    if (ready < 0) throw Failure(std::string("poll: ") + std::strerror(errno));
    if (ready == 0) return false;
    // A hang-up reported together with the awaited event does not throw here, so bytes that
    // arrived before it can still be read.
    if ((watched.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0 && (watched.revents & events) == 0) {
        throw Failure("the line was hung up");
    }
    return true;
}

// The port may take fewer bytes than offered: of 100, perhaps 60, and 60 is returned. Sending the
// rest is up to the caller.
std::size_t SerialPort::write(std::span<const char> bytes, Milliseconds limit) {
    if (bytes.empty() || !await(POLLOUT, limit)) return 0;
    const ssize_t written = ::write(descriptor_, bytes.data(), bytes.size());
    if (written < 0) {
        if (errno == EAGAIN || errno == EINTR) return 0;
        throw Failure(std::string("write error: ") + std::strerror(errno));
    }
    return static_cast<std::size_t>(written);
}

std::size_t SerialPort::read(std::span<char> into, Milliseconds limit) {
    if (!await(POLLIN, limit)) return 0;
    const ssize_t got = ::read(descriptor_, into.data(), into.size());
    if (got < 0) {
        // poll's answer is no promise, so finding nothing after all counts as a wait that brought
        // no bytes.
        if (errno == EAGAIN || errno == EINTR) return 0;
        if (errno == EIO) throw Failure("the line was hung up");
        throw Failure(std::string("read error: ") + std::strerror(errno));
    }
    return static_cast<std::size_t>(got);
}

std::size_t SerialPort::waitingToGo() {
    int queued = 0;
    // A port that cannot tell its queue length counts as empty, which also ends drain at once.
    if (::ioctl(descriptor_, TIOCOUTQ, &queued) != 0 || queued < 0) return 0;
    return static_cast<std::size_t>(queued);
}

// Looks at the output queue every 5 ms until it is empty or the time is up. Bytes may remain at
// the end, and the caller is not told; waitingToGo can say.
void SerialPort::drain(Milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (waitingToGo() > 0 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(Milliseconds(5));
    }
}
