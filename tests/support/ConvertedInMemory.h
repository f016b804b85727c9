#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "engine/BatchConversion.h"
#include "review/DiffText.h"
#include "support/ConsoleFakes.h"
#include "support/ConvertedAsBatchRun.h"
#include "support/MemoryFileSystem.h"

// One program, "part.iso", converted in batch mode to "part.sim" on a
// memory disk with every warning on, on one thread or in chunks: what the
// conversion gave, and what it left on the disk, for a test or a fuzz
// target to compare with another way of converting it.
struct ConvertedInMemory {
    struct Setup {
        ProgramKind kind = ProgramKind::Main;
        std::size_t workers = 1;  // more than one: in chunks of chunkSize bytes
        std::size_t chunkSize = ChunkedConversion::defaultChunkSize;
        bool reviewed = false;  // with the diff and the counts
        std::size_t room = static_cast<std::size_t>(-1);
        const BreakFlag* breaks = nullptr;  // none: no break comes
        const BlockRules* rules = nullptr;  // none: the dispatcher's
    };

    BatchConversion::Outcome outcome;
    std::string output;
    std::string diff;
    std::string counts;           // the counts' summary, when they were made
    std::set<std::string> names;  // every file on the disk afterwards
    bool inputKept = false;
    int openHandles = 0;

    static ConvertedInMemory of(const std::string& program, const Setup& setup) {
        MemoryFileSystem disk;
        disk.addFile("part.iso", program);
        disk.limitRoom(setup.room);
        FakeBreakFlag noBreak;
        BatchConversion::Review review;
        review.warnings = WarningOptions{};
        review.chunkWorkers = setup.workers;
        review.chunkSize = setup.chunkSize;
        review.rules = setup.rules;
        DiffText diff;
        if (setup.reviewed) {
            review.diff = ProgramDiff::Style{};
            review.counts = true;
            review.diffSink = &diff;
        }
        BatchConversion conversion(disk, setup.kind, setup.breaks != nullptr ? *setup.breaks : noBreak, review);
        ConvertedInMemory converted;
        converted.outcome = convertedAsBatchRun(conversion, disk, "part.iso", "part.sim");
        converted.output = disk.content("part.sim");
        converted.diff = diff.take();
        if (converted.outcome.counts) converted.counts = converted.outcome.counts->summary();
        converted.names = disk.names();
        converted.inputKept = disk.content("part.iso") == program;
        converted.openHandles = disk.openHandles();
        return converted;
    }
};
