#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "translation/LineWriter.h"

// Passes every line on to another writer and keeps a copy of the lines
// written since the last `startBlock`, so that the conversion loop can
// show what each block became. The copies reuse their storage: after the
// first blocks, keeping a line allocates nothing.
class CapturingLineWriter : public LineWriter {
public:
    explicit CapturingLineWriter(LineWriter& next) : next_(next) {}

    void writeLine(std::string_view text) override;

    // Forgets the lines of the block before.
    void startBlock() { count_ = 0; }
    // The lines written since `startBlock`; valid until the next write.
    std::span<const std::string_view> lines();

private:
    LineWriter& next_;
    std::vector<std::string> copies_;
    std::vector<std::string_view> views_;
    std::size_t count_ = 0;
};
