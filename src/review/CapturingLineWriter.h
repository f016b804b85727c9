#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/LineWriter.h"

// Passes every line on to another writer and counts the lines written
// since the last `startBlock`; when asked to, it also keeps a copy of them,
// so that the conversion loop can show what each block became. The copies
// reuse their storage: after the first blocks, keeping a line allocates
// nothing.
class CapturingLineWriter : public LineWriter {
public:
    CapturingLineWriter(LineWriter& next, bool keepsCopies) : next_(next), keepsCopies_(keepsCopies) {}

    void writeLine(std::string_view text) override;

    // Forgets the lines of the block before.
    void startBlock() { count_ = 0; }
    // How many lines were written since `startBlock`.
    std::size_t count() const { return count_; }
    // The lines written since `startBlock` when copies are kept; valid
    // until the next write.
    std::span<const std::string_view> lines();

private:
    LineWriter& next_;
    bool keepsCopies_;
    std::vector<std::string> copies_;
    std::vector<std::string_view> views_;
    std::size_t count_ = 0;
};
