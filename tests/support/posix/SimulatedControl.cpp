/*
 * Plays the far end of a serial line on the master side of a pseudo-terminal, with its own clocks
 * giving the pace that the terminal lacks. The constructor sets up the pair, then starts a thread
 * that in each pass takes due characters off the line, drains the input buffer and puts out
 * waiting bytes. Callers queue bytes or a reply and wait for results, sharing the tally and the
 * outgoing queue with the thread under one mutex. Two static functions, independent of the thread,
 * build a transmission and check one against its framing.
 */
#include "support/posix/SimulatedControl.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace {

constexpr char dc1 = 0x11;
constexpr char dc3 = 0x13;

// How long the control's thread sleeps between two looks at the line.
constexpr std::chrono::microseconds tick{500};

// The control leaves the port at VMIN 1; a program that opens it for
// itself sets its own raw settings, with VMIN 0.
constexpr cc_t vminBeforeOpen = 1;

// Reads errno, so it must directly follow the failed call. Nothing in run catches the exception,
// so thrown on the control's thread it ends the process through std::terminate.
[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error("simulated control: " + what + ": " + std::strerror(errno));
}

std::string hexOf(unsigned char byte) {
    constexpr std::string_view digits = "0123456789abcdef";
    return std::string("0x") + digits[byte >> 4U] + digits[byte & 0xFU];
}

}  // namespace

SimulatedControl::SimulatedControl(Settings settings) : settings_(settings) {
    const auto nanoseconds = [](unsigned bits, unsigned rate) {
        // At 9600 baud and 11 bits a character lasts 11000000000 / 9600 = 1145833 ns, a product
        // that needs 64 bits. The max avoids a division by zero for a storeRate of 0, where
        // storeTime_ is never used.
        return std::chrono::duration_cast<Clock::duration>(
            std::chrono::nanoseconds(std::uint64_t{1000000000} * bits / std::max(rate, 1U)));
    };
    characterTime_ = nanoseconds(settings_.bitsPerCharacter, settings_.baud);
    storeTime_ = nanoseconds(1, settings_.storeRate);

    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0) fail("posix_openpt");
    if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0) fail("grantpt");
    std::array<char, 128> name{};
    if (::ptsname_r(master_, name.data(), name.size()) != 0) fail("ptsname");
    port_ = name.data();
    slave_ = ::open(port_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave_ < 0) fail("open " + port_);
    termios raw{};
    if (::tcgetattr(slave_, &raw) != 0) fail("tcgetattr");
    ::cfmakeraw(&raw);
    raw.c_cc[VMIN] = vminBeforeOpen;
    raw.c_cc[VTIME] = 0;
    if (::tcsetattr(slave_, TCSANOW, &raw) != 0) fail("tcsetattr");
    const int flags = ::fcntl(master_, F_GETFL);
    // The thread reads the master with the mutex held: a blocking read on a quiet line would shut
    // out the callers and the destructor.
    if (flags < 0 || ::fcntl(master_, F_SETFL, flags | O_NONBLOCK) != 0) fail("fcntl");

    const Clock::time_point now = Clock::now();
    lineClock_ = now;
    sendClock_ = now;
    storeClock_ = now;
    // Started last, because run uses the descriptors and the clocks at once.
    thread_ = std::thread([this] { run(); });
}

SimulatedControl::~SimulatedControl() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    // The thread uses both descriptors until it returns, so they are closed only after the join.
    thread_.join();
    ::close(slave_);
    ::close(master_);
}

void SimulatedControl::transmit(std::string bytes) {
    const std::lock_guard lock(mutex_);
    if (silent_) return;
    outgoing_ += bytes;
}

void SimulatedControl::transmitOnceOpened(std::string bytes) {
    const std::lock_guard lock(mutex_);
    onceOpened_ += bytes;
}

void SimulatedControl::goSilent() {
    const std::lock_guard lock(mutex_);
    silent_ = true;
    // With the queue cut to what has been sent, a pending awaitTransmitted succeeds.
    outgoing_.resize(outgoingSent_);
}

void SimulatedControl::replyWith(Reply reply) {
    const std::lock_guard lock(mutex_);
    // Replaces a reply not yet made. The thread calls it with the mutex held, so it must not call
    // the control's locking methods.
    reply_ = std::move(reply);
}

bool SimulatedControl::opened() const {
    termios now{};
    // Terminal settings belong to the port rather than to a descriptor, so a program's changes
    // show through slave_. A program that leaves VMIN at 1 does not count as having opened it.
    return ::tcgetattr(slave_, &now) == 0 && now.c_cc[VMIN] != vminBeforeOpen;
}

bool SimulatedControl::awaitOpened(std::chrono::milliseconds limit) {
    const Clock::time_point until = Clock::now() + limit;
    while (!opened()) {
        if (Clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

bool SimulatedControl::awaitReceived(const std::function<bool(const std::string&)>& done,
                                     std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    // The predicate runs with the mutex held and sees everything received since the start, not
    // just the new bytes.
    return changed_.wait_for(lock, limit, [&] { return done(tally_.received); });
}

bool SimulatedControl::awaitTransmitted(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return outgoingSent_ == outgoing_.size(); });
}

SimulatedControl::Tally SimulatedControl::tally() const {
    const std::lock_guard lock(mutex_);
    return tally_;
}

std::size_t SimulatedControl::waitingOnLine() const {
    int count = 0;
    if (::ioctl(master_, FIONREAD, &count) != 0 || count < 0) return 0;
    return static_cast<std::size_t>(count);
}

void SimulatedControl::say(char signal) {
    // Goes straight to the line, ahead of the bytes waiting in outgoing_ and outside their pace.
    if (::write(master_, &signal, 1) != 1 && errno != EAGAIN) fail("write");
}

void SimulatedControl::run() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        const Clock::time_point now = Clock::now();
        if (settings_.greets && !greeted_ && opened()) {
            say(dc1);
            greeted_ = true;
        }
        if (!onceOpened_.empty() && opened()) {
            if (!silent_) outgoing_ += onceOpened_;
            onceOpened_.clear();
        }
        takeFromLine(now);
        storeFromBuffer(now);
        putOnLine(now);
        changed_.notify_all();
        // Callers get the mutex only while the thread sleeps.
        lock.unlock();
        std::this_thread::sleep_for(tick);
        lock.lock();
    }
}

void SimulatedControl::storeFromBuffer(Clock::time_point now) {
    if (settings_.storeRate == 0 || fill_ == 0) {
        fill_ = 0;
        // Idle time earns no credit for later storing. The max is needed because takeFromLine
        // passes moments that can lie before the previous pass's end.
        storeClock_ = std::max(storeClock_, now);
    } else if (now > storeClock_) {
        const auto stored = static_cast<std::size_t>((now - storeClock_) / storeTime_);
        const std::size_t taken = std::min(stored, fill_);
        fill_ -= taken;
        // With 10 ms a store and 35 ms gone, a fill of 5 drops to 2 and the clock moves 30 ms,
        // keeping 5 ms for the next call. A fill of 2 runs empty, and the clock moves to now.
        storeClock_ = taken < stored ? now : storeClock_ + storeTime_ * static_cast<Clock::rep>(taken);
    }
    if (stopped_ && fill_ <= settings_.goFill && settings_.answers && !silent_) {
        say(dc1);
        stopped_ = false;
    }
}

void SimulatedControl::takeFromLine(Clock::time_point now) {
    // At 1.146 ms a character, 5 ms make 4 due; the remainder stays in lineClock_, so short passes
    // add up.
    const auto due = static_cast<std::size_t>((now - lineClock_) / characterTime_);
    if (due == 0) return;
    std::array<char, 4096> bytes{};
    const std::size_t wanted = std::min(due, bytes.size());
    const ssize_t got = ::read(master_, bytes.data(), wanted);
    if (got < 0 && errno != EAGAIN && errno != EIO) fail("read");
    const std::size_t taken = got < 0 ? 0 : static_cast<std::size_t>(got);
    // A line that has carried all there was stands idle from now on. One
    // that has more has carried it at its pace, however late this look is.
    const Clock::time_point idleFrom = taken < wanted ? now : Clock::time_point::min();
    // Each character is stored as of its own moment on the line. Those of
    // this look at the line came before any DC3 it calls for could be
    // sent: only those of later looks count as the sender's skid.
    const bool stoppedBefore = stopped_;
    for (std::size_t index = 0; index < taken; ++index) {
        lineClock_ += characterTime_;
        storeFromBuffer(lineClock_);
        tally_.received += bytes[index];
        // storeFromBuffer may have just sent DC1, which ends the count. With a skid of 16, 20
        // bytes after one DC3 add 4 to overrun.
        if (stoppedBefore && stopped_) {
            ++afterStop_;
            tally_.mostAfterStop = std::max(tally_.mostAfterStop, afterStop_);
            if (afterStop_ > settings_.skid) ++tally_.overrun;
        }
        if (settings_.storeRate == 0) continue;
        // A look begun before the DC3 may fill past the buffer without loss, since the sender had
        // no signal yet.
        if (fill_ < settings_.buffer || !stoppedBefore) {
            ++fill_;
        } else {
            ++tally_.lost;
        }
    }
    lineClock_ = std::max(lineClock_, idleFrom);
    // The min keeps the unsigned subtraction from wrapping when fill_ exceeds the buffer. By
    // default DC3 goes out at a fill of 225, leaving 31 places.
    if (settings_.storeRate != 0 && !stopped_ &&
        settings_.buffer - std::min(fill_, settings_.buffer) < settings_.stopRoom) {
        say(dc3);
        stopped_ = true;
        afterStop_ = 0;
        ++tally_.stops;
    }
    if (reply_) {
        if (std::optional<std::string> answer = (*reply_)(tally_.received)) {
            reply_.reset();
            if (!silent_) outgoing_ += *answer;
        }
    }
}

void SimulatedControl::putOnLine(Clock::time_point now) {
    if (outgoingSent_ == outgoing_.size()) {
        // Moves on while nothing waits, so that bytes queued later do not go out in a burst.
        sendClock_ = now;
        return;
    }
    const auto due = static_cast<std::size_t>((now - sendClock_) / characterTime_);
    if (due == 0) return;
    const std::size_t count = std::min(due, outgoing_.size() - outgoingSent_);
    const ssize_t written = ::write(master_, outgoing_.data() + outgoingSent_, count);
    if (written < 0) {
        if (errno != EAGAIN && errno != EIO) fail("write");
        return;
    }
    outgoingSent_ += static_cast<std::size_t>(written);
    // Advances only by what was written; the rest stays due.
    sendClock_ += characterTime_ * static_cast<Clock::rep>(written);
}

std::string SimulatedControl::programOnLine(const std::vector<std::string>& blocks, std::string_view blockEnd,
                                            std::size_t leader, std::size_t trailer) {
    std::string line(leader, '\0');
    for (const std::string& block : blocks) {
        line += block;
        line += blockEnd;
    }
    line.append(trailer, '\0');
    return line;
}

SimulatedControl::Framing SimulatedControl::framingOf(std::string_view received, std::string_view blockEnd,
                                                      bool sevenBit) {
    Framing framing;
    std::size_t first = received.find_first_not_of('\0');
    // Input that is empty or all NULs counts wholly as leader, with no trailer and no blocks.
    if (first == std::string_view::npos) first = received.size();
    const std::size_t last = received.find_last_not_of('\0');
    const std::size_t stop = last == std::string_view::npos ? first : last + 1;
    framing.leader = first;
    framing.trailer = received.size() - stop;
    std::string block;
    for (std::size_t at = first; at < stop; ++at) {
        const auto byte = static_cast<unsigned char>(received[at]);
        const std::string place = "byte " + std::to_string(at + 1) + " (" + hexOf(byte) + "): ";
        // Tested before the control bytes, so that the CR and LF of a proper block end are not
        // reported.
        if (received.substr(at).starts_with(blockEnd)) {
            framing.blocks.push_back(std::move(block));
            block.clear();
            at += blockEnd.size() - 1;
            continue;
        }
        if (byte == '\r' || byte == '\n') {
            framing.problems.push_back(place + "a block end the framing does not have");
        } else if (sevenBit && byte > 127) {
            framing.problems.push_back(place + "above 127 in 7 data bits");
        } else if (byte < 0x20 && byte != '\t') {
            framing.problems.push_back(place + "a control byte inside the program");
        }
        // A faulty byte stays in its block: with a block end of LF, "N1" CR LF reports byte 3
        // (0x0d) and yields the block "N1" CR.
        block += static_cast<char>(byte);
    }
    if (!block.empty()) framing.problems.push_back("the last block has no end: " + block);
    return framing;
}
