#pragma once

#include "files/TextFile.h"
#include "translation/LineWriter.h"

// The translation rules' output lines, written to a channel of the text
// files: each line goes to the file at once, followed by CR LF.
class ChannelLineWriter : public LineWriter {
public:
    ChannelLineWriter(TextFile& files, int channel) : files_(files), channel_(channel) {}
    void writeLine(std::string_view text) override { files_.writeLine(channel_, text); }

private:
    TextFile& files_;
    int channel_;
};
