#include "review/CapturingLineWriter.h"

void CapturingLineWriter::writeLine(std::string_view text) {
    next_.writeLine(text);
    if (keepsCopies_) {
        if (count_ == copies_.size()) copies_.emplace_back();
        copies_[count_].assign(text);
    }
    ++count_;
}

std::span<const std::string_view> CapturingLineWriter::lines() {
    if (!keepsCopies_) return {};
    // The views are made afresh: a short copy lives inside its string
    // object, which moves when the vector grows.
    views_.assign(copies_.begin(), copies_.begin() + static_cast<std::ptrdiff_t>(count_));
    return views_;
}
