#pragma once

#include "core/LineWriter.h"
#include "output/BufferedLineWriter.h"

// Where a conversion's lines go, as the engine sees it: the file of batch
// mode, the dialogue's channel, a line sent on. The front end opens it
// before the conversion and makes it final after.
class ConversionOutput {
public:
    virtual ~ConversionOutput() = default;
    virtual LineWriter& lines() = 0;
    // Whether a failure leaves nothing of the program in the output: only
    // such an output may be written in whole chunks converted ahead. A
    // device or a stream gets the lines before a failure, as they came.
    virtual bool madeOnlyWhole() const = 0;
    // For an output made only whole: the writer that takes a chunk's lines
    // at once, the same one `lines` gives; nullptr when the lines are kept
    // nowhere (a dry run).
    virtual BufferedLineWriter* wholeChunks() { return nullptr; }
    // Hands on the lines held back so far; raises ConversionFailed when
    // that fails.
    virtual void flush() {}
};
