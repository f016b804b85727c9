/*
 * Whole transfers run here over a line that is already open. Sending turns a file into blocks, as
 * stored or converted first, frames them, sends them and can read them back to compare. Receiving
 * splits one transmission into programs, saves them and can convert the CC-300 ones. A file or
 * program that fails is reported and the next one follows, with the failure kept in the returned
 * status; a break or a timed out send returns at once. The methods share one progress line, which
 * has to be cleared before other text is shown.
 */
#include "frontends/serial/SerialTransfer.h"

#include <algorithm>
#include <chrono>

#include "checks/WarningCheck.h"
#include "core/ConversionFailure.h"
#include "core/Escaping.h"
#include "engine/BatchConversion.h"
#include "engine/Conversion.h"
#include "engine/ConversionOutput.h"
#include "engine/RunState.h"
#include "frontends/serial/BlockFraming.h"
#include "frontends/serial/ProgramReceiver.h"
#include "frontends/serial/ProgramSender.h"
#include "frontends/serial/ReadBack.h"
#include "frontends/serial/ReceivedName.h"
#include "io/PathName.h"
#include "output/BufferedLineWriter.h"
#include "output/ProgramOutput.h"
#include "report/WarningLines.h"

namespace {

// The status of a transfer in which something failed; a break returns the status of breaks_
// instead.
constexpr int failed = 1;
constexpr std::string_view programName = "cc300to850: ";

// The converted lines, kept for the send.
class KeptLines final : public ConversionOutput, LineWriter {
public:
    // The object is its own writer, so converted lines land directly in blocks.
    LineWriter& lines() override { return *this; }
    bool madeOnlyWhole() const override { return false; }
    void writeLine(std::string_view text) override { blocks.emplace_back(text); }
    // After a failed conversion this may hold part of a program, so convertedBlocks hands it on
    // only when the run reports no failure.
    std::vector<std::string> blocks;
};

// A file's text as its blocks: CR LF, LF or CR end each.
std::vector<std::string> blocksIn(std::string_view text) {
    std::vector<std::string> blocks;
    std::string block;
    for (std::size_t index = 0; index < text.size(); ++index) {
        const char byte = text[index];
        if (byte != '\r' && byte != '\n') {
            block += byte;
            continue;
        }
        // Skipping the LF makes CR LF one end: "A\r\nB" gives two blocks, while "A\n\nB" gives
        // three with an empty one between.
        if (byte == '\r' && index + 1 < text.size() && text[index + 1] == '\n') ++index;
        blocks.push_back(std::move(block));
        block.clear();
    }
    // A last line without a line end still counts, and a text that ends in one gets no empty block
    // added.
    if (!block.empty()) blocks.push_back(std::move(block));
    return blocks;
}

// The first header decides, whatever headers follow it; blocks without a header are not taken as
// CC-300.
bool isCc300(const std::vector<std::string>& blocks) {
    for (const std::string& block : blocks) {
        if (ReceivedPrograms::isHeader(block)) return block.find("DFS") != std::string::npos;
    }
    return false;
}

}  // namespace

// For messages only: files are opened and saved under the plain name.
std::string SerialTransfer::shown(std::string_view name) const {
    return Escaping::shownName(name, settings_.names);
}

void SerialTransfer::fail(std::string_view subject, std::string_view words) {
    clearProgress();
    channels_.complain(std::string(programName) + std::string(subject) + ": " + std::string(words) + "\n");
}

// The old line is cleared before its object goes, since nothing could clear it afterwards. The new
// object restarts the clock; with progress turned off progress_ stays empty, which the other
// methods test for.
void SerialTransfer::startProgress() {
    clearProgress();
    progress_.reset();
    if (settings_.progress) progress_.emplace(channels_.complain, settings_.columns, TransferProgress::Clock::now());
}

void SerialTransfer::clearProgress() {
    if (progress_) progress_->clear();
}

// The returned function keeps this object and its own copy of the text, so this object must
// outlive the receiver that calls it. Progress is not started here but at the first call, which
// leaves the wait for the control out of the rate.
ProgramReceiver::Progress SerialTransfer::receptionProgress(std::string what) {
    clearProgress();
    progress_.reset();
    return [this, what = std::move(what)](std::size_t blocks, std::size_t bytes) {
        // This test also guards the uses of progress_ below, because startProgress leaves it empty
        // when progress is off.
        if (!settings_.progress) return;
        const auto now = TransferProgress::Clock::now();
        // The rate counts from the first byte.
        if (!progress_) startProgress();
        if (!progress_->due(now)) return;
        progress_->draw(what, TransferProgress::received({blocks, bytes}, now - progress_->start()), now);
    };
}

std::optional<std::vector<std::string>> SerialTransfer::storedBlocks(const std::string& file) {
    const FileSystem::Opened input = files_.openForReading(file);
    if (input.failed()) {
        fail(shown(file), input.error.words);
        return std::nullopt;
    }
    std::string text;
    char buffer[65536];
    while (true) {
        const FileSystem::Transferred count = files_.read(input.handle, buffer, sizeof buffer);
        if (count.failed()) {
            files_.close(input.handle);
            fail(shown(file), "read error: " + std::string(count.error.words));
            return std::nullopt;
        }
        // No bytes and no failure means the end of the file.
        if (count.bytes == 0) break;
        text.append(buffer, count.bytes);
    }
    files_.close(input.handle);
    // The split waits for the whole text, so a CR LF lying across two reads is still one line end.
    return blocksIn(text);
}

// Converts the file in memory: the conversion pulls bytes through a callback and writes its lines
// into kept. Nothing is returned when reading or converting fails, or when a warning counts as an
// error.
std::optional<std::vector<std::string>> SerialTransfer::convertedBlocks(const std::string& file, ProgramKind kind) {
    const FileSystem::Opened input = files_.openForReading(file);
    if (input.failed()) {
        fail(shown(file), input.error.words);
        return std::nullopt;
    }
    Conversion::Source source;
    // Reads until the buffer is full or the file ends, so a count below capacity means the end.
    // The callback refers to input, which therefore stays open until the run is over.
    source.bytes = [this, &input](char* into, std::size_t capacity) -> std::size_t {
        std::size_t got = 0;
        while (got < capacity) {
            const FileSystem::Transferred count = files_.read(input.handle, into + got, capacity - got);
            if (count.failed()) {
                // The return value can carry only a count, so a failed read leaves by exception.
                throw ConversionFailed(ConversionFailure::ofFile(ConversionFailure::Cause::ReadInput, count.error));
            }
            if (count.bytes == 0) break;
            got += count.bytes;
        }
        return got;
    };
    Conversion::Options options;
    options.breaks = &breaks_;
    // Declared outside the run because the observers hold a pointer to it and its warnings are
    // read afterwards.
    std::optional<WarningCheck> check;
    if (settings_.warnings) check.emplace(kind);
    Conversion::Observers observers;
    observers.blocks = {check ? &*check : nullptr};
    RunState state;
    state.translation.kind = kind;
    KeptLines kept;
    const std::optional<ConversionFailure> failure = Conversion::run(source, kept, options, observers, state);
    // Closed before the result is looked at, so both outcomes release the handle.
    files_.close(input.handle);
    if (failure) {
        fail(shown(file), BatchConversion::failedAfter(*failure, settings_.port, {}, settings_.names).words);
        return std::nullopt;
    }
    if (check) {
        std::vector<ProgramWarning> warnings;
        // Warnings the settings do not report are dropped here, and so cannot fail the file
        // further down.
        for (const ProgramWarning& warning : check->warnings()) {
            if (settings_.warnings->reports(warning.warning)) warnings.push_back(warning);
        }
        if (!warnings.empty()) {
            clearProgress();
            channels_.complain(WarningLines::of(shown(file), warnings, *settings_.warnings));
            // The warnings have been shown by now; this decides only whether the blocks may still
            // be sent.
            const bool failing = std::any_of(warnings.begin(), warnings.end(), [&](const ProgramWarning& warning) {
                return settings_.warnings->failsWith(warning.warning);
            });
            if (failing) {
                fail(shown(file), settings_.warnings->asErrors ? "all warnings being treated as errors"
                                                               : "some warnings being treated as errors");
                return std::nullopt;
            }
        }
    }
    // A member of a local object is not moved by a plain return, so without the move the blocks
    // would be copied.
    return std::move(kept.blocks);
}

std::optional<std::vector<std::string>> SerialTransfer::blocksOf(const std::string& file) {
    return settings_.convertAs ? convertedBlocks(file, *settings_.convertAs) : storedBlocks(file);
}

// Prepares and sends the files one after the other, so a file that cannot be read, converted or
// framed is skipped while those before it have already gone out.
int SerialTransfer::send(SerialLine& line, const std::vector<std::string>& files) {
    int status = 0;
    const std::string shownPort = shown(settings_.port);
    for (const std::string& file : files) {
        const std::string shownFile = shown(file);
        const std::optional<std::vector<std::string>> blocks = blocksOf(file);
        // Tested before the blocks, so that a break during preparation gives its own status and
        // not that of a failed file.
        if (breaks_.isSet()) return breaks_.exitStatus();
        if (!blocks) {
            status = failed;
            continue;
        }
        const BlockFraming::Framed framed = BlockFraming::frame(*blocks, settings_.profile);
        if (!framed.problem.empty()) {
            fail(shownFile, "cannot be sent: " + framed.problem);
            status = failed;
            continue;
        }
        // Where each block's end leaves the port, for the blocks sent so far.
        std::vector<std::size_t> blockEnds;
        // The last character is enough to find a block's end: for CR LF it is the LF, so the pair
        // counts once.
        const char lastOfEnd = settings_.profile.blockEndText().back();
        for (std::size_t at = 0; at < framed.bytes.size(); ++at) {
            if (framed.bytes[at] == lastOfEnd) blockEnds.push_back(at + 1);
        }
        // The totals come from the framed bytes, so what the framing added counts as well.
        const TransferProgress::Counts all{blockEnds.size(), framed.bytes.size()};
        const std::string what = "sending " + shownFile;
        startProgress();
        ProgramSender sender(line, settings_.profile, &breaks_, [&](std::size_t sent) {
            if (!progress_) return;
            const auto now = TransferProgress::Clock::now();
            if (!progress_->due(now)) return;
            // Counts the ends at or below sent: with ends at 5, 9 and 14 and 9 bytes sent, the
            // result is 2 blocks.
            const auto blocksSent = static_cast<std::size_t>(
                std::upper_bound(blockEnds.begin(), blockEnds.end(), sent) - blockEnds.begin());
            progress_->draw(what,
                            TransferProgress::sent({blocksSent, sent}, all, now - progress_->start(),
                                                   settings_.profile.bitsPerCharacter(), settings_.profile.baud),
                            now);
        });
        const ProgramSender::Outcome outcome = sender.send(framed);
        clearProgress();
        if (outcome.end == ProgramSender::End::Interrupted) return breaks_.exitStatus();
        // The remaining files would need the same line, so a timeout ends the whole send and not
        // just this file.
        if (outcome.end == ProgramSender::End::TimedOut) {
            fail(shownPort, "sending " + shownFile + ": " + outcome.words);
            return failed;
        }
        std::string done = shownFile;
        done += " -> ";
        done += shownPort;
        done += '\n';
        channels_.print(done);
        if (settings_.verify) {
            const int compared = readBack(line, *blocks, file);
            // readBack returns failed for a break too, so the break has to be looked at before its
            // result.
            if (breaks_.isSet()) return breaks_.exitStatus();
            if (compared != 0) status = failed;
        }
    }
    return status;
}

// Receives once over the same line and compares with the blocks as they were before framing.
// Returns 0 when they are the same.
int SerialTransfer::readBack(SerialLine& line, const std::vector<std::string>& sent, const std::string& file) {
    const std::string shownPort = shown(settings_.port);
    ProgramReceiver receiver(line, settings_.profile, &breaks_, receptionProgress("reading back from " + shownPort));
    const ProgramReceiver::Outcome outcome = receiver.receive();
    clearProgress();
    if (outcome.end == ProgramReceiver::End::Interrupted) return failed;
    std::vector<std::string> received;
    // The receiver may have split what was sent as one file into several programs, so their blocks
    // are joined again in order.
    for (const ReceivedPrograms::Program& program : outcome.programs) {
        received.insert(received.end(), program.blocks.begin(), program.blocks.end());
    }
    const std::string diff = ReadBack::differences(sent, received, settings_.profile, Escaping::diffName(file),
                                                   Escaping::diffName(settings_.port));
    if (diff.empty()) {
        channels_.print(shownPort + ": " + shown(file) + " read back the same\n");
        return 0;
    }
    // The diff goes to the normal output and the failure to the messages.
    channels_.print(diff);
    fail(shownPort, shown(file) + " read back differs");
    return failed;
}

bool SerialTransfer::save(const std::vector<std::string>& blocks, const std::string& name) {
    const std::string shownName = shown(name);
    // A file already there is left untouched and the received program is given up, so a repeated
    // name in one transmission saves the first program only.
    if (files_.status(name)) {
        fail(shownName, "exists; the received program was not saved");
        return false;
    }
    ProgramOutput output(files_, name, ProgramOutput::Policy::CreateFile);
    std::optional<ConversionFailure> failure = output.open();
    if (!failure) {
        try {
            BufferedLineWriter writer(files_, output.handle());
            for (const std::string& block : blocks) writer.writeLine(block);
            // Lines still in the buffer must reach the file before finish. A write failure arrives
            // as an exception and is then reported like a failed open or finish.
            writer.flush();
            failure = output.finish();
        } catch (const ConversionFailed& written) {
            failure = written.failure();
        }
    }
    if (failure) {
        fail(shownName, BatchConversion::failedAfter(*failure, name, {}, settings_.names).words);
        return false;
    }
    return true;
}

// Takes one transmission and handles its programs in order. A program is saved as received before
// it is converted, so a failed conversion leaves the received file in place.
int SerialTransfer::receive(SerialLine& line) {
    const std::string shownPort = shown(settings_.port);
    ProgramReceiver receiver(line, settings_.profile, &breaks_, receptionProgress("receiving from " + shownPort));
    const ProgramReceiver::Outcome outcome = receiver.receive();
    clearProgress();
    // A break keeps nothing: what came may be a part of a program.
    if (outcome.end == ProgramReceiver::End::Interrupted) return breaks_.exitStatus();
    if (outcome.programs.empty()) {
        fail(shownPort, "no program was received");
        return failed;
    }
    int status = 0;
    // Raised once for each program, kept or not: when program 1 is not saved, a second one without
    // a header is still named program-2.txt.
    std::size_t place = 0;
    for (const ReceivedPrograms::Program& program : outcome.programs) {
        // A program the control stopped sending in its middle is not kept.
        if (outcome.end == ProgramReceiver::End::Silent && !program.ended) {
            const unsigned seconds = settings_.profile.timeoutSeconds;
            fail(shownPort, "the control went silent for " + std::to_string(seconds) +
                                (seconds == 1 ? " second" : " seconds") + " before program " + std::to_string(++place) +
                                " ended; it was not saved");
            status = failed;
            continue;
        }
        const std::string name =
            PathName::join(settings_.folder, ReceivedName::of(program.blocks, settings_.profile, ++place));
        if (!save(program.blocks, name)) {
            status = failed;
            continue;
        }
        channels_.print(shownPort + " -> " + shown(name) + "\n");
        if (!settings_.convertAs || !isCc300(program.blocks)) continue;
        const std::string converted = PathName::outputName(name);
        BatchConversion::Review review;
        review.names = settings_.names;
        BatchConversion conversion(files_, *settings_.convertAs, breaks_, review);
        // The conversion reads the saved file and writes to a temporary one, which replace then
        // puts under the final name. Its result passes through replace as well, so one test below
        // covers both steps.
        BatchConversion::Outcome done = conversion.convertToTemporary(name, converted);
        done = conversion.replace(std::move(done), converted);
        if (!done.converted()) {
            if (done.interrupted()) return breaks_.exitStatus();
            const std::string failedAt =
                done.line == 0 ? "" : ":" + std::to_string(done.line) + ":" + std::to_string(done.column);
            fail(shown(name) + failedAt, done.words);
            status = failed;
            continue;
        }
        channels_.print(shown(name) + " -> " + shown(converted) + "\n");
    }
    return status;
}
