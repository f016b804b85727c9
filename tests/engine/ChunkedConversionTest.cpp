/*
 * Holds the chunked conversion to the conversion on one thread. The same program is converted with
 * one worker and with four, at chunk sizes small enough to cut it in many places, and what the
 * first run gives is the expected value for the second, so hardly any expected output is spelled
 * out. Outputs, messages, warnings, diffs and counts are compared through ConvertedInMemory, and
 * the calls an observer gets through toldOf. Further rules are plugged in as BlockRules, to show
 * that state a rule keeps for itself also survives the cuts. A full disk and a break are tried as
 * well, and must leave only the input behind.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/BatchConversion.h"
#include "engine/BlockTranslation.h"
#include "engine/ChunkedConversion.h"
#include "engine/Conversion.h"
#include "engine/ConversionOutput.h"
#include "support/ConvertedInMemory.h"

namespace {

TEST(ChunkedConversion, CutsOnlyWhereALineSurelyBegins) {
    struct Case {
        std::string_view bytes;
        // Offset of the first byte of the last line whose beginning no later byte can change, or
        // empty if there is no such line.
        std::optional<std::size_t> start;
    };
    // Offsets count from 0: in the second case A is byte 0, the CR byte 1 and the LFs bytes 2 to
    // 4, so the line of the B starts at 5. A line end that closes the bytes gives no start, since
    // further LFs could still belong to it; that is why the first case gives 4 and not 8.
    const std::vector<Case> cases = {
        {"N1\r\nN2\r\n", 4},        // the last line end has nothing behind it
        {"A\r\n\n\nB", 5},          // all the LFs behind a CR belong to its line end
        {"A\rB\r", 2},              // a CR alone ends a line
        {"\rB", 1},                 // an empty first line
        {"A\r\r\nB", 4},            // a CR right after a line's CR ends an empty line
        {"A\n\rB", std::nullopt},   // a CR after an LF may belong to the line
        {"A\n\rB\r\nC", 6},         // one that follows no LF ends it surely
        {"ABC", std::nullopt},      // no line end at all
        {"A\r\n\n", std::nullopt},  // the LFs may go on in the next bytes
        {"", std::nullopt},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(std::string(test.bytes));
        EXPECT_EQ(ChunkedConversion::lastSureLineStart(test.bytes), test.start);
    }
}

using Converted = ConvertedInMemory;

// Converts the program with every warning on, on one thread or in chunks
// of `chunkSize` bytes on four; `reviewed` with the diff and the counts.
Converted convert(const std::string& program, ProgramKind kind, std::size_t workers, std::size_t chunkSize,
                  bool reviewed, std::size_t room = static_cast<std::size_t>(-1), const BreakFlag* breakFlag = nullptr,
                  std::set<std::string>* namesLeft = nullptr) {
    Converted converted = ConvertedInMemory::of(program, {kind, workers, chunkSize, reviewed, room, breakFlag});
    if (namesLeft != nullptr) *namesLeft = converted.names;
    // Checked here for every conversion, also one that fails or is interrupted, so each test that
    // goes through convert covers the input and the open handles too.
    EXPECT_TRUE(converted.inputKept);
    EXPECT_EQ(converted.openHandles, 0);
    return converted;
}

// Makes four conversions on one thread, one for each pair of reviewed and kind, and compares four
// chunk sizes with each, sixteen chunked conversions in all. The program need not be convertible.
void expectSameAsOneThread(const std::string& program) {
    for (const bool reviewed : {false, true}) {
        for (const ProgramKind kind : {ProgramKind::Main, ProgramKind::Subprogram}) {
            const Converted alone = convert(program, kind, 1, 16, reviewed);
            for (const std::size_t chunkSize :
                 {std::size_t{16}, std::size_t{37}, std::size_t{200}, std::size_t{4096}}) {
                SCOPED_TRACE("chunks of " + std::to_string(chunkSize) +
                             (kind == ProgramKind::Main ? ", main" : ", subprogram") +
                             (reviewed ? ", with the diff and the counts" : ""));
                const Converted chunked = convert(program, kind, 4, chunkSize, reviewed);
                // For a program that fails, both sides must fail, with the same words and with the
                // same output, warnings, diff and counts; the programs with a bad header or a line
                // too long depend on this.
                EXPECT_EQ(chunked.outcome.converted(), alone.outcome.converted());
                EXPECT_EQ(chunked.outcome.words, alone.outcome.words);
                EXPECT_EQ(chunked.output, alone.output);
                EXPECT_EQ(chunked.outcome.warnings, alone.outcome.warnings);
                EXPECT_EQ(chunked.diff, alone.diff);
                EXPECT_EQ(chunked.counts, alone.counts);
            }
        }
    }
}

std::string repeated(std::string_view lines, int times) {
    std::string program;
    for (int time = 0; time < times; ++time) program += lines;
    return program;
}

// Programs where what a block becomes depends on the blocks far before
// it, or where the line format is at its least regular, at every place a
// chunk may be cut.
TEST(ChunkedConversion, GivesWhatOneThreadGives) {
    // These four lines are 55 bytes, so 60 copies are 3300. At a chunk size of 16 even a single
    // line, the 17 bytes of N30 with its line end, is longer than a chunk, while at 4096 the first
    // program fits into one chunk as a whole.
    const std::string body = "N10 G1 X5 Y2\r\nN20 G0 X1 z3\r\nMSG TURN\r\nN30 G1 X2 F5000\r\n";
    const std::vector<std::pair<std::string, std::string>> programs = {
        {"header and first Z at the top", "%\r\nDFS,P1001,SHAFT,\r\nN5 G0 Z5\r\n" + repeated(body, 60) + "N99 M30\r\n"},
        {"the first Z far down",
         "DFS,P12,LATE,\r\n" + repeated("N1 G1 X1 z1\r\n", 80) + "N2 G0 Z7\r\n" + repeated(body, 40) + "N3 M30\r\n"},
        {"no Z at all", "DFS,P1001,FLAT,\r\n" + repeated("N1 G1 X1\r\nMSG (A)\r\n", 90) + "M30\r\n"},
        {"no header", repeated(body, 70) + "N9 M30\r\n"},
        {"headers far apart", repeated(body, 30) + "DFS,P7,ONE,\r\n" + repeated(body, 30) + "DFS,P8,TWO,\r\n" +
                                  repeated(body, 30) + "DFS,P9,THREE,\r\n"},
        {"headers close together", repeated(body, 30) + "DFS,P7,ONE,\r\nDFS,P8,TWO,\r\n" + repeated(body, 30)},
        {"irregular line ends",
         repeated("N1 X1\rN2 X2\r\n\n\n\nN3\nY1\r\nN4 A\n\rB\r\n\r\r\n%\r\nQ\r\n", 50) + "N5 M30 M5"},
        {"a Ctrl-Z in the middle", repeated(body, 40) + "N7 G0\x1aN8 G1\r\n" + repeated(body, 10)},
        {"a line too long far down", repeated(body, 50) + std::string(256, 'A') + "\r\n" + repeated(body, 5)},
        {"a line of 255 bytes", repeated(body, 50) + std::string(255, 'A') + "\r\n" + repeated(body, 5)},
        {"a bad header far down", repeated(body, 50) + "DFS,P1001\r\n" + repeated(body, 5)},
        {"a subprogram number that does not fit", repeated(body, 50) + "DFS,P99999999,BIG,\r\n" + repeated(body, 5)},
        {"bytes beyond ASCII and lower case", repeated("N1 G1 X\x84 (\x8e)\r\nn2 m30 dfs\r\nN3 Z1 M300\r\n", 60)},
    };
    for (const auto& [label, program] : programs) {
        SCOPED_TRACE(label);
        expectSameAsOneThread(program);
    }
}

TEST(ChunkedConversion, GivesWhatOneThreadGivesForAnyMixOfBlocks) {
    // The last entry has the greatest length that the table above still treats as a good line.
    // Followed by LF CR it goes past 255 bytes, because the LF stays in the line.
    const std::vector<std::string> blocks = {"N1 G1 X2",
                                             "N2 Z-3",
                                             "z4",
                                             "DFS,P1001,A,",
                                             "DFS,P2,(B),",
                                             "MSG HI",
                                             "F5000",
                                             "X F50001",
                                             "M30",
                                             "N3 M30 X",
                                             "(Z)",
                                             "%",
                                             "",
                                             "A\nB",
                                             "\x84",
                                             "DFS,P1",
                                             std::string(255, 'C')};
    const std::vector<std::string> ends = {"\r\n", "\r", "\r\n\n\n", "\n\r", "\r\r\n"};
    // The seed is fixed so that a failing round can be repeated. The engine gives the same numbers
    // everywhere, but the distributions are left to the standard library, so another library may
    // build other programs from them.
    std::mt19937 random(1234);
    for (int round = 0; round < 40; ++round) {
        std::string program;
        const auto count = std::uniform_int_distribution<int>(1, 300)(random);
        for (int index = 0; index < count; ++index) {
            program += blocks[std::uniform_int_distribution<std::size_t>(0, blocks.size() - 1)(random)];
            // A stray LF before a CR makes long lines, which fail: rarely.
            const std::size_t end = std::uniform_int_distribution<std::size_t>(0, 40)(random);
            // There are 41 possible draws. 0 to 4 pick from ends, where entry 0 is the plain CR LF
            // as well, and the other 36 fall back to it, so 4 line ends in 41 are irregular on
            // average.
            program += end < ends.size() ? ends[end] : "\r\n";
        }
        SCOPED_TRACE("round " + std::to_string(round));
        expectSameAsOneThread(program);
    }
}

// A break that comes after the flag was looked at this many times.
class BreakAfter final : public BreakFlag {
public:
    explicit BreakAfter(int looks) : looksLeft_(looks) {}
    // fetch_sub returns the value before the subtraction: with 1 look left the first call sees 1
    // and answers no, the second sees 0 and answers yes, and later calls see negative numbers and
    // keep answering yes. The counter is atomic so that looks from several threads are each
    // counted once, and mutable because isSet is const.
    bool isSet() const override { return looksLeft_.fetch_sub(1) <= 0; }
    int exitStatus() const override { return 130; }
    void clear() override {}

private:
    mutable std::atomic<int> looksLeft_;
};

// 13633 bytes: 18 and 10 for the first two lines, 400 times 34 for the body and 5 for the end.
// With the chunk size of 64 used below that is more than 200 chunks.
std::string largeProgram() {
    return "DFS,P1001,SHAFT,\r\nN5 G0 Z5\r\n" + repeated("N10 G1 X5 Y2\r\nN20 G0 X1 Z3 F5000\r\n", 400) + "M30\r\n";
}

TEST(ChunkedConversion, AFullDiskLeavesNothingAndSaysWhatOneThreadSays) {
    const std::string program = largeProgram();
    for (const bool reviewed : {false, true}) {
        // The disk fills at once, early, midway and close to the end. The last room is 13583
        // bytes, and the output has to need more than that, or the conversion would succeed and
        // the test fail; keep this in mind when changing largeProgram.
        for (const std::size_t room : {std::size_t{0}, std::size_t{100}, std::size_t{5000}, program.size() - 50}) {
            SCOPED_TRACE("room for " + std::to_string(room) + " bytes" + (reviewed ? ", with the diff" : ""));
            std::set<std::string> left;
            const Converted alone = convert(program, ProgramKind::Main, 1, 64, reviewed, room);
            const Converted chunked = convert(program, ProgramKind::Main, 4, 64, reviewed, room, nullptr, &left);
            EXPECT_FALSE(chunked.outcome.converted());
            EXPECT_EQ(chunked.outcome.words, alone.outcome.words);
            // The diff, the counts and the warnings show the blocks whose
            // lines were written.
            EXPECT_EQ(chunked.diff, alone.diff);
            EXPECT_EQ(chunked.counts, alone.counts);
            EXPECT_EQ(chunked.outcome.warnings, alone.outcome.warnings);
            // Only the input may remain, so neither a part of the output nor a temporary file was
            // left.
            EXPECT_EQ(left, std::set<std::string>{"part.iso"});
        }
    }
}

TEST(ChunkedConversion, ABreakStopsTheChunksAndLeavesNothing) {
    const std::string program = largeProgram();
    for (const bool reviewed : {false, true}) {
        // The greatest number must stay below the number of looks a whole conversion of
        // largeProgram takes; otherwise the run would end before the break comes and would not be
        // interrupted.
        for (const int looks : {0, 1, 10, 200, 700}) {
            SCOPED_TRACE("a break after " + std::to_string(looks) + " looks" + (reviewed ? ", with the diff" : ""));
            BreakAfter breaks(looks);
            std::set<std::string> left;
            const Converted chunked =
                convert(program, ProgramKind::Main, 4, 64, reviewed, static_cast<std::size_t>(-1), &breaks, &left);
            EXPECT_TRUE(chunked.outcome.interrupted()) << chunked.outcome.words;
            EXPECT_EQ(left, std::set<std::string>{"part.iso"});
        }
    }
}

}  // namespace

namespace {

// A rule with state of its own, unknown to the chunked conversion: every
// block that holds a T gets the number of T blocks before it appended. It
// declares its state together with the dispatcher's, which it stands in
// front of.
class CountingTools final : public BlockHandler {
public:
    explicit CountingTools(LineWriter& output) : output_(output), translation_(output) {}

    // Any T counts, not only that of a tool: in the program "tools throughout" the header gets (0)
    // for the T in SHAFT, the first N20 block (1) and the first MSG TURN (2). Such a block never
    // reaches translation_, so it leaves the dispatcher's state as it was.
    BlockRule handleBlock(std::string_view block, RunState& state) override {
        if (block.find('T') == std::string_view::npos) return translation_.handleBlock(block, state);
        output_.writeLine(std::string(block) + " (" + std::to_string(toolsBefore_++) + ")");
        return BlockRule::Copied;
    }
    // The pair holds copies of both states, so it stays valid while this handler goes on. Its
    // deduced type must be the very one that resume names in as; a field added here has to be
    // added there too.
    CarriedState carried(const RunState& state) const override {
        return CarriedState(std::pair(state.translation, toolsBefore_));
    }
    void resume(const CarriedState& carried, RunState& state) override {
        // std::tie makes a tuple of references, so the one assignment sets the dispatcher's state
        // and the counter together. Without the counter, a handler resumed at a cut would number
        // its T blocks from 0 again.
        std::tie(state.translation, toolsBefore_) = carried.as<std::pair<TranslationState, int>>();
    }
    // Reports come from the dispatcher alone; a block with a T is told of without one.
    void observe(RuleObserver* observer) override { translation_.observe(observer); }

private:
    LineWriter& output_;
    BlockTranslation translation_;
    int toolsBefore_ = 0;
};

class CountingToolRules final : public BlockRules {
public:
    // Each call makes a handler of its own with its counter at 0, so handlers share nothing
    // through this object, and a count gets from one to another only by way of carried and resume.
    std::unique_ptr<BlockHandler> handlerFor(LineWriter& output) const override {
        return std::make_unique<CountingTools>(output);
    }
};

TEST(ChunkedConversion, StaysEqualToOneThreadForARuleWithStateOfItsOwn) {
    const std::string body = "N10 G1 X5\r\nN20 T2 Z3\r\nMSG TURN\r\n";
    // In the second program the T comes after 2000 bytes, far beyond the first chunk at each size
    // used, and must still get (0). In the third the count reaches 2 within the first two lines
    // and then has to be carried on to the end without being used.
    const std::vector<std::pair<std::string, std::string>> programs = {
        {"tools throughout", "DFS,P1001,SHAFT,\r\n" + repeated(body, 80) + "M30\r\n"},
        {"one tool far down", repeated("N1 G1 X1\r\n", 200) + "N2 T1\r\n" + repeated("N3 X2\r\n", 100)},
        {"tools only at the top", "T1\r\nT2\r\n" + repeated("N1 G1 X1 Z1\r\n", 300)},
    };
    const CountingToolRules rules;
    for (const auto& [label, program] : programs) {
        for (const bool reviewed : {false, true}) {
            SCOPED_TRACE(label + (reviewed ? ", with the diff and the counts" : ""));
            const Converted alone = ConvertedInMemory::of(program, {.reviewed = reviewed, .rules = &rules});
            ASSERT_TRUE(alone.outcome.converted()) << alone.outcome.words;
            // Makes sure the counting rule was applied at all; if it were ignored on both sides,
            // the comparisons below would still hold. Each program has a block with a T, and the
            // first one gets (0).
            ASSERT_NE(alone.output.find(" (0)\r\n"), std::string::npos);
            for (const std::size_t chunkSize : {std::size_t{16}, std::size_t{37}, std::size_t{200}}) {
                SCOPED_TRACE("chunks of " + std::to_string(chunkSize));
                const Converted chunked = ConvertedInMemory::of(
                    program, {.workers = 4, .chunkSize = chunkSize, .reviewed = reviewed, .rules = &rules});
                EXPECT_EQ(chunked.output, alone.output);
                EXPECT_EQ(chunked.outcome.warnings, alone.outcome.warnings);
                EXPECT_EQ(chunked.diff, alone.diff);
                EXPECT_EQ(chunked.counts, alone.counts);
            }
        }
    }
}

}  // namespace

namespace {

// The facts a finder finds in a report by itself: the rule, for every
// block that a rule other than copying took.
BlockObserver::ReportFacts ruleUnlessCopied(const RuleReport& report) {
    // The added 1 keeps 0 free for "nothing found"; otherwise a rule whose enumerator is 0 could
    // not be told from no finding.
    return report.rule == BlockRule::Copied ? 0 : static_cast<BlockObserver::ReportFacts>(report.rule) + 1;
}

// Everything an observer can be told, written down in the order it came:
// one that reads every report, or one that reads those a finder found
// something in, or one that needs only how many blocks were converted.
class RecordingObserver final : public BlockObserver {
public:
    enum class Reads { Everything, WhatItFinds, OnlyTheCount };
    explicit RecordingObserver(Reads reads) : reads_(reads) {}

    // Everything leaves the switch by its break and takes the return below, which asks for lines,
    // reports, unread bytes and the end of the input. Needs that a return does not name keep their
    // defaults.
    Needs needs() const override {
        switch (reads_) {
            case Reads::Everything: break;
            case Reads::WhatItFinds: return {.reports = true, .reportFacts = &ruleUnlessCopied};
            case Reads::OnlyTheCount: return {.onlyCount = true};
        }
        return {.lines = true, .reports = true, .unreadBytes = true, .inputEnd = true};
    }
    // Only the sum is kept, and conversionEnded writes it down. The number of calls, and how the
    // blocks are shared out among them, may therefore differ between one thread and chunks without
    // a difference in told.
    void blocksConverted(std::uint64_t count) override { counted += count; }
    // The event's views are turned into strings during the call, because told is compared long
    // after it. The line count is written apart from the lines, as an observer that did not ask
    // for the lines may still be given their number.
    void blockConverted(const BlockEvent& event) override {
        std::string seen = std::to_string(event.line) + " [" + std::string(event.block) + "] rule " +
                           std::to_string(static_cast<int>(event.rule)) + ", " + std::to_string(event.lineCount) +
                           " lines:";
        for (const std::string_view line : event.lines) seen += " [" + std::string(line) + "]";
        if (event.report != nullptr) {
            const RuleReport& report = *event.report;
            seen += " report " + std::to_string(static_cast<int>(report.rule)) + " [" + std::string(report.before) +
                    "] at " + std::to_string(report.position) + " [" + std::string(report.after) + "] [" +
                    std::string(report.commentLine) + "] [" + std::string(report.numberField) + "]";
        }
        if (event.endedInsideLine) seen += " ended inside its line";
        if (event.facts != 0) seen += " facts " + std::to_string(event.facts);
        told.push_back(std::move(seen));
    }
    void unreadBytes(std::string_view bytes) override { told.push_back("unread [" + std::string(bytes) + "]"); }
    void inputEnded(const InputEnd& end) override {
        told.push_back(std::string("input ended") + (end.cutByCtrlZ ? ", cut" : "") +
                       (end.endedInsideLine ? ", inside a line" : ""));
    }
    void conversionEnded() override { told.push_back("ended after " + std::to_string(counted) + " counted"); }

    std::vector<std::string> told;
    std::uint64_t counted = 0;

private:
    Reads reads_;
};

// A rule that writes a block holding an L as twenty lines, more than a
// kept block counts by itself, and every other block as the dispatcher
// does.
class TwentyLines final : public BlockHandler {
public:
    explicit TwentyLines(LineWriter& output) : output_(output), translation_(output) {}

    // A block of 253 bytes, such as N2 L with 249 Ds, becomes lines of 254 bytes for the endings 0
    // to 9 and of 255 for 10 to 19. Nothing is remembered between blocks, so unlike CountingTools
    // this rule overrides neither carried nor resume.
    BlockRule handleBlock(std::string_view block, RunState& state) override {
        if (block.find('L') == std::string_view::npos) return translation_.handleBlock(block, state);
        for (int line = 0; line < 20; ++line) output_.writeLine(std::string(block) + std::to_string(line));
        return BlockRule::Copied;
    }
    void observe(RuleObserver* observer) override { translation_.observe(observer); }

private:
    LineWriter& output_;
    BlockTranslation translation_;
};

class TwentyLineRules final : public BlockRules {
public:
    std::unique_ptr<BlockHandler> handlerFor(LineWriter& output) const override {
        return std::make_unique<TwentyLines>(output);
    }
};

// An output made only whole that keeps nothing.
class NoOutput final : public ConversionOutput, LineWriter {
public:
    // LineWriter is a private base, so only code inside the class can turn the object into a
    // LineWriter&.
    LineWriter& lines() override { return *this; }
    bool madeOnlyWhole() const override { return true; }
    void writeLine(std::string_view) override {}
};

// What an observer is told of the program converted on one thread, or in
// chunks on four.
std::vector<std::string> toldOf(const std::string& program, ProgramKind kind, std::size_t workers,
                                std::size_t chunkSize, const BlockRules* rules, RecordingObserver::Reads reads) {
    std::size_t at = 0;
    Conversion::Source source;
    // Once at has reached the end of the program, count is 0, and this tells the reader that the
    // input is over. The position lives in toldOf and starts at 0 there, so a source serves one
    // conversion only.
    source.bytes = [&program, &at](char* into, std::size_t capacity) {
        const std::size_t count = std::min(capacity, program.size() - at);
        program.copy(into, count, at);
        at += count;
        return count;
    };
    source.size = program.size();
    source.regular = true;
    Conversion::Options options;
    options.rules = rules;
    options.chunkWorkers = workers;
    options.chunkSize = chunkSize;
    RecordingObserver observer(reads);
    Conversion::Observers observers;
    observers.blocks = {&observer};
    RunState state;
    state.translation.kind = kind;
    NoOutput output;
    const std::optional<ConversionFailure> failure = Conversion::run(source, output, options, observers, state);
    // How the run ended becomes the last entry, so two runs that told the same but stopped
    // differently, or at different lines, do not compare equal.
    observer.told.push_back(failure ? "failed at line " + std::to_string(failure->line) : "converted");
    return observer.told;
}

TEST(ChunkedConversion, TellsAnObserverWhatOneThreadTellsIt) {
    const std::string body = "N10 G1 X5 Y2\r\nN20 G0 X1 z3\r\nMSG TURN\r\nN30 G1 X2 F5000\r\nN40 T1\r\n";
    const std::vector<std::pair<std::string, std::string>> programs = {
        {"every rule", "%\r\nDFS,P1001,(SHAFT),\r\nN5 G0 Z5\r\n" + repeated(body, 40) + "N99 M30 X\r\n"},
        {"a Ctrl-Z inside a line", repeated(body, 30) + "N7 G0\x1aN8 G1\r\n" + repeated(body, 3)},
        {"a Ctrl-Z on a line of its own", repeated(body, 30) + "\x1a\r\n  \r\n"},
        {"irregular line ends", repeated("N1 X1\rN2 X2\r\n\n\n\nN3\nY1\r\nN4 A\n\rB\r\n\r\r\n%\r\n", 40) + "N5 M30"},
        {"a bad header far down", repeated(body, 40) + "DFS,P1001\r\n" + repeated(body, 5)},
        {"a line too long far down", repeated(body, 40) + std::string(256, 'A') + "\r\n" + repeated(body, 5)},
        // Lines longer than 252 bytes, and a rule acting at byte 255.
        {"the longest blocks",
         repeated(body + std::string(253, 'B') + "\r\n" + std::string(254, 'X') + "Z\r\n" + "N1 T1 " +
                      std::string(249, 'C') + "\r\nN2 L" + std::string(249, 'D') + "\r\n",
                  20)},
    };
    const CountingToolRules countingTools;
    const TwentyLineRules twentyLines;
    using Reads = RecordingObserver::Reads;
    const std::vector<std::pair<std::string, Reads>> observers = {
        {"everything", Reads::Everything}, {"what it finds", Reads::WhatItFinds}, {"the count", Reads::OnlyTheCount}};
    // Seven programs, three sets of rules, two kinds and three ways of reading make 126 runs on
    // one thread and 378 in chunks; each further program adds 72 conversions.
    for (const auto& [label, program] : programs) {
        // The element type has to be written out, because nullptr and pointers to two different
        // classes give a braced list no common type.
        for (const BlockRules* rules : std::vector<const BlockRules*>{nullptr, &countingTools, &twentyLines}) {
            for (const ProgramKind kind : {ProgramKind::Main, ProgramKind::Subprogram}) {
                for (const auto& [reading, reads] : observers) {
                    SCOPED_TRACE(label + (rules == &countingTools ? ", counting tools" : "") +
                                 (rules == &twentyLines ? ", twenty lines" : "") +
                                 (kind == ProgramKind::Main ? ", main" : ", subprogram") + ", reading " + reading);
                    // Made once for the three chunk sizes. For a program that fails, it holds what
                    // was told before the failure, and the chunks must tell exactly that, in the
                    // same order and no more.
                    const std::vector<std::string> alone = toldOf(program, kind, 1, 16, rules, reads);
                    for (const std::size_t chunkSize : {std::size_t{16}, std::size_t{37}, std::size_t{200}}) {
                        SCOPED_TRACE("chunks of " + std::to_string(chunkSize));
                        EXPECT_EQ(toldOf(program, kind, 4, chunkSize, rules, reads), alone);
                    }
                }
            }
        }
    }
}

}  // namespace
