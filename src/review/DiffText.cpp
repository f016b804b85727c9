#include "review/DiffText.h"

#include <algorithm>
#include <utility>

void DiffText::append(std::string_view text) {
    text_ += text;
    appendedHere_ += text.size();
}

void DiffText::placeBefore(std::uint64_t at, std::string_view text) {
    // The places come in order: all the text placed so far stands before
    // this one.
    const std::uint64_t after = at > taken_ ? at - taken_ : 0;
    text_.insert(static_cast<std::size_t>(std::min(after, appendedHere_) + placedHere_), text);
    placedHere_ += text.size();
}

std::string DiffText::take() {
    taken_ += appendedHere_;
    appendedHere_ = 0;
    placedHere_ = 0;
    return std::exchange(text_, {});
}
