// Bad input through the whole program: what the operator sees at the end
// (the final message, or a message on row 15) and what is on disk (the
// input unchanged; the output exactly the expected bytes, which after a
// failure are the whole lines written before it).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/CodePage866.h"
#include "io/TextFile.h"
#include "platform/posix/PosixFileSystem.h"
#include "support/MemoryFileSystem.h"
#include "support/TemporaryDirectory.h"
#include "support/WholeProgram.h"

namespace {

using namespace std::string_literals;

constexpr std::string_view finalTextWords = "  Файл транслирован в -> "_cp866;
const std::string finalText(finalTextWords);
const std::string generalError(" Unknown error...");
constexpr std::string_view exitHintWords = " Нажми CTRL-BREAK для выхода. "_cp866;
const std::string exitHint(exitHintWords);
constexpr std::string_view missingFileWords = " Файл не найден..."_cp866;
const std::string missingFile(missingFileWords);

// The whole program as the entry point connects it, on the disk given.
template <class Disk>
using Program = BasicWholeProgram<Disk>;

// StillAsking: no answer was taken; the keys ran out at the file-name prompt.
enum class Seen { FinalMessage, GeneralError, MissingFile, StillAsking };

const char* nameOf(Seen seen) {
    switch (seen) {
        case Seen::FinalMessage: return "the final message";
        case Seen::GeneralError: return "the general error";
        case Seen::MissingFile: return "the missing-file message";
        case Seen::StillAsking: return "the file-name prompt still asking";
    }
    return "";
}

// After a failure the dialogue starts again and the scripted keys run out
// at the file-name prompt, which ends the program with status 1.
template <class Disk>
void expectSeen(const Program<Disk>& program, int status, Seen seen) {
    switch (seen) {
        case Seen::FinalMessage:
            EXPECT_EQ(status, 0);
            EXPECT_EQ(program.row(12, 21, 45), finalText);
            break;
        case Seen::GeneralError:
            EXPECT_EQ(status, 1);
            EXPECT_EQ(program.row(15, 20, 36), generalError);
            EXPECT_EQ(program.row(16, 30, 59), exitHint);
            break;
        case Seen::MissingFile:
            EXPECT_EQ(status, 1);
            EXPECT_EQ(program.row(15, 20, 37), missingFile);
            EXPECT_EQ(program.row(16), std::string(80, ' '));
            break;
        case Seen::StillAsking:
            EXPECT_EQ(status, 1);
            EXPECT_NE(program.row(12, 21, 45), finalText);
            EXPECT_EQ(program.row(15), std::string(80, ' '));
            break;
    }
}

std::string testName(std::string name) {
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return name;
}

// Digits only, so that no marker can appear and every piece is copied.
std::string digits(std::size_t length) {
    std::string text;
    for (std::size_t i = 0; i < length; ++i) text.push_back(static_cast<char>('0' + i % 10));
    return text;
}

// A long line comes back in pieces of 255 bytes; each piece of two or more
// is a block of its own and is copied as a line.

std::string highBytes() {
    std::string bytes;
    for (int code = 128; code <= 255; ++code) bytes.push_back(static_cast<char>(code));
    return bytes;
}

constexpr std::string_view cyrillicCommentWords = "ДЕТАЛЬ 40"_cp866;
const std::string cyrillicComment(cyrillicCommentWords);

// --- The content of the input file ------------------------------------------

struct ContentCase {
    const char* name;
    std::string input;
    const char* answer;  // to the subprogram question
    Seen seen;
    std::string output;  // the bytes of the output file
};

const ContentCase contentCases[] = {
    {"binary garbage", "\x7f\0\x01\x02\r\n\xff\xfe\xfd\n\x1b[2J\x07\r\x80\x81\x1b"s, "n", Seen::FinalMessage,
     "\x7f\0\x01\x02\r\n\xff\xfe\xfd\r\n\x1b[2J\x07\r\n\x80\x81\x1b\r\n"s},
    {"NUL bytes", "\0\0\r\nN1\0G0\r\n\0\r\n"s, "n", Seen::FinalMessage, "\0\0\r\nN1\0G0\r\n"s},
    {"bytes 128 to 255", highBytes() + "\r\n", "n", Seen::FinalMessage, highBytes() + "\r\n"},
    {"a Cyrillic comment in the header", "DFS,P1," + cyrillicComment + ",\r\n", "y", Seen::FinalMessage,
     "% SPF 1\r\n(" + cyrillicComment + ")\r\n"},
    // The bad header behind the byte 26 is never read.
    {"a Ctrl-Z in the middle", "N1\r\nN2\x1aN3\r\nDFS\r\n", "n", Seen::FinalMessage, "N1\r\nN2\r\n"},
    {"CR only", "N1\rN2\rN3", "n", Seen::FinalMessage, "N1\r\nN2\r\nN3\r\n"},
    {"LF only", "N1\nN2\nN3\n", "n", Seen::FinalMessage, "N1\r\nN2\r\nN3\r\n"},
    {"LF and CR mixed", "N1\n\rN2\r\n\n\nN3\n\nN4", "n", Seen::FinalMessage, "N1\r\nN2\r\nN3\r\nN4\r\n"},
    // A line of 255 bytes is one block; a longer one fails in the count,
    // before the output is created, rather than come back in pieces that
    // would be other NC blocks.
    {"a line of 255 bytes", digits(255) + "\r\nN2\r\n", "n", Seen::FinalMessage, digits(255) + "\r\nN2\r\n"},
    {"a line of 256 bytes", "N1\r\n" + digits(256) + "\r\nN2\r\n", "n", Seen::GeneralError, ""},
    {"a line of 257 bytes", digits(257) + "\r\nN2\r\n", "n", Seen::GeneralError, ""},
    {"a line of 100000 bytes", digits(100000) + "\r\nN2\r\n", "n", Seen::GeneralError, ""},
    {"a 0-byte file", "", "n", Seen::FinalMessage, ""},
    {"only line ends", "\r\n\r\n\r\r\n\n\n\r", "n", Seen::FinalMessage, ""},
    {"only LFs", "\n\n\n", "n", Seen::FinalMessage, ""},

    {"a header without a comma", "N1 G0\r\nDFS\r\nN3\r\n", "n", Seen::GeneralError, "N1 G0\r\n"},
    {"a header with one comma", "N1 G0\r\nDFS,P1001\r\nN3\r\n", "n", Seen::GeneralError, "N1 G0\r\n"},
    {"a header with two commas", "N1 G0\r\nDFS,P1001,NAME\r\nN3\r\n", "y", Seen::GeneralError, "N1 G0\r\n"},
    {"a subprogram number above the range", "N1 G0\r\nDFS,P32768,C,\r\n", "y", Seen::GeneralError, "N1 G0\r\n"},
    {"a subprogram number below the range", "N1 G0\r\nDFS,P-32769,C,\r\n", "y", Seen::GeneralError, "N1 G0\r\n"},
    {"a subprogram number rounding out of the range", "N1 G0\r\nDFS,P32767.5,C,\r\n", "y", Seen::GeneralError,
     "N1 G0\r\n"},
    {"a subprogram number beyond single precision", "N1 G0\r\nDFS,P1E39,C,\r\n", "y", Seen::GeneralError, "N1 G0\r\n"},
    {"a bad header after a good one", "DFS,P1,A,\r\nDFS,P2\r\n", "n", Seen::GeneralError, "% MPF 1\r\n(A)\r\n"},
    // The same numbers are copied as text into a main program's header,
    // and a halfway value rounds to the even neighbour inside the range.
    {"a large number in a main program", "DFS,P32768,C,\r\n", "n", Seen::FinalMessage, "% MPF 32768\r\n(C)\r\n"},
    {"a number rounding to the range's edge", "DFS,P-32768.5,C,\r\n", "y", Seen::FinalMessage, "% SPF-3968\r\n(C)\r\n"},
};

void PrintTo(const ContentCase& c, std::ostream* out) {
    *out << c.name;
}

class BadContent : public testing::TestWithParam<ContentCase> {};

TEST_P(BadContent, ShowsItsMessageAndWritesTheExpectedBytes) {
    const ContentCase& c = GetParam();
    Program<MemoryFileSystem> program;
    program.disk.addFile("in.iso", c.input);
    program.keyboard.type("in.iso\n"s + c.answer + "\n");
    const int status = program.run.execute();
    SCOPED_TRACE(nameOf(c.seen));
    expectSeen(program, status, c.seen);
    EXPECT_EQ(program.disk.content("in.sim"), c.output);
    EXPECT_EQ(program.disk.content("in.iso"), c.input);
    EXPECT_EQ(program.disk.openHandles(), 0);
}

INSTANTIATE_TEST_SUITE_P(WholeProgram, BadContent, testing::ValuesIn(contentCases),
                         [](const auto& testCase) { return testName(testCase.param.name); });

// Bytes of every value in a fixed pseudo-random order, with a byte 26 in
// the middle: the program ends with the final message, and nothing behind
// the byte 26 reaches the output.
TEST(BadContent, LargeBinaryGarbageEndsAtItsFirstCtrlZ) {
    std::string garbage;
    std::uint32_t state = 12345;
    while (garbage.size() < 65536) {
        state = state * 1103515245u + 12345u;
        const auto byte = static_cast<char>(state >> 24);
        if (byte != '\x1a') garbage.push_back(byte);
        // A CR now and then keeps the blocks within 255 bytes.
        if (garbage.size() % 80 == 0) garbage.push_back('\r');
    }
    const std::string behind = "BEHIND THE DATA END";
    Program<MemoryFileSystem> program;
    program.disk.addFile("in.iso", garbage + "\x1a" + behind);
    program.keyboard.type("in.iso\nn\n");
    const int status = program.run.execute();
    expectSeen(program, status, Seen::FinalMessage);
    const std::string output = program.disk.content("in.sim");
    EXPECT_FALSE(output.empty());
    EXPECT_TRUE(output.ends_with("\r\n"));
    EXPECT_EQ(output.find(behind), std::string::npos);
    EXPECT_EQ(program.run.state().linesRead, program.run.state().lineTotal);
}

// A line that the 255-byte cut ends exactly at the end of a block the
// channel reads, with a byte 26 as the first byte of the next block: the
// file holds one line of 255 bytes and nothing after it, not a promise of
// one more line that then raises 62. The reproducer was found by the
// line-reading fuzz target; whole lines before it bring it to the end of
// the channel's block.
TEST(BadContent, ALineCutAtABlockEndBeforeACtrlZIsTheLastLine) {
    const std::string reproducerName = "/fuzz-crashes/fuzz_line_reader/cut-line-ends-a-block-before-ctrl-z";
    std::ifstream kept(std::string(CC300_FIXTURES) + reproducerName, std::ios::binary);
    ASSERT_TRUE(kept);
    const std::string reproducer{std::istreambuf_iterator<char>(kept), {}};
    const std::string cut = reproducer.substr(1);  // the first byte chose the fuzz target's block size
    ASSERT_EQ(cut, "\r" + std::string(255, 'x') + "\x1a");
    std::string before;
    while (before.size() < TextFile::defaultBlockSize - 256) before += "NN\r\n";
    ASSERT_EQ(before.size() + cut.size() - 1, TextFile::defaultBlockSize);

    Program<MemoryFileSystem> program;
    program.disk.addFile("in.iso", before + cut);
    program.keyboard.type("in.iso\nn\n");
    const int status = program.run.execute();
    expectSeen(program, status, Seen::FinalMessage);
    EXPECT_EQ(program.disk.content("in.sim"), before + std::string(255, 'x') + "\r\n");
}

// --- The typed name ------------------------------------------------------------

struct NameCase {
    const char* name;
    std::string typed;     // the keys of the file-name prompt, '\n' for Enter
    std::string existing;  // the one file on the disk, holding "N1\r\n"
    Seen seen;
    std::string outputName;  // the file converted into, or "" when none is made
};

const std::string longName(255, 'n');

const NameCase nameCases[] = {
    {"blanks before and after", "  part.iso  \n", "part.iso  ", Seen::FinalMessage, "part.sim"},
    {"trailing blanks belong to the name", "part.iso  \n", "part.iso", Seen::MissingFile, ""},
    {"blanks inside quotes", "\"my part.iso\"\n", "my part.iso", Seen::FinalMessage, "my part.sim"},
    {"a comma inside quotes", "\"a,b.iso\", more\n", "a,b.iso", Seen::FinalMessage, "a,b.sim"},
    {"a comma ends the name", "part.iso,more\n", "part.iso", Seen::FinalMessage, "part.sim"},
    {"an unquoted comma cuts the name short", "a,b.iso\n", "a,b.iso", Seen::MissingFile, ""},
    {"a missing closing quote", "\"part.iso\n", "part.iso", Seen::FinalMessage, "part.sim"},
    {"a quote inside the name", "pa\"rt.iso\n", "pa\"rt.iso", Seen::FinalMessage, "pa\"rt.sim"},
    {"an empty reply is asked again", ",part.iso\n\"\"\n  \npart.iso\n", "part.iso", Seen::FinalMessage, "part.sim"},
    {"a name that begins with a full stop", ".iso\n", ".iso", Seen::FinalMessage, ".sim"},
    // 255 keys are a whole reply, and the output name of 259 characters
    // goes to the file system whole (the final message wraps it).
    {"255 keys without a full stop", longName + "\n", longName, Seen::FinalMessage, ""},
    // Refused keys leave out of the line what the operator typed: it is not
    // taken, and no file that happens to have its name is converted.
    {"300 keys are not their first 255", longName + std::string(45, 'n') + "\n", longName, Seen::StillAsking, ""},
    {"a Cyrillic name ending in the name of another file", std::string("деталь1.iso"_cp866) + "\n", "1.iso",
     Seen::StillAsking, ""},
    {"the input as its own output", "part.sim\n", "part.sim", Seen::GeneralError, ""},
};

void PrintTo(const NameCase& c, std::ostream* out) {
    *out << c.name;
}

class BadName : public testing::TestWithParam<NameCase> {};

TEST_P(BadName, FollowsTheReplyRules) {
    const NameCase& c = GetParam();
    const std::string content = "N1\r\n";
    Program<MemoryFileSystem> program;
    program.disk.addFile(c.existing, content);
    program.keyboard.type(c.typed + "n\n");
    const int status = program.run.execute();
    SCOPED_TRACE(nameOf(c.seen));
    expectSeen(program, status, c.seen);
    if (!c.outputName.empty()) {
        EXPECT_EQ(program.row(12, 46, 45 + static_cast<int>(c.outputName.size())), c.outputName);
        EXPECT_EQ(program.disk.content(c.outputName), content);
    }
    EXPECT_EQ(program.disk.content(c.existing), content);
    if (c.seen == Seen::StillAsking) {
        EXPECT_EQ(program.disk.names(), std::set<std::string>{c.existing});
    }
}

INSTANTIATE_TEST_SUITE_P(WholeProgram, BadName, testing::ValuesIn(nameCases),
                         [](const auto& testCase) { return testName(testCase.param.name); });

// --- Names on the real file system -----------------------------------------------

bool isDirectory(const std::string& name) {
    struct stat status {};
    return ::stat(name.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

class BadNameOnDisk : public testing::Test {
protected:
    int convert(const std::string& typed) {
        program.keyboard.type(typed + "\nn\n");
        return program.run.execute();
    }

    TemporaryDirectory directory;
    Program<PosixFileSystem> program;
    const std::string content = "N1 G0\r\nN2 M30\r\n";
};

// The longest name that can be typed is converted; typed on, it is not
// taken for the file whose name its first 255 characters happen to be.
TEST_F(BadNameOnDisk, TwoHundredFiftyFiveKeysAreTheLongestNameAndMoreAreNotCutToIt) {
    const std::string prefix = directory / "";
    const std::string stem = prefix + std::string(255 - prefix.size() - 4, 'p');
    directory.write(stem.substr(prefix.size()) + ".iso", content);
    const std::string typed = stem + ".iso";
    ASSERT_EQ(typed.size(), 255u);

    expectSeen(program, convert(typed + std::string(300 - 255, 'x')), Seen::StillAsking);
    EXPECT_FALSE(TemporaryDirectory::exists(stem + ".sim"));

    Program<PosixFileSystem> again;
    again.keyboard.type(typed + "\nn\n");
    expectSeen(again, again.run.execute(), Seen::FinalMessage);
    EXPECT_EQ(TemporaryDirectory::read(stem + ".sim"), content);
    EXPECT_EQ(TemporaryDirectory::read(stem + ".iso"), content);
}

TEST_F(BadNameOnDisk, ADirectoryAsTheInputIsAGeneralError) {
    ASSERT_EQ(::mkdir((directory / "sub.iso").c_str(), 0755), 0);
    expectSeen(program, convert(directory / "sub.iso"), Seen::GeneralError);
    EXPECT_FALSE(TemporaryDirectory::exists(directory / "sub.sim"));
    EXPECT_TRUE(isDirectory(directory / "sub.iso"));
}

TEST_F(BadNameOnDisk, ANameInAMissingDirectoryIsAGeneralError) {
    expectSeen(program, convert(directory / "missing/part.iso"), Seen::GeneralError);
    EXPECT_FALSE(TemporaryDirectory::exists(directory / "missing"));
}

TEST_F(BadNameOnDisk, AMissingFileInAnExistingDirectoryIsNotFound) {
    expectSeen(program, convert(directory / "part.iso"), Seen::MissingFile);
    EXPECT_FALSE(TemporaryDirectory::exists(directory / "part.sim"));
}

TEST_F(BadNameOnDisk, AnOutputNameThatIsADirectoryIsAGeneralError) {
    const std::string input = directory.write("part.iso", content);
    ASSERT_EQ(::mkdir((directory / "part.sim").c_str(), 0755), 0);
    expectSeen(program, convert(input), Seen::GeneralError);
    EXPECT_EQ(TemporaryDirectory::read(input), content);
    EXPECT_TRUE(isDirectory(directory / "part.sim"));
}

// A writer would wait for the reader, or feed it a program it never asked
// for; the pipe is refused before anything goes into it.
TEST_F(BadNameOnDisk, AnOutputNameThatIsANamedPipeWithAReaderIsAGeneralError) {
    const std::string input = directory.write("part.iso", content);
    const std::string pipe = directory / "part.sim";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    expectSeen(program, convert(input), Seen::GeneralError);
    char received[64];
    EXPECT_LE(::read(reader, received, sizeof received), 0);
    ::close(reader);
    struct stat status {};
    ASSERT_EQ(::stat(pipe.c_str(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
    EXPECT_EQ(TemporaryDirectory::read(input), content);
}

TEST_F(BadNameOnDisk, TheInputAsItsOwnOutputIsLeftUnchanged) {
    const std::string input = directory.write("part.sim", content);
    expectSeen(program, convert(input), Seen::GeneralError);
    EXPECT_EQ(TemporaryDirectory::read(input), content);
}

}  // namespace
