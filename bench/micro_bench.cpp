// micro_bench: the per-block work of a conversion, without system calls.
//
// handleBlock/<rule>   one block through the dispatcher and its rule
// readLine             one line from a program held in memory, 128-byte blocks
// updateProgress/...   the progress test and redraw on the screen model
// wholeRun             the whole interactive run over an in-memory disk,
//                      dialogue included; its time is reported per block
// batchCore            batch mode's loop: 64 KB blocks, the dispatcher, the
//                      buffered writer into /dev/null; time per block
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "ConsoleStubs.h"
#include "DiscardingLineWriter.h"
#include "ProgramGenerator.h"
#include "core/BlockDispatcher.h"
#include "engine/BatchConversion.h"
#include "engine/BlockTranslation.h"
#include "engine/ConversionLoop.h"
#include "engine/RunState.h"
#include "frontends/dialogue/Console.h"
#include "frontends/dialogue/ConversionRun.h"
#include "frontends/dialogue/ProgressIndicator.h"
#include "frontends/dialogue/ScreenModel.h"
#include "io/LineReader.h"
#include "io/TextFile.h"
#include "output/BufferedLineWriter.h"
#include "platform/posix/PosixFileSystem.h"
#include "support/MemoryFileSystem.h"

namespace {

constexpr std::uint64_t programBlocks = 40'000;  // about 1 MB

std::string generatedProgram(std::uint64_t blocks) {
    ProgramGenerator generator;
    std::string program;
    generator.appendOpening(program);
    for (std::uint64_t block = ProgramGenerator::openingBlocks; block + ProgramGenerator::closingBlocks < blocks;
         ++block) {
        generator.appendBodyBlock(program);
    }
    generator.appendClosing(program);
    return program;
}

struct RuleCase {
    const char* name;
    const char* block;
    bool subprogram;
    bool firstZOfRun;  // the block comes before any other block with a Z
};

// One block for each way through the dispatcher. Every block but the G64
// case comes after the run's first Z, as nearly every block of a program does.
constexpr RuleCase ruleCases[] = {
    {"dropped", "%", false, false},
    {"copy", "N1230 G1 X45.250 Z-12.500 F0.15", false, false},
    {"copy_lower_case", "n1250 g1 x20.000 z-5.000 f0.15", false, false},
    {"header", "DFS,P1001,BENCH SHAFT 40X120,", false, false},
    {"header_subprogram", "DFS,P2015,BENCH SHAFT 40X120,", true, false},
    {"message", "MSG CHECK TOOL WEAR", false, false},
    {"feed", "N1240 G1 X45.250 Z-12.500 F5000", false, false},
    {"g64", "N20 G1 X45.250 Z-2.000", false, true},
    {"program_end", "N9990 M30", false, false},
    {"program_end_subprogram", "N9990 M30", true, false},
};

void handleBlock(benchmark::State& bench, const RuleCase& rule) {
    DiscardingLineWriter output;
    BlockDispatcher dispatcher(output);
    TranslationState state;
    state.kind = rule.subprogram ? ProgramKind::Subprogram : ProgramKind::Main;
    state.firstZDone = !rule.firstZOfRun;
    const std::string_view block = rule.block;
    for (auto _ : bench) {
        dispatcher.handleBlock(block, state);
        state.firstZDone = !rule.firstZOfRun;
    }
    bench.SetBytesProcessed(bench.iterations() * static_cast<std::int64_t>(block.size()));
}

// A program in memory handed out in blocks, as a file would be.
class MemorySource {
public:
    explicit MemorySource(const std::string& bytes) : bytes_(bytes) {}
    std::size_t operator()(char* into, std::size_t capacity) {
        const std::size_t count = std::min(capacity, bytes_.size() - offset_);
        std::memcpy(into, bytes_.data() + offset_, count);
        offset_ += count;
        return count;
    }

private:
    const std::string& bytes_;
    std::size_t offset_ = 0;
};

void readLine(benchmark::State& bench) {
    const std::string program = generatedProgram(programBlocks);
    auto openReader = [&program] {
        auto reader = std::make_unique<LineReader>(MemorySource(program), TextFile::defaultBlockSize, program.size());
        reader->start();
        return reader;
    };
    auto reader = openReader();
    Text line;
    std::size_t bytes = 0;
    for (auto _ : bench) {
        // The file starts again once every 40,000 lines or so.
        if (reader->atEnd()) reader = openReader();
        reader->readLine(line);
        bytes += line.size() + 2;
        benchmark::DoNotOptimize(line.data());
    }
    bench.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

// The console of a run whose screen is only the model.
struct ModelConsole {
    MemoryFileSystem disk;
    TextFile files{disk};
    ScreenModel screen;
    TypedReplies keyboard;
    BreakNeverPressed breakFlag;
    NoDisplay display;
    Console console{screen, keyboard, breakFlag, display};

    explicit ModelConsole(std::string_view typed) : keyboard(typed) {}
};

// linesRead runs through 1 .. lineTotal over and over, so the mix of
// redraws is that of a whole conversion of lineTotal blocks.
void updateProgress(benchmark::State& bench, std::uint64_t lineTotal, std::uint64_t firstLine, std::uint64_t lastLine) {
    ModelConsole parts("");
    ProgressIndicator progress(parts.console, parts.files);
    RunState state;
    state.lineTotal = lineTotal;
    state.linesRead = firstLine;
    for (auto _ : bench) {
        progress.updateProgress(state);
        state.linesRead = state.linesRead == lastLine ? firstLine : state.linesRead + 1;
    }
}

void wholeRun(benchmark::State& bench) {
    const std::string program = generatedProgram(programBlocks);
    std::uint64_t blocks = 0;
    for (auto _ : bench) {
        ModelConsole parts("PROG.ISO\nn\n");
        parts.disk.addFile("PROG.ISO", program);
        ConversionRun run(parts.console, parts.files, parts.disk);
        ProgressIndicator progress(parts.console, parts.files);
        BlockTranslation translation(run.output());
        run.connect(progress);
        run.connect(translation);
        if (run.execute() != 0) {
            bench.SkipWithError("the run did not finish");
            break;
        }
        blocks += run.state().lineTotal;
    }
    bench.SetBytesProcessed(bench.iterations() * static_cast<std::int64_t>(program.size()));
    bench.counters["per_block"] =
        benchmark::Counter(static_cast<double>(blocks), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void batchCore(benchmark::State& bench) {
    const std::string program = generatedProgram(programBlocks);
    PosixFileSystem disk;
    const FileSystem::Opened opened = disk.openForWriting("/dev/null");
    const int discard = opened.handle;
    class NoSteps final : public BlockSteps {
        void beforeBlock(std::string_view, const RunState&) override {}
        void afterBlock(std::string_view, BlockRule, const RunState&) override {}
    } noSteps;
    if (opened.failed()) {
        bench.SkipWithError("cannot open /dev/null");
        return;
    }
    std::uint64_t blocks = 0;
    for (auto _ : bench) {
        RunState state;
        BufferedLineWriter writer(disk, discard);
        BlockTranslation translation(writer);
        LineReader reader(MemorySource(program), BatchConversion::blockSize, program.size());
        reader.start();
        ConversionLoop::convert(reader, translation, noSteps, state);
        writer.flush();
        blocks += state.linesRead;
    }
    disk.close(discard);
    bench.SetBytesProcessed(bench.iterations() * static_cast<std::int64_t>(program.size()));
    bench.counters["per_block"] =
        benchmark::Counter(static_cast<double>(blocks), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

int main(int argc, char** argv) {
    for (const RuleCase& rule : ruleCases) {
        benchmark::RegisterBenchmark((std::string("handleBlock/") + rule.name).c_str(),
                                     [&rule](benchmark::State& bench) { handleBlock(bench, rule); });
    }
    benchmark::RegisterBenchmark("readLine", readLine);
    benchmark::RegisterBenchmark("updateProgress/no_redraw",
                                 [](benchmark::State& bench) { updateProgress(bench, 1'000'000, 10'000, 10'000); });
    benchmark::RegisterBenchmark("updateProgress/redraw",
                                 [](benchmark::State& bench) { updateProgress(bench, 1'000'000, 1, 1); });
    benchmark::RegisterBenchmark("updateProgress/million_block_mix",
                                 [](benchmark::State& bench) { updateProgress(bench, 1'000'000, 1, 1'000'000); });
    benchmark::RegisterBenchmark("wholeRun", wholeRun)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("batchCore", batchCore)->Unit(benchmark::kMillisecond);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
