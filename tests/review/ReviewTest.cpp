/*
 * Runs the converter's command line on small part programs and checks the diffs, dry runs, output
 * directories, counts and colours it produces. The tests write inputs into a temporary directory,
 * run the program through start() or, where a terminal matters, onTerminal(), then compare its
 * status, output, error text and files with what is expected. The diffs are held against the real
 * diff and patch tools, which must be installed for those tests. Shared helpers build programs
 * from fixed seeds, mask times that vary between runs, and set environment variables for a scope,
 * so that results don't depend on the caller's environment.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "frontends/cli/CommandLine.h"
#include "support/StartedCommandLine.h"
#include "support/TemporaryDirectory.h"

namespace {

// Opened as binary so that CR LF and bytes above 0x7F arrive unchanged. A file that can't be
// opened fails the test but doesn't stop it: the result is then an empty string.
std::string fixture(const std::string& name) {
    std::ifstream file(std::string(CC300_FIXTURES) + "/programs/" + name, std::ios::binary);
    EXPECT_TRUE(file) << name;
    return {std::istreambuf_iterator<char>(file), {}};
}

// The search goes on behind the text just put in, so a replacement that contains the searched text
// isn't replaced again. The searched text must not be empty, as it would match at every position
// and the loop would not end.
std::string replaced(std::string text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// A program of the blocks the rules care about, joined by the line end
// given, the last one with or without it.
struct Program {
    // The blocks hold no line ends of their own; bytes() and lines() add them.
    std::vector<std::string> blocks;
    std::string lineEnd;
    bool lastLineEnded;

    std::string bytes() const {
        std::string joined;
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            joined += blocks[i];
            // Between two blocks the line end is always written; only the one after the last block
            // depends on the flag. The blocks "%" and "N1" with CR and no last line end give "%",
            // CR, "N1".
            if (i + 1 < blocks.size() || lastLineEnded) joined += lineEnd;
        }
        return joined;
    }
    // The same blocks as lines ending with LF, the last one only when it
    // has its line end.
    std::string lines() const {
        std::string joined;
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            joined += blocks[i];
            if (i + 1 < blocks.size() || lastLineEnded) joined += "\n";
        }
        return joined;
    }
};

// Picks blocks with a seeded std::mt19937, whose sequence the C++ standard fixes, and takes a
// plain remainder rather than a library distribution, whose results may differ between
// implementations. A seed named in a failure trace therefore gives the same program again
// everywhere.
Program generated(unsigned seed, std::string lineEnd, bool lastLineEnded) {
    static const char* const pool[] = {
        "%",
        "",
        "DFS,P1001,PART 7,",
        "DFS,P2015,,1",
        "MSG CLAMP",
        "N10 G0 X5 Z2 F5000",
        "N20 G1 Z-3",
        "N30 G1 X10",
        "g0 z5",
        ";",
        "N40 M30",
        "N50 M300 M05",
        "N60 X1 (\x8f\xe0)",
        "N70 G1 X5 F50000",
        "N80 G0 X1",
        "N90 G1 X2",
        "N100 G1 X3",
    };
    std::mt19937 random(seed);
    Program program{{}, std::move(lineEnd), lastLineEnded};
    // From 1 to 60 blocks, so a generated program is never without blocks, which the patch test
    // uses as the mark of the fixture.
    const std::size_t count = 1 + random() % 60;
    for (std::size_t i = 0; i < count; ++i) program.blocks.emplace_back(pool[random() % std::size(pool)]);
    // Without its line end an empty last block would be no block at all.
    if (!lastLineEnded) program.blocks.emplace_back("N999 G0");
    return program;
}

// A program several times larger than batch mode's read block, and so
// than a diff of one block's worth: rewritten lines all through it.
Program larger(std::size_t size) {
    // Strings generated programs together, seeds 1, 2, 3 and so on, until the size is reached. The
    // size is only checked between them, so the result can be longer by part of the last one.
    Program program{{}, "\r\n", true};
    std::size_t bytes = 0;
    for (unsigned seed = 1; bytes < size; ++seed) {
        for (std::string& block : generated(seed, "\r\n", true).blocks) {
            // The 2 stands for CR LF, which keeps the sum equal to the length of bytes(). It also
            // makes an empty block count, and the size has to be read before the block is moved
            // away on the next line.
            bytes += block.size() + 2;
            program.blocks.push_back(std::move(block));
        }
    }
    return program;
}

// 65536 bytes. The patch test feeds in three times as much and requires the diff itself to be
// longer than this.
constexpr std::size_t largeDiff = std::size_t{64} * 1024;

// Each program is converted with --diff, and patch applies that diff to an LF copy of the input.
// The copy must then equal the converter's output file, which proves that the diff describes the
// whole change and not just something that looks like it.
TEST(Review, PatchTurnsTheInputLinesIntoTheOutputLines) {
    ASSERT_EQ(std::system("patch --version >/dev/null 2>&1"), 0) << "the tests need patch";
    std::vector<std::pair<std::string, Program>> programs;
    const std::string flange = fixture("flange.iso");
    // The empty block list marks the fixture, whose text comes from the file instead of from
    // bytes() and lines().
    programs.push_back({"fixture", {{}, "\r\n", true}});
    // The offsets 100, 200 and 300 give each kind of line end its own programs. Six seeds in four
    // kinds, the fixture and the large one make 26 programs, each run in two modes with two
    // context sizes: 104 runs.
    for (unsigned seed = 1; seed <= 6; ++seed) {
        programs.push_back({"CR LF " + std::to_string(seed), generated(seed, "\r\n", true)});
        programs.push_back({"CR, last line ended " + std::to_string(seed), generated(seed + 100, "\r", true)});
        programs.push_back({"CR, last line not ended " + std::to_string(seed), generated(seed + 200, "\r", false)});
        programs.push_back(
            {"CR LF, last line not ended " + std::to_string(seed), generated(seed + 300, "\r\n", false)});
    }
    programs.push_back({"larger than a read block", larger(3 * largeDiff)});
    for (const auto& [name, program] : programs) {
        for (const char* mode : {"--main", "--subprogram"}) {
            for (const char* context : {"0", "3"}) {
                SCOPED_TRACE(name + " " + mode + " -U " + context);
                const TemporaryDirectory directory;
                const bool isFixture = program.blocks.empty();
                const std::string input = directory.write("program.iso", isFixture ? flange : program.bytes());
                // The file that patch will change. It has LF line ends whatever the input had,
                // because the diff is made of LF lines; a last line without its end stays without
                // it, so that patch's handling of an unended last line is tested too.
                const std::string copy =
                    directory.write("copy", isFixture ? replaced(flange, "\r\n", "\n") : program.lines());
                const std::string diff = directory / "diff";
                // Standard output goes straight into a file, which patch then reads as its input.
                const Started started = start({mode, "--diff", "-U", context, input}, -1, diff.c_str());
                ASSERT_EQ(started.status, 0) << started.error;
                if (name == "larger than a read block") {
                    // Makes sure that this case really yields a long diff; with few rewritten
                    // lines it would pass without testing one.
                    EXPECT_GT(TemporaryDirectory::read(diff).size(), largeDiff);
                }
                const std::string expected =
                    replaced(TemporaryDirectory::read(directory / "program.sim"), "\r\n", "\n");
                // When the conversion changes nothing, there must be no hunk. The test goes on to
                // the next run here, because patch reports an error for input that holds no diff.
                if (expected == TemporaryDirectory::read(copy)) {
                    EXPECT_EQ(TemporaryDirectory::read(diff).find("@@"), std::string::npos);
                    continue;
                }
                // The whole standard output, with its "FILE -> OUTPUT" line.
                const std::string command =
                    "patch --silent --force --fuzz=0 " + copy + " < " + diff + " > " + (directory / "said") + " 2>&1";
                ASSERT_EQ(std::system(command.c_str()), 0) << TemporaryDirectory::read(directory / "said");
                EXPECT_EQ(TemporaryDirectory::read(directory / "said"), "");
                EXPECT_EQ(TemporaryDirectory::read(copy), expected);
            }
        }
    }
}

// The text with the time after each "---" and "+++" name put as TIME.
std::string withoutTimes(std::string text) {
    // The line feed in front ties the match to the start of a line, so a header at the very start
    // of the text is not found. A caller that wants that one masked too puts a line feed before
    // the text.
    for (const std::string_view start : {"\n--- ", "\n+++ "}) {
        for (std::size_t at = text.find(start); at != std::string::npos; at = text.find(start, at + 1)) {
            const std::size_t tab = text.find('\t', at + 1);
            const std::size_t end = text.find('\n', at + 1);
            // A header without a tab on its own line is left alone: the tab found is then on a
            // later line, or is npos, which is never less than the end.
            if (tab < end) text.replace(tab + 1, end - tab - 1, "TIME");
        }
    }
    return text;
}

TEST(Review, ShowsEachFilesDiffBeforeItsReportLine) {
    const TemporaryDirectory directory;
    const std::string changed = directory.write("changed.iso", "N1 G0\r\nN2 Z5\r\n");
    const std::string unchanged = directory.write("same.iso", "N1 G0\r\n");
    // Two inputs in one run: the first gains a G64 before its first Z and so has a hunk, the
    // second stays the same and gets its report line alone, without diff headers.
    const Started started = start({"-m", "-w", "--no-summary", "--diff", changed, unchanged});
    EXPECT_EQ(started.status, 0);
    // The line feed put in front lets withoutTimes() reach the first "---" line, and the expected
    // text starts with the same one.
    EXPECT_EQ(withoutTimes("\n" + started.output), "\n--- " + changed + "\tTIME\n+++ " + (directory / "changed.sim") +
                                                       "\tTIME\n@@ -1,2 +1,2 @@\n N1 G0\n-N2 Z5\n+N2 G64Z5\n" +
                                                       changed + " -> " + (directory / "changed.sim") + "\n" +
                                                       unchanged + " -> " + (directory / "same.sim") + "\n");
    EXPECT_EQ(started.error, "");
}

// Sets an environment variable, or unsets it for nullptr, for as long as
// the object lives.
class ScopedVariable {
public:
    // The old value is copied before set() runs, since the pointer from getenv may no longer be
    // valid once the variable is changed.
    ScopedVariable(const char* name, const char* value) : name_(name) {
        const char* old = std::getenv(name);
        if (old != nullptr) old_ = old;
        set(value);
    }
    // Objects in nested scopes end in reverse order, so each puts back the value the next outer
    // one had set.
    ~ScopedVariable() { set(old_ ? old_->c_str() : nullptr); }
    // A copy would restore the old value a second time, at the wrong moment.
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    // The tzset call makes a changed TZ count for local times in this process; commands started
    // later inherit the variable itself.
    void set(const char* value) {
        if (value != nullptr) {
            ::setenv(name_, value, 1);
        } else {
            ::unsetenv(name_);
        }
        ::tzset();
    }
    // Only the pointer is kept, so the name must outlive the object. The tests pass string
    // literals.
    const char* name_;
    // Empty when the variable was not set, which differs from being set to an empty string: the
    // destructor unsets it in the first case and sets it to "" in the second.
    std::optional<std::string> old_;
};

// The lines come with their line feeds. When the text has fewer than asked for, the search reaches
// npos and the whole text is returned: two lines of "a\nb" are "a\nb".
std::string firstLines(const std::string& text, int count) {
    std::size_t end = 0;
    for (int i = 0; i < count && end != std::string::npos; ++i) end = text.find('\n', end == 0 ? 0 : end + 1);
    return text.substr(0, end == std::string::npos ? text.size() : end + 1);
}

// The "---" line is the one diff itself writes for the input, its time in
// the local time zone included; the "+++" line names the output the same way.
TEST(Review, WritesTheDiffHeadersAsDiffDoes) {
    ASSERT_EQ(std::system("diff --version >/dev/null 2>&1"), 0) << "the tests need diff";
    const TemporaryDirectory directory;
    // Differs from every input below, so diff always has something to show and writes its headers.
    const std::string other = directory.write("other", "x\n");
    // In the POSIX form the sign counts westwards: IST-5:30 is five and a half hours ahead of UTC
    // and NST3:30 three and a half behind. Between them they cover both signs and offsets that
    // aren't whole hours; the last zone is looked up by name.
    for (const char* zone : {"UTC0", "IST-5:30", "NST3:30", "Europe/Berlin"}) {
        const ScopedVariable timeZone("TZ", zone);
        // Names with a blank, a tab, a quote, a backslash, bytes outside ASCII, control characters
        // with a line feed among them, and DEL. The headers must show each the way diff does,
        // quoting included.
        for (const std::string name : {"plain", "my part", "t\tb", "my\"part", "back\\slash", "caf\xc3\xa9", "bad\xff",
                                       "a\033]0;x\a\nb", "del\x7f"}) {
            SCOPED_TRACE(std::string(zone) + " " + name);
            const std::string input = directory.write(name + ".iso", "N2 Z5\r\n");
            const Started started = start({"-m", "--diff", input});
            ASSERT_EQ(started.status, 0) << started.error;
            const std::string said = directory / "said";
            // The name reaches the shell through a file and a quoted "$(cat ...)", so its quotes,
            // backslashes and control characters are not interpreted. The shell drops line feeds
            // only at the end, and each name ends in ".iso" or ".sim".
            directory.write("name", input);
            const std::string command = "diff -u \"$(cat " + (directory / "name") + ")\" " + other + " > " + said;
            // The exit status is in the high byte of what system() returns. diff exits with 1 when
            // the files differ and with 2 on trouble, so 1 is the one good result.
            ASSERT_EQ(std::system(command.c_str()) >> 8, 1);
            EXPECT_EQ(firstLines(started.output, 1), firstLines(TemporaryDirectory::read(said), 1));
            directory.write("name", directory / (name + ".sim"));
            // The operands change places, so that the converter's output is the new file and diff
            // names it on the "+++" line.
            const std::string reverse = "diff -u " + other + " \"$(cat " + (directory / "name") + ")\" > " + said;
            ASSERT_EQ(std::system(reverse.c_str()) >> 8, 1);
            // The first two lines less the first one leave the second, the "+++" line.
            const std::string ours = firstLines(started.output, 2).substr(firstLines(started.output, 1).size());
            const std::string theirs = firstLines(TemporaryDirectory::read(said), 2)
                                           .substr(firstLines(TemporaryDirectory::read(said), 1).size());
            // Compared up to the tab only, which leaves out the output's time.
            EXPECT_EQ(ours.substr(0, ours.find('\t')), theirs.substr(0, theirs.find('\t')));
            // The same names come back in the next time zone, and each run is to start without the
            // files of an earlier one.
            std::filesystem::remove(input);
            std::filesystem::remove(directory / (name + ".sim"));
        }
    }
}

// Every entry of a directory tree with its size and modification time.
std::map<std::string, std::pair<std::uintmax_t, std::int64_t>> snapshot(const std::string& root) {
    // Keyed by path, so two snapshots are equal only when the same entries exist with the same
    // sizes and times. The root itself is not among the entries.
    std::map<std::string, std::pair<std::uintmax_t, std::int64_t>> entries;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        struct stat status {};
        ::lstat(entry.path().c_str(), &status);
        // In nanoseconds, so a file rewritten with the same length soon afterwards can still be
        // told apart: 2 s and 5 ns give 2000000005.
        const std::int64_t modified = std::int64_t{status.st_mtim.tv_sec} * 1'000'000'000 + status.st_mtim.tv_nsec;
        entries[entry.path().string()] = {entry.is_regular_file() ? entry.file_size() : 0, modified};
    }
    return entries;
}

// Runs the same arguments twice, first with --dry-run and then without, and requires equal status,
// output and errors. The dry run has to come first, since the real one leaves outputs behind.
TEST(Review, ADryRunReportsAsARealRunWithoutTouchingAFile) {
    const struct {
        const char* name;
        // The word "out" stands for a path that isn't known until the temporary directory exists;
        // the loop below puts the path in.
        std::vector<std::string> options;
    } cases[] = {
        {"plain", {"-m"}},
        {"diff and counts", {"-s", "--diff", "-v"}},
        {"output directory", {"-m", "-o", "out"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TemporaryDirectory directory;
        std::filesystem::create_directory(directory / "out");
        const std::string good = directory.write("good.iso", fixture("flange.iso"));
        const std::string bad = directory.write("bad.iso", "N1 G0\r\nDFS,P1001\r\nN3 G0\r\n");
        const std::string old = directory.write("old.iso", "N1 G0 Z1\r\n");
        // An older output lies both beside the input and in the output directory, so every case
        // meets one, whichever place it writes to.
        directory.write("old.sim", "an older output\r\n");
        directory.write("out/old.sim", "an older output\r\n");
        const std::string missing = directory / "missing.iso";
        // The output of `again` is the output of `good`.
        const std::string again = directory.write("good.v2.iso", "N1 G0\r\n");

        std::vector<std::string> arguments = c.options;
        for (std::string& argument : arguments) {
            if (argument == "out") argument = directory / "out";
        }
        // One input that converts, one with a header short of commas, one whose output already
        // exists, one that isn't there, and one whose output name is already taken in this run.
        arguments.insert(arguments.end(), {good, bad, old, missing, again});
        std::vector<std::string> dryArguments = arguments;
        dryArguments.insert(dryArguments.begin(), "--dry-run");

        const auto before = snapshot(directory / "");
        const Started dry = start(dryArguments);
        EXPECT_EQ(snapshot(directory / ""), before);
        const Started real = start(arguments);
        // Shows that the snapshot does notice a run that writes; otherwise the equality above
        // would prove little.
        EXPECT_NE(snapshot(directory / ""), before);
        EXPECT_EQ(dry.status, 1);
        EXPECT_EQ(dry.status, real.status);
        // The diff's output times are the moments each output was made.
        EXPECT_EQ(withoutTimes(dry.output), withoutTimes(real.output));
        EXPECT_EQ(dry.error, real.error);
    }
}

TEST(Review, ADryRunOfStandardInputWritesNothing) {
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    const std::string input = fixture("flange.iso") + "DFS,P1\r\n";
    // The whole input is written before anything reads the pipe, so it must fit into the pipe's
    // buffer. The writing end is closed next, or the reader would never see the end of input.
    ASSERT_EQ(::write(pipeEnds[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
    ::close(pipeEnds[1]);
    const Started started = start({"-n", "-m", "-w", "-"}, pipeEnds[0]);
    ::close(pipeEnds[0]);
    EXPECT_EQ(started.status, 1);
    // Nothing is output even though the lines before the bad header can be converted.
    EXPECT_EQ(started.output, "");
    EXPECT_EQ(started.error, "<stdin>:14:1: error: a header block that cannot be translated (it needs three commas)\n");
}

// The output name ends at the first dot of the file name: shaft.x.iso and shaft.iso both give
// shaft.sim, so the third input is refused while the first two are still converted. Dots in
// directory names don't count.
TEST(Review, AnOutputDirectoryTakesTheOutputsNamedByTheirBaseNames) {
    const TemporaryDirectory directory;
    std::filesystem::create_directories(directory / "nc.v2");
    std::filesystem::create_directories(directory / "a");
    std::filesystem::create_directories(directory / "b");
    std::filesystem::create_directories(directory / "out");
    const std::string first = directory.write("nc.v2/part.iso", fixture("flange.iso"));
    const std::string second = directory.write("a/shaft.x.iso", "N1 G0\r\n");
    const std::string third = directory.write("b/shaft.iso", "N2 G0\r\n");

    const Started started = start({"-m", "-w", "--no-summary", "-o", directory / "out/", first, second, third});
    EXPECT_EQ(started.status, 1);
    EXPECT_EQ(started.output, first + " -> " + (directory / "out/part.sim") + "\n" + second + " -> " +
                                  (directory / "out/shaft.sim") + "\n");
    EXPECT_EQ(started.error, third + ": error: the output " + (directory / "out/shaft.sim") +
                                 " would overwrite the output of " + second + "\n");
    EXPECT_EQ(TemporaryDirectory::read(directory / "out/part.sim"), fixture("flange.main.sim"));
    EXPECT_EQ(TemporaryDirectory::read(directory / "out/shaft.sim"), "N1 G0\r\n");
    // This would be the output if the dot in the directory name "nc.v2" had been taken for the one
    // in the file name.
    EXPECT_FALSE(TemporaryDirectory::exists(directory / "nc.sim"));
    EXPECT_FALSE(TemporaryDirectory::exists(directory / "a/shaft.sim"));
}

// A bad output directory gives one message and no conversion at all. The message shows the name as
// it was given, trailing slash included, and an empty name as a pair of quotes.
TEST(Review, AnOutputDirectoryMustExist) {
    const TemporaryDirectory directory;
    const std::string input = directory.write("part.iso", "N1 G0\r\n");
    const std::string notADirectory = directory.write("plain", "");
    const struct {
        std::string directory;
        std::string shown;
        std::string reason;
    } cases[] = {
        {directory / "missing", directory / "missing", "no such directory"},
        {directory / "missing/", directory / "missing/", "no such directory"},
        {"", "''", "no such directory"},
        {notADirectory, notADirectory, "not a directory"},
        {notADirectory + "/", notADirectory + "/", "not a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        const auto before = snapshot(directory / "");
        const Started started = start({"-m", "--output-dir", c.directory, input});
        EXPECT_EQ(started.status, 1);
        EXPECT_EQ(started.output, "");
        EXPECT_EQ(started.error, "cc300to850: output directory " + c.shown + ": " + c.reason + "\n");
        EXPECT_EQ(snapshot(directory / ""), before);
    }
}

TEST(Review, CountsTheDispatchersDecisionsPerFile) {
    // The fixture: "%", a header with a comment, N5 copied, a message, a
    // feed with a Z, an empty line, the first Z, two copied, ";", F50000,
    // a copied block in code page 866, the program end.
    const std::string counts =
        "13 blocks read: 4 copied, 6 rewritten (1 header, 1 message, 2 feeds, 1 G64, 1 program end), 3 dropped; "
        "11 lines written";
    for (const char* mode : {"-m", "-s"}) {
        SCOPED_TRACE(mode);
        const TemporaryDirectory directory;
        const std::string input = directory.write("flange.iso", fixture("flange.iso"));
        // A single dropped block checks the singular "1 block" beside the plural that goes with 0.
        const std::string empty = directory.write("empty.iso", "%\r\n");
        const Started started = start({mode, "-v", input, empty});
        EXPECT_EQ(started.status, 0);
        EXPECT_EQ(started.output, input + " -> " + (directory / "flange.sim") + "\n" + input + ": " + counts + "\n" +
                                      empty + " -> " + (directory / "empty.sim") + "\n" + empty +
                                      ": 1 block read: 0 copied, 0 rewritten (0 headers, 0 messages, 0 feeds, 0 G64, 0 "
                                      "program ends), 1 dropped; 0 lines written\n");
    }
}

TEST(Review, CountsStandardInputBesideTheProgram) {
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    const std::string input = fixture("flange.iso");
    ASSERT_EQ(::write(pipeEnds[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
    ::close(pipeEnds[1]);
    const Started started = start({"-v", "-s", "-w", "-"}, pipeEnds[0]);
    ::close(pipeEnds[0]);
    EXPECT_EQ(started.status, 0);
    EXPECT_EQ(started.output, fixture("flange.sub.sim"));
    // Standard output carries the program itself here, so the counts go to standard error and
    // leave the converted text exact.
    EXPECT_EQ(started.error,
              "standard input: 13 blocks read: 4 copied, 6 rewritten (1 header, 1 message, 2 feeds, 1 G64, 1 program "
              "end), 3 dropped; 11 lines written\n");
}

TEST(Review, ColoursTheDiffOnlyWhereAsked) {
    using Colour = CommandLine::Colour;
    // With Auto, colour needs a terminal, a NO_COLOR that is unset or empty, and a TERM that is
    // set, not empty and not exactly "dumb"; "dumber" still gets colour. Always and Never decide
    // alone, whatever the other three say.
    const struct {
        Colour choice;
        bool terminal;
        const char* noColour;
        const char* terminalType;
        bool coloured;
    } cases[] = {
        {Colour::Auto, true, nullptr, "xterm", true},    {Colour::Auto, false, nullptr, "xterm", false},
        {Colour::Auto, true, "1", "xterm", false},       {Colour::Auto, true, "", "xterm", true},
        {Colour::Auto, true, nullptr, "dumb", false},    {Colour::Auto, true, nullptr, nullptr, false},
        {Colour::Auto, true, nullptr, "", false},        {Colour::Auto, true, nullptr, "dumber", true},
        {Colour::Always, false, nullptr, "xterm", true}, {Colour::Always, true, "1", "dumb", true},
        {Colour::Always, true, nullptr, nullptr, true},  {Colour::Never, true, nullptr, "xterm", false},
        {Colour::Never, false, "", "xterm", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.choice)) + (c.terminal ? " terminal" : " pipe") +
                     (c.noColour != nullptr ? std::string(" NO_COLOR=") + c.noColour : "") +
                     (c.terminalType != nullptr ? std::string(" TERM=") + c.terminalType : " TERM unset"));
        EXPECT_EQ(CommandLine::colours(c.choice, c.terminal, c.noColour, c.terminalType), c.coloured);
    }
}

// What the program writes to a terminal as its standard output.
std::string onTerminal(const std::vector<std::string>& arguments) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    EXPECT_GE(master, 0);
    // The slave side can be opened only after grantpt and unlockpt. O_NOCTTY on both sides keeps
    // it from becoming the controlling terminal of the test process.
    EXPECT_EQ(::grantpt(master), 0);
    EXPECT_EQ(::unlockpt(master), 0);
    const int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    EXPECT_GE(terminal, 0);
    const int noInput = ::open("/dev/null", O_RDONLY);
    const int noError = ::open("/dev/null", O_WRONLY);
    RedirectedFileSystem disk(noInput, terminal, noError);
    const FakeBreakFlag breaks;
    CommandLine(disk, disk, breaks).execute(CommandLine::parse(arguments));
    ::close(noInput);
    ::close(noError);
    ::close(terminal);
    ::fcntl(master, F_SETFL, O_NONBLOCK);
    std::string shown;
    char buffer[4096];
    // The slave side is closed and the master no longer blocks, so read returns 0 or -1 once
    // everything has been taken, and the loop ends instead of waiting.
    for (ssize_t got = ::read(master, buffer, sizeof buffer); got > 0; got = ::read(master, buffer, sizeof buffer)) {
        shown.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(master);
    // The terminal may turn each LF into CR LF on the way, so callers search for pieces of a line
    // rather than compare the whole text.
    return shown;
}

TEST(Review, ColoursTheDiffOnATerminalButNotInAFile) {
    const TemporaryDirectory directory;
    const std::string input = directory.write("part.iso", "N1 G0\r\nN2 Z5\r\n");
    // Cleared first, so that a NO_COLOR in the environment of the test run can't change the
    // results.
    const ScopedVariable noColour("NO_COLOR", nullptr);
    {
        const ScopedVariable terminalType("TERM", "xterm");
        // The escape sequences are red (31) for a removed line and green (32) for an added one,
        // each closed by a reset.
        EXPECT_NE(onTerminal({"-m", "--diff", input}).find("\033[31m-N2 Z5\033[m"), std::string::npos);
        EXPECT_EQ(onTerminal({"-m", "--diff", "--color=never", input}).find('\033'), std::string::npos);
        EXPECT_EQ(start({"-m", "--diff", input}).output.find('\033'), std::string::npos);
        EXPECT_NE(start({"-m", "--diff", "--color=always", input}).output.find("\033[32m+N2 G64Z5\033[m"),
                  std::string::npos);
        // Lasts to the end of this block only; the loop below runs with NO_COLOR unset again.
        const ScopedVariable noColourSet("NO_COLOR", "1");
        EXPECT_EQ(onTerminal({"-m", "--diff", input}).find('\033'), std::string::npos);
    }
    // The cast gives both elements the type const char*; with a bare nullptr the list's type could
    // not be deduced.
    for (const char* terminalType : {"dumb", static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(terminalType != nullptr ? terminalType : "TERM unset");
        const ScopedVariable type("TERM", terminalType);
        const std::string shown = onTerminal({"-m", "--diff", input});
        // The diff must still be there, or the missing escape sequences would prove nothing.
        EXPECT_NE(shown.find("-N2 Z5"), std::string::npos) << shown;
        EXPECT_EQ(shown.find('\033'), std::string::npos) << shown;
        EXPECT_NE(onTerminal({"-m", "--diff", "--color=always", input}).find("\033[31m-N2 Z5\033[m"),
                  std::string::npos);
    }
}

}  // namespace
