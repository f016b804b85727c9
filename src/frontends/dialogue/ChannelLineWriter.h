#pragma once

#include "core/ConversionFailure.h"
#include "core/LineWriter.h"
#include "core/RunError.h"
#include "io/TextFile.h"

// The translation rules' output lines, written to a channel of the text
// files: each line goes to the file at once, followed by CR LF. A write
// that fails ends the run as a failure of the output, with the run-time
// error number and source line the file layer raised.
class ChannelLineWriter : public LineWriter {
public:
    ChannelLineWriter(TextFile& files, int channel) : files_(files), channel_(channel) {}
    void writeLine(std::string_view text) override {
        try {
            files_.writeLine(channel_, text);
        } catch (const RunError& error) {
            const FileSystem::FileError failed{error.number(), {}};
            throw ConversionFailed(ConversionFailure::ofFile(ConversionFailure::Cause::WriteOutput, failed),
                                   error.locator());
        }
    }

private:
    TextFile& files_;
    int channel_;
};
