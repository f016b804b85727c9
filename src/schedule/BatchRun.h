#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/ProgramTree.h"
#include "checks/Warning.h"
#include "core/ProgramKind.h"
#include "engine/BatchConversion.h"
#include "engine/BreakFlag.h"
#include "io/FileSystem.h"
#include "schedule/BatchProgress.h"
#include "schedule/OrderedWork.h"

// The files of one call converted on several threads, with their reports
// in the order of the files, as one thread would give them. Each worker
// converts its file into a temporary beside the output
// (BatchConversion::convertToTemporary); the finished files at the head of
// the row then have their headers checked against each other in the order
// of the files, reach storage (committed by their workers, or for a call
// of many files all but the large ones together, one call for each file
// system), are renamed to their outputs, each folder that received outputs
// is committed once, and only then are their report lines written; a file
// whose report reaches no reader (the reader of standard output has gone)
// takes its new output away again. A break stops the workers
// between two blocks: the files finished before the first one it stopped
// are committed and reported, the rest leave nothing behind.
class BatchRun {
public:
    // One file of the call, as the checks of the call left it.
    struct File {
        std::string input;
        std::string output;
        std::string refusal;  // why it is not converted, when it is not
        std::string warning;  // a directory that was not entered again, or an entry that is no file to convert
        std::vector<std::string> unmatched;  // a directory FILE without programs: the patterns that matched nothing

        bool converts() const { return refusal.empty() && warning.empty() && unmatched.empty(); }
    };

    struct Settings {
        ProgramKind kind = ProgramKind::Main;
        BatchConversion::Review review;  // its diffSink and progress are the run's own
        std::size_t jobs = 1;
        bool progress = false;           // the progress line on standard error
        bool summary = false;            // the closing count of the files and warnings on standard error
        bool summaryAfterBreak = false;  // a break does not end the program by its signal (Windows)
        BatchProgress::Columns columns;  // the width of standard error, a terminal, for the progress line
        bool check = false;              // nothing is converted: no "FILE -> OUTPUT" lines
    };

    struct Channels {
        std::function<void(std::string_view)> print;     // the diffs
        std::function<void(std::string_view)> report;    // the "FILE -> OUTPUT" lines and the counts
        std::function<void(std::string_view)> complain;  // the failures
        std::function<void(const File& file, const std::vector<ProgramWarning>& warnings)> warn;
        // Whether the reader of the reports has gone, so that a report
        // written now reaches nobody; none: it never goes.
        std::function<bool()> readerGone;
        // A file that failed, where in it (line 0: no place in it) and why;
        // without it, the failure goes to `complain` in the compilers' form.
        std::function<void(const File& file, std::uint64_t line, std::uint64_t column, std::string_view words)> fail;
    };

    struct Totals {
        std::size_t converted = 0;
        std::size_t failed = 0;
        std::size_t warned = 0;    // files with warnings
        std::size_t warnings = 0;  // warnings in all
    };

    BatchRun(FileSystem& files, const BreakFlag& breaks, Settings settings, Channels channels);

    // Makes the output folders (none on a dry run), converts the files and
    // reports each. Stops early on a break.
    Totals run(std::vector<File> files, const std::vector<ProgramTree::Folder>& folders);

private:
    struct Job;
    void convert(Job& job);
    void finish(std::vector<Job>& jobs, std::size_t from, std::size_t to);
    // Names the waiting outputs of these jobs, commits their folders and
    // reports each.
    void commitAndReport(std::vector<Job>& jobs, std::size_t from, std::size_t end);
    // How many files convert at once and wait for their commit, for this
    // many jobs and files, within the handles the process may hold.
    OrderedWork::Plan planWithin(std::size_t jobs, std::size_t files);
    // Commits the waiting outputs of these jobs to storage, one call for
    // each file system they are on.
    void commitTogether(std::vector<Job>& jobs, std::size_t from, std::size_t to);
    // Shows the file's diff, unless a break or a reader that left stops it.
    void printDiff(Job& job);
    void report(Job& job);
    // A reader that left before the file's report reached it leaves the
    // file as one that left during its diff: a new output goes again.
    void withdraw(Job& job);
    // Writes to the terminal with the progress line off it, if one is drawn.
    void aroundProgress(const std::function<void()>& writes);

    FileSystem& files_;
    const BreakFlag& breaks_;
    Settings settings_;
    Channels channels_;
    Totals totals_;
    // The progress line while a run draws one, and what the conversions
    // tell it.
    BatchProgress* progress_ = nullptr;
    std::function<void(std::uint64_t, std::uint64_t)> counting_;
    bool together_ = false;         // the outputs are committed together, not by their workers
    std::size_t chunkWorkers_ = 1;  // threads for each large program
    bool beginCommits_ = false;     // waiting outputs begin their way to storage
};
