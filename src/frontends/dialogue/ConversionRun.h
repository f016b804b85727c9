#pragma once

#include <optional>
#include <string_view>

#include "core/LineWriter.h"
#include "engine/BlockHandler.h"
#include "engine/RunState.h"
#include "frontends/dialogue/Console.h"
#include "frontends/dialogue/HandBack.h"
#include "frontends/dialogue/ProgressDisplay.h"
#include "io/FileSystem.h"
#include "io/TextFile.h"
#include "output/ProgramOutput.h"

// The top of the program: the dialogue with the operator, the naming and
// opening of the two files, the conversion (the engine's, with the
// connected block handler, the break key and the progress line between
// two blocks), the final message, and the one place where a RunError is
// handled. After an error the dialogue starts
// again; the program ends after the final message, by Ctrl-Break, or by a
// fatal report. The input is read on a channel of the text files; the
// converted program goes to the output file rewritten in place, whose lines
// stay whole when the run ends early.
class ConversionRun {
public:
    static constexpr int inputChannel = 1;

    ConversionRun(Console& console, TextFile& files, FileSystem& disk);

    // The two connection points; until one is connected, nothing counts the
    // lines or draws progress, and no block reaches the output.
    void connect(ProgressDisplay& progress) { progress_ = &progress; }
    void connect(BlockHandler& blocks) { blocks_ = &blocks; }

    // Where the block handler's rules write the converted program: the
    // output of the run under way. A line written while no output is open
    // raises 54.
    LineWriter& output() { return output_; }

    // Runs the program and returns its exit status: 0 after the final
    // message, 1 after a fatal report or when the keyboard input ends,
    // 128 + the signal's number after Ctrl-Break.
    int execute();

    // The output name: the text before the first full stop of the name's
    // last component, then ".sim", in the directory the name gives.
    static Text makeOutputName(std::string_view name);

    // The dialogue's two messages for a failed run: 53 (file not found)
    // gives " Файл не найден...", any other number the general message and
    // the hint. Every failure comes here as its run-time error number: one
    // the file layer raised as a RunError while the files were opened or
    // committed, and the conversion's failure as the number it carries.
    void handleRunError(int number);
    void resetRun();

    const RunState& state() const { return state_; }

    // Where the shell's prompt goes once execute has returned: after the
    // final message, where its line end left the cursor; after any other
    // end, below everything the screen shows.
    PromptPlace promptPlace() const {
        return finalMessageShown_ ? PromptPlace::CursorRow : PromptPlace::BelowTheScreen;
    }

private:
    // The output of the run under way, if one is open.
    class RunOutput final : public LineWriter {
    public:
        void open(FileSystem& disk, const std::string& name, const std::optional<FileSystem::Identity>& input);
        void writeLine(std::string_view text) override;
        void commit();
        // Ends the output, which keeps the whole lines written to it.
        void close() noexcept { file_.reset(); }

    private:
        std::optional<ProgramOutput> file_;
    };

    void performRun();
    void closeFiles() noexcept;
    void askInputName();
    void askSubprogramMode();
    void convertBlocks(const std::optional<FileSystem::Status>& inputBefore);
    void showFinalMessage();
    void writeAt(int row, int column, std::string_view text);

    Console& console_;
    TextFile& files_;
    FileSystem& disk_;
    RunOutput output_;
    ProgressDisplay* progress_ = nullptr;
    BlockHandler* blocks_ = nullptr;
    RunState state_;
    bool finalMessageShown_ = false;
};
