#pragma once

#include <string>

#include "engine/BatchConversion.h"
#include "io/FileSystem.h"

// One file converted the way batch mode converts each file of a call:
// into a temporary file beside the output, its header checked, the
// temporary renamed over the output, and the output's folder committed.
inline BatchConversion::Outcome convertedAsBatchRun(BatchConversion& conversion, FileSystem& files,
                                                    const std::string& input, const std::string& output) {
    BatchConversion::Outcome outcome = conversion.convertToTemporary(input, output);
    outcome = conversion.checkHeader(std::move(outcome), input, output);
    const bool named = outcome.waiting != nullptr;
    outcome = conversion.replace(std::move(outcome), output);
    if (!named || !outcome.converted()) return outcome;
    const FileSystem::Result committed = files.commitDirectory(output);
    if (!committed.failed()) return outcome;
    return BatchConversion::failedAfter(
        ConversionFailure::ofFile(ConversionFailure::Cause::WriteOutput, committed.error), output, outcome.counts);
}
