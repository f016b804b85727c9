#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

// A machine's control at the far end of a serial line, on a pseudo-terminal
// pair: the program under test opens port() as it would /dev/ttyS0. The
// control takes characters off the line no faster than its character rate
// (the baud over the bits of a character) into a small input buffer, from
// which it stores them at its own rate. Near full it sends DC3, drained it
// sends DC1, and it counts the bytes that still come after its DC3: the
// sender's skid, which a good sender keeps within a few characters. It
// keeps all it received, can put a program on the line for a receiver,
// and can fall silent.
//
// A pseudo-terminal carries bytes at once; the line's pace is the
// control's own. Where the control's thread was late, it takes what the
// line would have carried meanwhile, so that its own delays do not count
// against the sender.
class SimulatedControl {
public:
    struct Settings {
        unsigned baud = 9600;
        unsigned bitsPerCharacter = 11;  // start, 7 data, parity, 2 stop
        // The characters a second it stores from its buffer; 0: as fast as
        // they come, so that it never stops the line.
        unsigned storeRate = 0;
        std::size_t buffer = 256;
        std::size_t stopRoom = 32;  // DC3 once fewer places than this are free
        std::size_t goFill = 64;    // DC1 once drained to this many
        std::size_t skid = 16;      // the bytes after a DC3 that are not an overrun
        bool answers = true;        // false: after a DC3 it never sends DC1
        bool greets = false;        // sends DC1 as soon as the port has been opened
    };

    struct Tally {
        std::string received;
        std::size_t stops = 0;          // DC3s sent
        std::size_t mostAfterStop = 0;  // the most bytes that came after one DC3
        std::size_t overrun = 0;        // bytes after a DC3 beyond the skid, all stops together
        std::size_t lost = 0;           // bytes that found the buffer full
    };

    // What a received transmission is made of, as the control's checks see it.
    struct Framing {
        std::size_t leader = 0;   // NULs before the first character
        std::size_t trailer = 0;  // NULs after the last
        std::vector<std::string> blocks;
        std::vector<std::string> problems;  // each with the byte's place
    };

    // What the control puts on the line once it has received what it looked
    // for; nothing: not yet.
    using Reply = std::function<std::optional<std::string>(const std::string& received)>;

    explicit SimulatedControl(Settings settings);
    ~SimulatedControl();
    SimulatedControl(const SimulatedControl&) = delete;
    SimulatedControl& operator=(const SimulatedControl&) = delete;

    // The name of the port to open.
    const std::string& port() const { return port_; }

    // Puts the bytes on the line at the line's pace, after any given before.
    void transmit(std::string bytes);
    // The same, once a program has opened the port and set it up (a port
    // that a program has set up before counts as opened).
    void transmitOnceOpened(std::string bytes);
    // Says nothing more from now on: what was still to be transmitted is
    // dropped, and no DC1 follows.
    void goSilent();
    // The reply to make, once, when the received bytes call for it.
    void replyWith(Reply reply);

    // True once a program has opened the port and set it up.
    bool awaitOpened(std::chrono::milliseconds limit);
    // True once the received bytes satisfy `done`.
    bool awaitReceived(const std::function<bool(const std::string&)>& done, std::chrono::milliseconds limit);
    // True once all that was given to transmit is on the line.
    bool awaitTransmitted(std::chrono::milliseconds limit);
    Tally tally() const;
    // The bytes on the line that the control has not yet taken off it.
    std::size_t waitingOnLine() const;

    // A program as a control sends it: the leader, the blocks each ended
    // with the control's own end of block, the trailer.
    static std::string programOnLine(const std::vector<std::string>& blocks, std::string_view blockEnd,
                                     std::size_t leader, std::size_t trailer);
    // Checks a transmission against the framing: each block ends with
    // `blockEnd` and nothing else, no control byte inside the program, and
    // in 7 bits no byte above 127.
    static Framing framingOf(std::string_view received, std::string_view blockEnd, bool sevenBit);

private:
    using Clock = std::chrono::steady_clock;

    void run();
    void takeFromLine(Clock::time_point now);
    void storeFromBuffer(Clock::time_point now);
    void putOnLine(Clock::time_point now);
    void say(char signal);
    bool opened() const;

    Settings settings_;
    Clock::duration characterTime_;
    Clock::duration storeTime_;
    int master_ = -1;
    int slave_ = -1;  // held open so that the line never hangs up between programs
    std::string port_;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    Tally tally_;
    std::string outgoing_;
    std::size_t outgoingSent_ = 0;
    std::optional<Reply> reply_;
    std::string onceOpened_;  // to transmit when the port has been opened
    bool silent_ = false;
    bool stopping_ = false;

    // The thread's own state.
    Clock::time_point lineClock_;   // the line has carried characters up to here
    Clock::time_point sendClock_;   // the control's own transmission up to here
    Clock::time_point storeClock_;  // the control has stored up to here
    std::size_t fill_ = 0;
    bool stopped_ = false;
    bool greeted_ = false;
    std::size_t afterStop_ = 0;

    std::thread thread_;
};
