#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <string_view>

#include "core/LineWriter.h"

// Takes every output line and keeps none, so that a benchmark measures the
// rule's own work; the compiler cannot drop a line it is handed.
class DiscardingLineWriter : public LineWriter {
public:
    void writeLine(std::string_view text) override {
        benchmark::DoNotOptimize(text.data());
        bytes += text.size();
    }

    std::size_t bytes = 0;
};
