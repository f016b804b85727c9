/*
 * Writes through DescriptorOutput into real pipes to see when a frame arrives whole and when it is
 * given up. One test has a thread that drains the pipe in small pieces; the other fills the pipe
 * beforehand, has no reader and records SIGTERM in the SignalWatch, so the write must return by
 * itself.
 */
#include "platform/posix/DescriptorOutput.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <thread>

#include "platform/posix/SignalWatch.h"

namespace {

// A pipe whose description is blocking, as a shell's pipe is.
struct Pipe {
    Pipe() { EXPECT_EQ(::pipe(ends), 0); }
    ~Pipe() {
        for (const int end : ends) {
            // An end set to -1 was closed by the test; closing its old number again could hit a
            // descriptor opened since.
            if (end >= 0) ::close(end);
        }
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;

    // Fills the pipe to the brim; the description is blocking again after.
    void fill() const {
        // With a blocking description the write that finds the pipe full would never return, so
        // the flag is set for the loop and the old flags are put back after it.
        const int flags = ::fcntl(ends[1], F_GETFL);
        ::fcntl(ends[1], F_SETFL, flags | O_NONBLOCK);
        const std::string filler(4096, 'f');
        while (::write(ends[1], filler.data(), filler.size()) > 0) {
        }
        ::fcntl(ends[1], F_SETFL, flags);
    }

    int ends[2]{-1, -1};
};

}  // namespace

TEST(DescriptorOutput, AFrameLargerThanThePipeHoldsReachesASlowReaderWholeAndInOrder) {
    Pipe pipe;
    std::string frame;
    // The numbered rows make a lost or swapped piece show up in the comparison.
    for (int line = 0; frame.size() < 300000; ++line) frame += "row " + std::to_string(line) + "\n";
    std::string received;
    std::thread reader([&] {
        char piece[1000];
        ssize_t got = 0;
        while ((got = ::read(pipe.ends[0], piece, sizeof piece)) > 0)
            received.append(piece, static_cast<std::size_t>(got));
    });
    {
        SignalWatch signals;
        DescriptorOutput output(pipe.ends[1], &signals);
        output.write(frame);
        EXPECT_FALSE(output.gone());
        EXPECT_TRUE(output.everythingWritten());
    }
    ::close(pipe.ends[1]);
    pipe.ends[1] = -1;
    // The reader ends when read() returns 0, which needs the writing end closed first; joining
    // earlier would hang. Only after the join may this thread look at the received bytes.
    reader.join();
    EXPECT_EQ(received, frame);
}

TEST(DescriptorOutput, AWriteToAFullPipeIsAbandonedOnceTheProgramIsEnding) {
    Pipe pipe;
    pipe.fill();
    SignalWatch signals;
    signals.recordSignal(SIGTERM);
    DescriptorOutput output(pipe.ends[1], &signals);
    // True before the write, so the false below comes from the abandoned frame.
    EXPECT_TRUE(output.everythingWritten());
    output.write("a frame nobody reads");  // returns instead of waiting for the reader
    EXPECT_FALSE(output.gone());
    EXPECT_FALSE(output.everythingWritten()) << "the frame was cut short";
    // The descriptor the shell shares is left blocking.
    EXPECT_EQ(::fcntl(pipe.ends[1], F_GETFL) & O_NONBLOCK, 0);
}
