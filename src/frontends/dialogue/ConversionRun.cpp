#include "frontends/dialogue/ConversionRun.h"

#include "core/CodePage866.h"
#include "core/RunError.h"
#include "engine/Conversion.h"
#include "engine/ConversionOutput.h"
#include "frontends/dialogue/ProgramEnd.h"
#include "io/PathName.h"

namespace {

constexpr std::string_view titleFrame = "===============================================================";
constexpr std::string_view titleText = "|      Конвертер ISO-файла из Bosh CC-300 в Siemens-850       |"_cp866;
constexpr std::string_view titleBlank = "|                                                             |";
constexpr std::string_view inputPrompt = "                Введи Имя ввод-файла (*.*) > "_cp866;
constexpr std::string_view modePrompt = "                Будет подпрограммой ? (Y/N) > "_cp866;
constexpr std::string_view finalMessage = "  Файл транслирован в -> "_cp866;
constexpr std::string_view finalMark = " !!!";
constexpr std::string_view messageRowBlanks = "                                                            ";
constexpr std::string_view generalError = " Unknown error...";
constexpr std::string_view exitHint = " Нажми CTRL-BREAK для выхода. "_cp866;
constexpr std::string_view missingFile = " Файл не найден..."_cp866;

static_assert(titleFrame.size() == 63 && titleText.size() == 63 && titleBlank.size() == 63);
static_assert(inputPrompt.size() == 45 && modePrompt.size() == 46);
static_assert(finalMessage.size() == 25 && messageRowBlanks.size() == 60);
static_assert(generalError.size() == 17 && exitHint.size() == 30 && missingFile.size() == 18);

Text upperCased(Text text) {
    for (char& character : text) {
        if (character >= 'a' && character <= 'z') character = static_cast<char>(character - 'a' + 'A');
    }
    return text;
}

// Until a block handler is connected, no block reaches the output.
class NoTranslation final : public BlockHandler {
public:
    BlockRule handleBlock(std::string_view, RunState&) override { return BlockRule::Dropped; }
};

// The run's output as the engine sees it: a failure leaves the whole lines
// written before it.
class RunConversionOutput final : public ConversionOutput {
public:
    explicit RunConversionOutput(LineWriter& lines) : lines_(lines) {}
    LineWriter& lines() override { return lines_; }
    bool madeOnlyWhole() const override { return false; }

private:
    LineWriter& lines_;
};

}  // namespace

ConversionRun::ConversionRun(Console& console, TextFile& files, FileSystem& disk)
    : console_(console), files_(files), disk_(disk) {}

void ConversionRun::RunOutput::open(FileSystem& disk, const std::string& name,
                                    const std::optional<FileSystem::Identity>& input) {
    if (file_) raiseRunError(ErrorNumber::FileAlreadyOpen);
    file_.emplace(disk, name, ProgramOutput::Policy::RewriteFile);
    if (const std::optional<ConversionFailure> failure = file_->open(input)) {
        file_.reset();
        throw ConversionFailed(*failure);
    }
}

void ConversionRun::RunOutput::writeLine(std::string_view text) {
    if (!file_) raiseRunError(ErrorNumber::BadFileMode);
    file_->lines().writeLine(text);
}

void ConversionRun::RunOutput::commit() {
    if (!file_) raiseRunError(ErrorNumber::BadFileMode);
    if (const std::optional<ConversionFailure> failure = file_->finish()) throw ConversionFailed(*failure);
}

void ConversionRun::closeFiles() noexcept {
    files_.closeAll();
    output_.close();
}

Text ConversionRun::makeOutputName(std::string_view name) {
    return Text(PathName::outputName(name));
}

int ConversionRun::execute() {
    try {
        resetRun();
        console_.clearScreen();
        for (;;) {
            try {
                performRun();
                return 0;
            } catch (const RunError& error) {
                // A RunError raised in here is not handled again: it ends the
                // program through the fatal report below.
                handleRunError(error.number());
                resetRun();
            }
        }
    } catch (const RunError& error) {
        closeFiles();
        console_.writeFatalReport(error.number(), error.locator());
        return 1;
    } catch (const ProgramEnd& end) {
        // A break, or the end of the keyboard input: the channels are
        // closed and the output keeps the lines written so far.
        closeFiles();
        return end.status;
    }
}

void ConversionRun::performRun() {
    state_.linesRead = 0;
    state_.translation.firstZDone = false;
    for (const int row : {5, 6, 7, 8}) {
        const std::string_view line = row == 6 ? titleText : row == 7 ? titleBlank : titleFrame;
        writeAt(row, 5, line);
    }
    askInputName();
    askSubprogramMode();
    // Taken before the count, so that a change between the two passes, or
    // during the conversion, is seen at its end.
    const std::optional<FileSystem::Status> inputBefore = files_.status(state_.inputName);
    if (progress_ != nullptr) progress_->countLines(state_);
    state_.outputName = makeOutputName(state_.inputName);
    files_.openInput(inputChannel, state_.inputName);
    const std::optional<FileSystem::Status>& input = files_.input(inputChannel).atOpening();
    output_.open(disk_, state_.outputName, input ? std::optional(input->identity) : std::nullopt);
    convertBlocks(inputBefore);
    showFinalMessage();
}

void ConversionRun::askInputName() {
    do {
        console_.moveCursor(10, 5);
        console_.writeText(inputPrompt);
        state_.inputName = console_.readReply();
    } while (state_.inputName.empty());
}

void ConversionRun::askSubprogramMode() {
    do {
        console_.moveCursor(11, 5);
        console_.writeText(modePrompt);
        state_.subprogramMode = upperCased(console_.readReply());
    } while (state_.subprogramMode != "Y" && state_.subprogramMode != "N");
    state_.translation.kind = state_.subprogramMode == "Y" ? ProgramKind::Subprogram : ProgramKind::Main;
}

void ConversionRun::convertBlocks(const std::optional<FileSystem::Status>& inputBefore) {
    NoTranslation noTranslation;
    RunConversionOutput output(output_);
    Conversion::Source source;
    source.reader = &files_.reader(inputChannel);
    Conversion::Options options;
    options.handler = blocks_ != nullptr ? blocks_ : &noTranslation;
    Conversion::Observers observers;
    // Before each block: a pending break is acted on at once, then the
    // progress line is redrawn when its rule says so.
    observers.beforeBlock = [this](const RunState& state) {
        console_.checkpoint();
        if (progress_ != nullptr) progress_->updateProgress(state);
    };
    // The one mapping from the conversion's outcome to the error the
    // dialogue shows: its run-time error number.
    if (const std::optional<ConversionFailure> failure = Conversion::run(source, output, options, observers, state_))
        raiseRunError(failure->number);
    // An input that changed since before the count (its size, its time of
    // change, or the file itself) gave an output that is not the program
    // the operator asked for, and so do two passes that read different
    // numbers of lines. Either fails rather than end with the final message.
    if (files_.input(inputChannel).changedSince(inputBefore)) raiseRunError(ErrorNumber::InputPastEnd);
    if (progress_ != nullptr && state_.linesRead != state_.lineTotal) raiseRunError(ErrorNumber::InputPastEnd);
    // On storage before the final message says the file is there.
    output_.commit();
}

void ConversionRun::showFinalMessage() {
    closeFiles();
    console_.clearScreen();
    console_.moveCursor(12, 21);
    console_.writeText(finalMessage);
    console_.writeText(state_.outputName);
    console_.writeText(finalMark);
    console_.endLine();
    finalMessageShown_ = true;
}

void ConversionRun::writeAt(int row, int column, std::string_view text) {
    console_.moveCursor(row, column);
    console_.writeText(text);
    console_.endLine();
}

void ConversionRun::handleRunError(int number) {
    closeFiles();
    writeAt(15, 12, messageRowBlanks);
    if (number == ErrorNumber::FileNotFound) {
        writeAt(15, 20, missingFile);
    } else {
        writeAt(15, 20, generalError);
        writeAt(16, 30, exitHint);
    }
}

void ConversionRun::resetRun() {
    closeFiles();
    state_ = RunState{};
}
