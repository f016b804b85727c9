/*
 * Tests batch conversion mostly on the real disk, with the interactive run as the reference for
 * the bytes it must write. One table of programs goes through both, in main and subprogram mode,
 * and the stream and named pipe tests then compare with the result of converting a plain file. The
 * other tests concern failures: their wording, their place in the input, and what is left on the
 * disk afterwards. Two of them replace a file system call, so that an edit or a break happens at
 * an exact moment of the conversion.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/BatchConversion.h"
#include "platform/posix/PosixFileSystem.h"
#include "support/ConsoleFakes.h"
#include "support/ConvertedAsBatchRun.h"
#include "support/MemoryFileSystem.h"
#include "support/TemporaryDirectory.h"
#include "support/Unprivileged.h"
#include "support/WholeProgram.h"

namespace {

// Batch mode on the real disk, in the mode of the answer "Y" or "N", each
// input converted into the file the interactive run names for it.
class Batch {
public:
    // Only "Y" selects a subprogram; every other text gives a main program.
    explicit Batch(std::string_view mode)
        : conversion_(disk_, mode == "Y" ? ProgramKind::Subprogram : ProgramKind::Main, breaks_) {}

    BatchConversion::Outcome convertFile(const std::string& input) {
        return convertedAsBatchRun(conversion_, disk_, input, ConversionRun::makeOutputName(input));
    }
    BatchConversion::Outcome convertStream(int input, int output) { return conversion_.convertStream(input, output); }

private:
    // Members are built in the order they are declared, so the disk and the break flag must stand
    // before the conversion that is constructed from them.
    PosixFileSystem disk_;
    FakeBreakFlag breaks_;
    BatchConversion conversion_;
};

// Runs the interactive program on an in-memory disk, with the file name and the mode answer typed
// ahead, and returns what it wrote to part.sim.
std::string interactiveOutput(const std::string& input, const std::string& answer) {
    WholeProgram program;
    program.disk.addFile("part.iso", input);
    program.keyboard.type("part.iso\n" + answer + "\n");
    program.run.execute();
    return program.disk.content("part.sim");
}

// A program of many short lines that crosses the input's and the output's
// block boundaries in every way: a CR LF split by a boundary, a line cut at
// 255 bytes across one, CR-only ends, LFs inside lines.
std::string programAcrossBlocks() {
    // fillTo appends whole records until the size is reached, so it can overshoot by part of a
    // record. The number picks the ending: N1 ends in CR alone, N2 holds an LF and is followed by
    // an empty line, N7 carries F5000, and the others not divisible by 7 with remainder 3 to 6 end
    // in CR LF.
    std::string program = "%\r\nDFS,P1001,LONG,\r\n";
    auto fillTo = [&](std::size_t size) {
        for (int number = 1; program.size() < size; ++number) {
            const int kind = number % 7;
            program += "N" + std::to_string(number) + " G1 X" + std::to_string(number % 97);
            program += kind == 0 ? " F5000\r\n" : kind == 1 ? "\r" : kind == 2 ? "\nY1\r\n\n" : "\r\n";
        }
    };
    const std::size_t block = BatchConversion::blockSize;
    // The 40 bytes are more than a record's overshoot, so the count of A's below stays positive; a
    // program already past the boundary would make the unsigned subtraction wrap.
    fillTo(block - 40);
    // The CR of this line is the last byte of the first block, its LF the
    // first byte of the second.
    program += std::string(block - 1 - program.size(), 'A') + "\r\n";
    // The 255 B's start less than 100 bytes before the end of the second block, so at least 155 of
    // them fall into the third.
    fillTo(2 * block - 100);
    program += std::string(255, 'B') + "\r\n";
    // The end lies past the fifth boundary and off any block multiple, so the last block is a
    // partial one.
    fillTo(5 * block + 123);
    return program + "N99 M30\r\n";
}

// One input with its expected output in each mode. When converts is false, the test demands that
// no output exists and the expected texts stay empty.
struct ProgramCase {
    std::string label;
    std::string input;
    std::string expectedMain;  // empty: only compared with the interactive run
    std::string expectedSubprogram;
    bool converts = true;
};

// The rows run in both modes. In the subprogram texts the closing M30 becomes M17 and the number
// is 900 lower: P1001 gives SPF 101, P1507 gives SPF 607.
std::vector<ProgramCase> programCases() {
    // In the "line ends" row a CR alone ends a block, as after N1 G0, and empty lines vanish. An
    // LF inside a block also ends it, so N3 and Z2 come out as two lines, and what follows M30 on
    // its line is dropped.
    return {
        {"fixture", programFixture("flange.iso"), programFixture("flange.main.sim"), programFixture("flange.sub.sim")},
        {"every rule once",
         "%\r\nDFS,P1001,FLANGE,\r\nN10 G90 G0 X0 Z5 F5000\r\nMSG CLAMP\r\n\r\nN20 G1 Z-2\r\nN30 G0 Z5\r\nN40 M30\r\n",
         "% MPF 1001\r\n(FLANGE)\r\nN10 G90 G0 X0 Z5 F1000\r\n(CLAMP)\r\nN20 G1 G64Z-2\r\nN30 G0 Z5\r\nN40 M30\r\n",
         "% SPF 101\r\n(FLANGE)\r\nN10 G90 G0 X0 Z5 F1000\r\n(CLAMP)\r\nN20 G1 G64Z-2\r\nN30 G0 Z5\r\nN40 M17\r\n"},
        {"line ends", "N1 G0\rN2 X1\r\n\n\nN3\nZ2\r\nN4 M30 M5", "N1 G0\r\nN2 X1\r\nN3\r\nG64Z2\r\nN4 M30\r\n",
         "N1 G0\r\nN2 X1\r\nN3\r\nG64Z2\r\nN4 M17\r\n"},
        {"LF line ends", "%\nDFS,P1507,FASE,\nN10 G0 X40 Z1\nN20 G1 X38 Z0 F0.1\nN30 M30\n",
         "% MPF 1507\r\n(FASE)\r\nN10 G0 X40 G64Z1\r\nN20 G1 X38 Z0 F0.1\r\nN30 M30\r\n",
         "% SPF 607\r\n(FASE)\r\nN10 G0 X40 G64Z1\r\nN20 G1 X38 Z0 F0.1\r\nN30 M17\r\n"},
        {"Ctrl-Z ends the data", "N1 G0\r\nN2 G1\x1aN3 G0\r\n", "N1 G0\r\nN2 G1\r\n", "N1 G0\r\nN2 G1\r\n"},
        {"a line beyond 255 bytes", "N1\r\n" + std::string(600, 'A') + "\r\nN2\r\n", "", "", false},
        {"a line of 255 bytes", std::string(255, 'A') + "\r\nN2\r\n", std::string(255, 'A') + "\r\nN2\r\n",
         std::string(255, 'A') + "\r\nN2\r\n"},
        {"empty input", "", "", ""},
        {"across blocks", programAcrossBlocks(), "", ""},
        {"bad header", "N1 G0\r\nMSG A\r\nDFS,P1001\r\nN4 G0\r\n", "", "", false},
    };
}

TEST(BatchConversion, WritesTheSameBytesAsTheInteractiveRunInBothModes) {
    for (const ProgramCase& program : programCases()) {
        // The batch mode is given in capitals and the typed answer in small letters, so the
        // interactive run is also shown to take the latter.
        for (const auto& [mode, answer] : {std::pair{"N", "n"}, std::pair{"Y", "y"}}) {
            SCOPED_TRACE(program.label + ", mode " + mode);
            TemporaryDirectory directory;
            const std::string input = directory.write("part.iso", program.input);
            Batch conversion(mode);
            const BatchConversion::Outcome outcome = conversion.convertFile(input);

            const std::string batch = TemporaryDirectory::read(directory / "part.sim");
            EXPECT_EQ(outcome.converted(), program.converts) << outcome.words;
            if (program.converts) {
                // The comparison also covers rows without an expected text, such as "across
                // blocks", whose output nobody wrote down by hand.
                EXPECT_EQ(batch, interactiveOutput(program.input, answer));
            } else {
                // A file that fails leaves no output behind.
                EXPECT_FALSE(TemporaryDirectory::exists(directory / "part.sim"));
                // The listing must hold the input alone, which also catches a leftover under some
                // other name.
                EXPECT_EQ(directory.files(), std::vector<std::string>{"part.iso"});
            }
            const std::string& expected = std::string(mode) == "Y" ? program.expectedSubprogram : program.expectedMain;
            // An empty expectation means "not stated", not "the output is empty"; the empty input
            // is therefore checked only against the interactive run.
            if (!expected.empty()) {
                EXPECT_EQ(batch, expected);
            }
            // Whatever the outcome, the input must keep its bytes.
            EXPECT_EQ(TemporaryDirectory::read(input), program.input);
        }
    }
}

TEST(BatchConversion, StreamsGiveTheSameBytesAsFiles) {
    const std::string program = programAcrossBlocks();  // larger than a pipe holds
    TemporaryDirectory directory;
    const std::string input = directory.write("part.iso", program);
    // Converting the plain file first leaves part.sim as the reference for the streamed bytes.
    Batch("N").convertFile(input);

    // A stream socket delivers the program in pieces, as a pipe does; a
    // conversion that stopped reading early makes the feeder give up
    // instead of blocking.
    int ends[2];
    // The conversion reads from ends[0], and the feeder writes to ends[1] and closes it, which is
    // how the reader learns of the end of the data.
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    std::thread feeder([&] {
        for (std::size_t at = 0; at < program.size(); at += 1000) {
            const std::string piece = program.substr(at, 1000);
            // MSG_NOSIGNAL turns a vanished reader into an error return; otherwise SIGPIPE would
            // end the whole test program.
            if (::send(ends[1], piece.data(), piece.size(), MSG_NOSIGNAL) < 0) break;
        }
        ::close(ends[1]);
    });
    const std::string streamed = directory / "streamed";
    const int output = ::open(streamed.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The conversion must run while the feeder is still sending, because the program does not fit
    // the socket's buffer and the feeder would wait for a reader.
    const BatchConversion::Outcome outcome = Batch("N").convertStream(ends[0], output);
    ::close(ends[0]);
    // The reading end is closed before the join: a feeder still blocked in send then gets an error
    // and finishes, where the opposite order could wait forever.
    feeder.join();
    ::close(output);

    EXPECT_TRUE(outcome.converted()) << outcome.words;
    EXPECT_EQ(TemporaryDirectory::read(streamed), TemporaryDirectory::read(directory / "part.sim"));
}

TEST(BatchConversion, ReadsANamedPipeToTheEndOfItsData) {
    const std::string program = programAcrossBlocks();
    TemporaryDirectory directory;
    Batch("N").convertFile(directory.write("file.iso", program));
    const std::string fifo = directory / "fifo.iso";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    // Opening a named pipe for writing blocks until a reader opens it, so the writer needs a
    // thread of its own.
    std::thread feeder([&] {
        // A reader that stops early makes the write fail instead of ending
        // the test program.
        sigset_t brokenPipe;
        sigemptyset(&brokenPipe);
        sigaddset(&brokenPipe, SIGPIPE);
        // The mask applies to this thread alone. With SIGPIPE blocked, a write without a reader
        // returns an error.
        pthread_sigmask(SIG_BLOCK, &brokenPipe, nullptr);
        const int end = ::open(fifo.c_str(), O_WRONLY);
        // The result needs no check here, since missing bytes would show in the comparison of the
        // two outputs.
        [[maybe_unused]] const ssize_t ignored = ::write(end, program.data(), program.size());
        ::close(end);
    });
    const BatchConversion::Outcome outcome = Batch("N").convertFile(fifo);
    feeder.join();
    EXPECT_TRUE(outcome.converted()) << outcome.words;
    EXPECT_EQ(TemporaryDirectory::read(directory / "fifo.sim"), TemporaryDirectory::read(directory / "file.sim"));
}

TEST(BatchConversion, RefusesAStreamWhoseOutputIsItsInput) {
    TemporaryDirectory directory;
    const std::string name = directory.write("part.iso", "N1 G0\r\n");
    const int input = ::open(name.c_str(), O_RDONLY);
    // The file is opened a second time, so the two handles differ and only the file behind them is
    // the same. Without O_TRUNC the open itself leaves the content alone, and the last check can
    // tell whether the conversion touched it.
    const int output = ::open(name.c_str(), O_WRONLY | O_APPEND);
    const BatchConversion::Outcome outcome = Batch("N").convertStream(input, output);
    ::close(input);
    ::close(output);
    EXPECT_FALSE(outcome.converted());
    EXPECT_EQ(outcome.words, "the output would overwrite the input");
    EXPECT_EQ(TemporaryDirectory::read(name), "N1 G0\r\n");
}

// One way to fail and the words expected for it. The arrangement runs in a fresh directory, and
// its result is the name given to the conversion.
struct FailureCase {
    std::string label;
    // Makes the files and returns the input name.
    std::function<std::string(const TemporaryDirectory&)> arrange;
    // The reason, with {dir} standing for the directory.
    std::string reason;
    std::string mode = "N";
    bool enforcedForRoot = true;  // false: access rights that root passes, so run as another user
};

// Replaces every "{dir}/", six characters with the slash, by the directory's name. The search
// starts from the beginning each time, so the name itself must not contain the placeholder.
std::string withDirectory(std::string text, const TemporaryDirectory& directory) {
    const std::string name = directory / "";
    for (auto at = text.find("{dir}/"); at != std::string::npos; at = text.find("{dir}/")) {
        text.replace(at, 6, name);
    }
    return text;
}

// A failure of a block is placed where the block begins in the file, as a
// warning is; one of the file as a whole has no place.
TEST(BatchConversion, PlacesAFailureWhereItsBlockBegins) {
    const struct {
        const char* label;
        std::string input;
        std::uint64_t line;
        std::uint64_t column;
    } cases[] = {
        {"a header after a blank line", "N1 G0\r\n\nN2 G0\n\nDFS,P1001\r\n", 5, 1},
        {"a header after CR alone", "N1 G0\rN2 G0\rDFS,P1001\r\n", 1, 13},
        {"a long block after LF lines", "N1\nN2\n" + std::string(256, 'X') + "\n", 3, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TemporaryDirectory directory;
        const std::string input = directory.write("part.iso", c.input);
        const BatchConversion::Outcome outcome = Batch("N").convertFile(input);
        ASSERT_FALSE(outcome.converted());
        EXPECT_EQ(outcome.line, c.line);
        EXPECT_EQ(outcome.column, c.column);
    }
    TemporaryDirectory directory;
    const BatchConversion::Outcome missing = Batch("N").convertFile(directory / "missing.iso");
    // Lines count from 1, so 0 means that the failure has no place in the input.
    EXPECT_EQ(missing.line, 0U);
}

TEST(BatchConversion, NamesTheReasonOfEveryFailureInPlainWords) {
    // Besides the reason, the rows fix which side is named: trouble with the input is given bare,
    // trouble with the output starts with "cannot create" or "cannot write" and its full name.
    const std::vector<FailureCase> cases = {
        {"missing file", [](auto& d) { return d / "none.iso"; }, "file not found"},
        {"missing directory", [](auto& d) { return d / "gone/part.iso"; }, "directory missing"},
        {"a file named as a directory", [](auto& d) { return d.write("part.iso", "N1\r\n") + "/"; }, "not a directory"},
        {"input is a directory",
         [](auto& d) {
             ::mkdir((d / "part").c_str(), 0755);
             return d / "part";
         },
         "is a directory"},
        {"output is a directory",
         [](auto& d) {
             ::mkdir((d / "part.sim").c_str(), 0755);
             return d.write("part.iso", "N1\r\n");
         },
         "cannot create {dir}/part.sim: is a directory"},
        {"output a named pipe",
         [](auto& d) {
             ::mkfifo((d / "part.sim").c_str(), 0644);
             // The input is valid in the rows with a bad output, so the output alone can cause the
             // failure.
             return d.write("part.iso", "N1\r\n");
         },
         "cannot create {dir}/part.sim: not a regular file"},
        {"output a link to nothing",
         [](auto& d) {
             ::symlink((d / "missing/part.sim").c_str(), (d / "part.sim").c_str());
             return d.write("part.iso", "N1\r\n");
         },
         "cannot create {dir}/part.sim: not a regular file"},
        {"a line longer than 255 bytes", [](auto& d) { return d.write("part.iso", "N1\r\n" + std::string(256, 'X')); },
         "the block is longer than 255 bytes"},
        {"disk full",
         [](auto& d) {
             ::symlink("/dev/full", (d / "part.sim").c_str());
             // Every write to /dev/full fails for lack of space, which gives a full disk without
             // filling one. The link puts that device where the output is expected.
             return d.write("part.iso", "N1 G0\r\n");
         },
         "cannot write {dir}/part.sim: disk full"},
        {"header without three commas", [](auto& d) { return d.write("part.iso", "N1\r\n%\r\nDFS,P1001,X\r\n"); },
         "a header block that cannot be translated (it needs three commas)"},
        {"subprogram number out of range", [](auto& d) { return d.write("part.iso", "DFS,P99999,X,\r\n"); },
         "a header block that cannot be translated (its program number does not fit a subprogram)", "Y"},
        {"unreadable input",
         [](auto& d) {
             const std::string name = d.write("part.iso", "N1\r\n");
             ::chmod(name.c_str(), 0);
             return name;
         },
         "permission denied", "N", false},
        {"output directory not writable",
         [](auto& d) {
             ::mkdir((d / "locked").c_str(), 0755);
             // The input has to be written before the directory is locked, since mode 0555 still
             // lets it be found and read but allows no new entry.
             const std::string name = d.write("locked/part.iso", "N1\r\n");
             ::chmod((d / "locked").c_str(), 0555);
             return name;
         },
         "cannot create {dir}/locked/part.sim: permission denied", "N", false},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.label);
        // The reason given, with the directory written as {dir}, or
        // "converted".
        auto reasonGiven = [&c]() -> std::string {
            // The directory is made inside the lambda, so that when the lambda runs as another
            // user, the files and their access rights are that user's too.
            TemporaryDirectory directory;
            const std::string input = c.arrange(directory);
            const BatchConversion::Outcome outcome = Batch(c.mode).convertFile(input);
            // What an arrangement locked is opened again, so that it can go.
            ::chmod((directory / "locked").c_str(), 0755);
            if (outcome.converted()) return "converted";
            // A match returns the reason as the table spells it, with {dir}, so it equals c.reason
            // below; a mismatch returns the actual words for the failure message.
            return outcome.words == withDirectory(c.reason, directory) ? c.reason : outcome.words;
        };
        // Root passes permission checks, so the rows that depend on them would convert under root;
        // they run as an unprivileged user instead.
        EXPECT_EQ(c.enforcedForRoot ? reasonGiven() : asUnprivilegedUser(reasonGiven), c.reason);
    }
}

// The real disk, where the input is edited in place the moment the
// conversion has read it: same size, and its modification time put back.
class EditedWhileRead final : public PosixFileSystem {
public:
    EditedWhileRead(std::string name, std::string edited) : name_(std::move(name)), edited_(std::move(edited)) {}

    // The real read comes first, so the conversion holds the old bytes while the disk already has
    // the new ones. Reads that deliver nothing do not trigger the edit.
    Transferred read(int handle, char* into, std::size_t count) override {
        const Transferred got = PosixFileSystem::read(handle, into, count);
        if (!edited_.empty() && got.bytes > 0) {
            struct stat before {};
            ::stat(name_.c_str(), &before);
            // Opening with std::ios::in as well keeps the stream from truncating, so the same file
            // is overwritten from its start. The temporary stream is closed at the end of this
            // statement, before the times are restored; a later flush would set a new modification
            // time again.
            std::ofstream(name_, std::ios::binary | std::ios::in) << edited_;
            const timespec times[2] = {before.st_atim, before.st_mtim};
            ::utimensat(AT_FDCWD, name_.c_str(), times, 0);
            // An empty text marks the edit as done, so it happens once only.
            edited_.clear();
        }
        return got;
    }

private:
    std::string name_;
    std::string edited_;
};

TEST(BatchConversion, NoticesAnInputEditedInPlaceWithItsTimePutBack) {
    TemporaryDirectory directory;
    const std::string input = directory.write("part.iso", "N1 G0\r\nN2 G0\r\n");
    directory.write("part.sim", "OLD PROGRAM\r\n");
    // Both texts are 14 bytes long, so neither the size nor the restored modification time gives
    // the edit away.
    EditedWhileRead disk(input, "N1 G1\r\nN2 G1\r\n");
    const FakeBreakFlag breaks;
    BatchConversion conversion(disk, ProgramKind::Main, breaks);
    const BatchConversion::Outcome outcome = convertedAsBatchRun(conversion, disk, input, directory / "part.sim");
    EXPECT_FALSE(outcome.converted());
    EXPECT_EQ(outcome.words, "the input changed while it was read");
    // The old output must survive, although the change can be noticed only after reading has
    // begun.
    EXPECT_EQ(TemporaryDirectory::read(directory / "part.sim"), "OLD PROGRAM\r\n");
}

TEST(BatchConversion, AMissingInputCreatesNoOutput) {
    TemporaryDirectory directory;
    Batch("N").convertFile(directory / "none.iso");
    EXPECT_FALSE(TemporaryDirectory::exists(directory / "none.sim"));
}

TEST(BatchConversion, EmptiesAnExistingOutputBeforeWriting) {
    TemporaryDirectory directory;
    // The old content is far longer than the 7 bytes of the new one, so any remainder of it would
    // show behind them.
    directory.write("part.sim", std::string(1000, 'x'));
    const std::string input = directory.write("part.iso", "N1 G0\r\n");
    EXPECT_TRUE(Batch("N").convertFile(input).converted());
    EXPECT_EQ(TemporaryDirectory::read(directory / "part.sim"), "N1 G0\r\n");
}

// A break while a converted program goes to storage ends its conversion
// there, as a break during the conversion does: the old output stays as it
// was, and nothing else is left.
TEST(BatchConversion, ABreakWhileTheProgramGoesToStorageLeavesTheOldOutput) {
    class BreakOnTheWay final : public MemoryFileSystem {
    public:
        explicit BreakOnTheWay(FakeBreakFlag& breaks) : breaks_(breaks) {}
        // Stores nothing and only raises the flag, so the break comes at the first request to send
        // data to storage, not earlier.
        void writeOut(int, std::uint64_t, std::uint64_t) override { breaks_.set = true; }

    private:
        FakeBreakFlag& breaks_;
    };
    // The disk and the conversion share this flag: the one sets it, the other is to notice it.
    FakeBreakFlag breaks;
    BreakOnTheWay disk(breaks);
    disk.addFile("part.iso", "N1 G0\r\nN2 G1 F5000\r\n");
    disk.addFile("part.sim", "OLD\r\n");
    BatchConversion conversion(disk, ProgramKind::Main, breaks);
    const BatchConversion::Outcome outcome = convertedAsBatchRun(conversion, disk, "part.iso", "part.sim");
    EXPECT_TRUE(outcome.interrupted());
    EXPECT_EQ(disk.content("part.sim"), "OLD\r\n");
    // The names show that no additional file stays behind, and the handle count below that
    // everything opened was closed, on the interrupted path too.
    EXPECT_EQ(disk.names(), (std::set<std::string>{"part.iso", "part.sim"}));
    EXPECT_EQ(disk.openHandles(), 0);
}

}  // namespace
