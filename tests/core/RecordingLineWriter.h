#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/LineWriter.h"

// Collects the written lines in memory, in order, as copies.
class RecordingLineWriter : public LineWriter {
public:
    void writeLine(std::string_view text) override { lines.emplace_back(text); }

    std::vector<std::string> lines;
};
