#pragma once

#include <algorithm>
#include <cstddef>
#include <string>

#include "io/LineReader.h"

// A line reader over bytes in memory, read in blocks of the given size,
// with or without the size known at opening; it has read its first block.
struct MemoryLineReader {
    MemoryLineReader(std::string bytes, std::size_t blockSize, bool sizeKnown)
        : bytes_(std::move(bytes)),
          reader(
              [this](char* into, std::size_t capacity) {
                  const std::size_t taken = std::min(capacity, bytes_.size() - at_);
                  bytes_.copy(into, taken, at_);
                  at_ += taken;
                  return taken;
              },
              blockSize, sizeKnown ? bytes_.size() : LineReader::unknownSize) {
        reader.start();
    }
    MemoryLineReader(const MemoryLineReader&) = delete;
    MemoryLineReader& operator=(const MemoryLineReader&) = delete;

    // The bytes the source has not handed to the reader yet.
    std::string notYetRead() const { return bytes_.substr(at_); }

    std::string bytes_;
    std::size_t at_ = 0;
    LineReader reader;
};
