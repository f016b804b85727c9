#include "schedule/BatchRun.h"

#include <algorithm>
#include <memory>
#include <new>
#include <optional>
#include <thread>
#include <utility>

#include "core/ConversionFailure.h"
#include "core/Escaping.h"
#include "core/RunError.h"
#include "io/PathName.h"
#include "report/WarningLines.h"
#include "schedule/BatchProgress.h"
#include "schedule/HeldDiff.h"
#include "schedule/OrderedWork.h"

struct BatchRun::Job {
    File file;
    BatchConversion::Outcome outcome;
    std::unique_ptr<HeldDiff> diff;  // the file's diff, held until its report
    bool large = false;              // its worker commits it, however many files the call has
    // No file had the output's name before the conversion: the output is
    // new, and once named it is this file, as made.
    bool newOutput = false;
    std::optional<FileSystem::Identity> named;
    bool reported = false;
};

namespace {

constexpr std::string_view programName = "cc300to850";

// From this many files on, a call commits its outputs together, all but
// the large ones: the workers commit those themselves, at the same time,
// while the others still convert.
constexpr std::size_t togetherFrom = 16;
constexpr std::uint64_t largeFile = 1'000'000;

// The handles a converting worker holds at most, and those the call holds
// besides: the standard streams, a folder being committed, a report file.
constexpr std::size_t handlesPerWorker = 3;
constexpr std::size_t handlesBesides = 16;
// The handles a finished file holds while it waits for its name: the hold
// of the old output and the new file without a name.
constexpr std::size_t handlesPerWaitingFile = 2;

std::string folderOf(const std::string& name) {
    return PathName::directoryOf(name);
}

}  // namespace

BatchRun::BatchRun(FileSystem& files, const BreakFlag& breaks, Settings settings, Channels channels)
    : files_(files), breaks_(breaks), settings_(std::move(settings)), channels_(std::move(channels)) {}

BatchRun::Totals BatchRun::run(std::vector<File> files, const std::vector<ProgramTree::Folder>& folders) {
    std::vector<Job> jobs;
    jobs.reserve(files.size());
    for (File& file : files) jobs.push_back({std::move(file), {}, {}, false, false, std::nullopt, false});

    if (!settings_.review.dryRun) {
        for (const ProgramTree::Folder& folder : folders) {
            const FileSystem::Result made = files_.createDirectory(folder.name, folder.modelledOn);
            if (!made.failed()) continue;
            const std::string refusal = "cannot create directory " +
                                        Escaping::shownName(folder.name, settings_.review.names) + ": " +
                                        std::string(made.error.words);
            // The outputs below it were joined to it with the system's separator.
            const std::string below = PathName::join(folder.name, "");
            for (Job& job : jobs) {
                if (job.file.refusal.empty() && job.file.output.starts_with(below)) {
                    job.file.refusal = refusal;
                }
            }
        }
    }

    // A pipe or a device among the inputs could keep a worker waiting where
    // no break reaches it: such a call converts one file after the other.
    std::uint64_t bytes = 0;
    std::size_t jobCount = std::max<std::size_t>(settings_.jobs, 1);
    for (Job& job : jobs) {
        if (!job.file.converts()) continue;
        const std::optional<FileSystem::Status> status = files_.status(job.file.input);
        if (status && status->kind == FileSystem::Kind::Regular) {
            bytes += status->size;
            job.large = status->size >= largeFile;
        } else if (status) {
            jobCount = 1;
        }
    }

    const OrderedWork::Plan plan = planWithin(jobCount, jobs.size());
    jobCount = plan.workers;

    std::optional<BatchProgress> progress;
    if (settings_.progress) {
        progress.emplace(jobs.size(), bytes, channels_.complain, BatchProgress::Clock::now(), settings_.columns);
        progress_ = &*progress;
    }
    // Without a timer of its own, the line is redrawn as the work goes.
    const bool timed = progress && progress->startTimer(*settings_.review.threads);
    const bool onThisThread = jobCount == 1 && !timed;
    // Whoever asked to be told of the progress is told as well.
    counting_ = [&progress, onThisThread, told = settings_.review.progress](std::uint64_t blocks, std::uint64_t read) {
        if (told) told(blocks, read);
        if (!progress) return;
        progress->add(blocks, read);
        if (onThisThread) progress->redraw(BatchProgress::Clock::now());
    };

    // Many files are committed to storage together, one call for each file
    // system before they are renamed, rather than one by one.
    const auto converting = static_cast<std::size_t>(
        std::count_if(jobs.begin(), jobs.end(), [](const Job& job) { return job.file.converts(); }));
    together_ =
        !settings_.review.dryRun && !settings_.review.diff && converting >= togetherFrom && files_.commitsFileSystems();
    // Threads that no file of their own keeps busy help convert the large
    // programs in chunks.
    chunkWorkers_ = std::max<std::size_t>(1, jobCount / std::max<std::size_t>(converting, 1));
    beginCommits_ = jobCount > 1;

    OrderedWork::run(
        jobs.size(), plan, [&](std::size_t item) { convert(jobs[item]); },
        [&](std::size_t from, std::size_t to) { finish(jobs, from, to); },
        [&] {
            if (progress) progress->redraw(BatchProgress::Clock::now());
        },
        [&] { return breaks_.isSet(); });

    if (progress) {
        progress->finish();
        progress_ = nullptr;
    }
    // A run that a break or a reader that left ends early ends as quietly
    // as any tool that such a signal ends, where the program then ends by
    // the signal; where it does not, the summary counts the files the break
    // left unconverted too: those it stopped and those never started, none
    // of which was reported.
    if (settings_.summary && (!breaks_.isSet() || settings_.summaryAfterBreak)) {
        const auto left = static_cast<std::size_t>(std::count_if(
            jobs.begin(), jobs.end(), [](const Job& job) { return !job.reported && job.file.warning.empty(); }));
        channels_.complain(std::string(programName) + ": " + std::to_string(totals_.converted) +
                           (settings_.check ? " checked, " : " converted, ") + std::to_string(totals_.failed) +
                           " failed, " + std::to_string(totals_.warnings) +
                           (totals_.warnings == 1 ? " warning" : " warnings") +
                           (left == 0 ? std::string() : ", " + std::to_string(left) + " not converted") + "\n");
    }
    return totals_;
}

OrderedWork::Plan BatchRun::planWithin(std::size_t jobs, std::size_t files) {
    // Many finished files wait for one commit, each holding its output
    // open; with a diff each also holds its text until its report, so fewer
    // may wait then.
    OrderedWork::Plan plan;
    plan.workers = jobs;
    plan.threads = settings_.review.threads;
    plan.ahead = settings_.review.diff ? 64 : 512;
    // Each file waiting holds two handles, each one converting an input,
    // an output and the hold of its name; the room for all of them is made
    // before the workers start. A process allowed fewer lets fewer files
    // wait and fewer convert at once, rather than fail the rest.
    // With a diff each file also holds the scratch file of its diff, from
    // its conversion to its report.
    const std::size_t diffHandle = settings_.review.diff ? 1 : 0;
    const std::size_t perWaitingFile = handlesPerWaitingFile + diffHandle;
    const std::size_t perWorker = handlesPerWorker + diffHandle;
    const std::size_t wanted = perWaitingFile * std::min(plan.ahead, files) + perWorker * jobs + handlesBesides;
    const std::size_t room = files_.makeRoomForHandles(wanted);
    if (room < wanted) {
        const std::size_t usable = room > handlesBesides ? room - handlesBesides : 1;
        plan.workers = std::clamp<std::size_t>(usable / (perWorker + perWaitingFile), 1, jobs);
        // Those converting hold more than a waiting file each.
        const std::size_t converting = (perWorker - perWaitingFile) * plan.workers;
        plan.ahead = std::max((usable - std::min(usable, converting)) / perWaitingFile, plan.workers);
    }
    plan.gather = plan.ahead / 2;
    return plan;
}

void BatchRun::convert(Job& job) {
    if (!job.file.converts()) return;
    BatchConversion::Review review = settings_.review;
    if (review.diff) {
        job.diff = std::make_unique<HeldDiff>(files_);
        review.diffSink = job.diff.get();
    }
    review.progress = counting_;
    // With other workers converting meanwhile, an output that waits begins
    // its way to storage; on one thread that only adds to the thread's time.
    if (together_ && !job.large) {
        review.commit = beginCommits_ ? ProgramOutput::Commit::ByCallerBegunHere : ProgramOutput::Commit::ByCaller;
    }
    review.chunkWorkers = chunkWorkers_;
    job.newOutput = !review.dryRun && !files_.status(job.file.output);
    try {
        BatchConversion conversion(files_, settings_.kind, breaks_, std::move(review));
        job.outcome = conversion.convertToTemporary(job.file.input, job.file.output);
    } catch (const std::bad_alloc&) {
        job.outcome = BatchConversion::failedAfter(ConversionFailure::outOfMemory(), job.file.output, std::nullopt,
                                                   settings_.review.names);
    }
    if (progress_ != nullptr) progress_->fileDone();
}

void BatchRun::finish(std::vector<Job>& jobs, std::size_t from, std::size_t to) {
    // After a break, the files from the first one it stopped on are not
    // finished: their whole outputs are dropped like the partial ones.
    std::size_t end = to;
    if (breaks_.isSet()) {
        for (std::size_t index = from; index < to; ++index) {
            if (jobs[index].outcome.interrupted()) {
                end = index;
                break;
            }
        }
        for (std::size_t index = end; index < to; ++index) jobs[index].outcome.waiting.reset();
    }

    // The headers are checked against each other in the order of the files.
    BatchConversion checker(files_, settings_.kind, breaks_, settings_.review);
    for (std::size_t index = from; index < end; ++index) {
        Job& job = jobs[index];
        job.outcome = checker.checkHeader(std::move(job.outcome), job.file.input, job.file.output);
    }
    if (!settings_.review.diff) {
        commitAndReport(jobs, from, end);
        return;
    }
    // A file's diff goes out before its output takes its name, so that a
    // reader that leaves in the middle of it, or a break, leaves that file
    // unconverted, as when the diff went out while it converted.
    for (std::size_t index = from; index < end; ++index) {
        printDiff(jobs[index]);
        if (breaks_.isSet()) {
            for (std::size_t rest = index; rest < end; ++rest) jobs[rest].outcome.waiting.reset();
            return;
        }
        commitAndReport(jobs, index, index + 1);
    }
}

void BatchRun::commitAndReport(std::vector<Job>& jobs, std::size_t from, std::size_t end) {
    if (together_) commitTogether(jobs, from, end);

    // Each output is on storage now: it takes its name, and each folder
    // that received one is committed once, before any is reported.
    BatchConversion namer(files_, settings_.kind, breaks_);
    // Each folder that received an output, with the name of one of them.
    std::vector<std::pair<std::string, std::string>> received;
    for (std::size_t index = from; index < end; ++index) {
        Job& job = jobs[index];
        if (!job.outcome.waiting) continue;
        job.outcome = namer.replace(std::move(job.outcome), job.file.output);
        if (job.newOutput && job.outcome.converted()) {
            const std::optional<FileSystem::Status> made = files_.status(job.file.output);
            if (made) job.named = made->identity;
        }
        const std::string folder = folderOf(job.file.output);
        if (job.outcome.converted() &&
            std::none_of(received.begin(), received.end(), [&](const auto& known) { return known.first == folder; })) {
            received.emplace_back(folder, job.file.output);
        }
    }
    for (const auto& [folder, output] : received) {
        const FileSystem::Result committed = files_.commitDirectory(output);
        if (!committed.failed()) continue;
        for (std::size_t index = from; index < end; ++index) {
            Job& job = jobs[index];
            if (job.outcome.converted() && folderOf(job.file.output) == folder) {
                job.outcome = BatchConversion::failedAfter(
                    ConversionFailure::ofFile(ConversionFailure::Cause::WriteOutput, committed.error), job.file.output,
                    job.outcome.counts, settings_.review.names);
            }
        }
    }

    aroundProgress([&] {
        for (std::size_t index = from; index < end; ++index) {
            report(jobs[index]);
            if (!channels_.readerGone || !channels_.readerGone()) continue;
            // This file's report and those after it reach nobody.
            for (std::size_t rest = index; rest < end; ++rest) withdraw(jobs[rest]);
            return;
        }
    });
}

void BatchRun::printDiff(Job& job) {
    if (!job.diff) return;
    if (!job.diff->empty()) {
        std::optional<FileSystem::FileError> unread;
        // A long diff goes out in pieces, so that a break or a reader that
        // left stops it within one.
        aroundProgress([&] {
            unread = job.diff->printTo(channels_.print, [this] {
                return breaks_.isSet() || (channels_.readerGone && channels_.readerGone());
            });
        });
        if (unread) {
            // Its diff was not shown whole: the file is not converted.
            job.outcome.waiting.reset();
            job.file.refusal = "cannot read its diff back: " + std::string(unread->words);
        }
    }
    job.diff.reset();
}

void BatchRun::withdraw(Job& job) {
    if (!job.named) return;
    // Only the file this call made goes: a name another program has taken
    // since keeps its file. Nothing reported it, so nothing needs it on
    // storage the other way either.
    const std::optional<FileSystem::Status> now = files_.status(job.file.output);
    if (now && now->identity == *job.named) files_.remove(job.file.output);
    job.named.reset();
    if (totals_.converted > 0 && job.outcome.converted()) --totals_.converted;
}

void BatchRun::aroundProgress(const std::function<void()>& writes) {
    if (progress_ != nullptr) {
        progress_->around(writes);
    } else {
        writes();
    }
}

void BatchRun::commitTogether(std::vector<Job>& jobs, std::size_t from, std::size_t to) {
    // One output on each file system stands for it. Each folder is looked
    // at once: the outputs of a folder mostly come one after the other.
    std::vector<std::pair<std::uint64_t, std::string>> disks;
    std::vector<std::uint64_t> diskOf(to - from, 0);
    std::string lastFolder;
    std::uint64_t lastDevice = 0;
    for (std::size_t index = from; index < to; ++index) {
        if (!jobs[index].outcome.waiting || jobs[index].large) continue;
        std::string folder = folderOf(jobs[index].file.output);
        if (lastFolder.empty() || folder != lastFolder) {
            const std::optional<FileSystem::Status> status = files_.status(folder);
            lastDevice = status ? status->identity.device : 0;
            lastFolder = std::move(folder);
        }
        const std::uint64_t device = lastDevice;
        diskOf[index - from] = device;
        if (std::none_of(disks.begin(), disks.end(), [&](const auto& disk) { return disk.first == device; })) {
            disks.emplace_back(device, jobs[index].file.output);
        }
    }
    for (const auto& [device, output] : disks) {
        const FileSystem::Result committed = files_.commitFileSystem(output);
        if (!committed.failed()) continue;
        for (std::size_t index = from; index < to; ++index) {
            Job& job = jobs[index];
            if (!job.outcome.waiting || job.large || diskOf[index - from] != device) continue;
            // The output goes unnamed, and leaves nothing behind.
            job.outcome = BatchConversion::failedAfter(
                ConversionFailure::ofFile(ConversionFailure::Cause::WriteOutput, committed.error), job.file.output,
                job.outcome.counts, settings_.review.names);
        }
    }
}

void BatchRun::report(Job& job) {
    job.reported = true;
    const std::string shownInput = Escaping::shownName(job.file.input, settings_.review.names);
    const std::string prefix = std::string(programName) + ": ";
    if (!job.file.warning.empty()) {
        channels_.complain(prefix + "warning: " + shownInput + ": " + job.file.warning + "\n");
        return;
    }
    if (!job.file.unmatched.empty()) {
        // As grep -r, a call that selects nothing has failed.
        ++totals_.failed;
        std::string patterns;
        for (const std::string& pattern : job.file.unmatched) {
            patterns += (patterns.empty() ? "" : " or ") + Escaping::shownName(pattern, settings_.review.names);
        }
        channels_.complain(prefix + "no programs in " + shownInput + " match " + patterns + "\n");
        return;
    }
    auto fail = [&](std::uint64_t line, std::uint64_t column, std::string_view words) {
        ++totals_.failed;
        if (channels_.fail) {
            channels_.fail(job.file, line, column, words);
        } else {
            channels_.complain(WarningLines::error(shownInput, line, column, words));
        }
    };
    if (!job.file.refusal.empty()) {
        fail(0, 0, job.file.refusal);
        return;
    }
    const BatchConversion::Outcome& outcome = job.outcome;
    if (!outcome.warnings.empty()) {
        ++totals_.warned;
        totals_.warnings += outcome.warnings.size();
        channels_.warn(job.file, outcome.warnings);
    }
    if (!outcome.converted()) {
        fail(outcome.line, outcome.column, outcome.words);
        return;
    }
    ++totals_.converted;
    if (!settings_.check)
        channels_.report(shownInput + " -> " + Escaping::shownName(job.file.output, settings_.review.names) + "\n");
    if (outcome.counts) channels_.report(shownInput + ": " + outcome.counts->summary() + "\n");
}
