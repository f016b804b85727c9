#include "core/TextOperations.h"

#include <algorithm>
#include <cstddef>
#include <new>

#include "core/RunError.h"

namespace TextPrimitives {

namespace {

// Every text the operations hand out is made here, so that a failed
// allocation becomes the run's "out of text storage" error.
Text makeText(std::string_view bytes) {
    try {
        return Text(bytes);
    } catch (const std::bad_alloc&) {
        raiseRunError(ErrorNumber::OutOfTextStorage);
    }
}

void requireNotNegative(int value) {
    if (value < 0) {
        raiseRunError(ErrorNumber::IllegalArgument);
    }
}

}  // namespace

int find(int start, std::string_view text, std::string_view pattern) {
    if (start < 1) {
        raiseRunError(ErrorNumber::IllegalArgument);
    }
    const auto from = static_cast<std::size_t>(start - 1);
    // An empty text, or a start beyond its end, finds nothing, even the
    // empty pattern; within the text the empty pattern is found at start.
    if (from >= text.size()) {
        return 0;
    }
    if (pattern.empty()) {
        return start;
    }
    // The byte-wise search of the library compares bytes by value and lets
    // byte 0 through, exactly what the run needs, and it is the fast path of
    // every block of a conversion.
    const std::size_t position = text.find(pattern, from);
    return position == std::string_view::npos ? 0 : static_cast<int>(position) + 1;
}

int find(std::string_view text, std::string_view pattern) {
    return find(1, text, pattern);
}

Text rightPart(std::string_view text, int count) {
    requireNotNegative(count);
    const std::size_t kept = std::min(static_cast<std::size_t>(count), text.size());
    return makeText(text.substr(text.size() - kept));
}

Text midPart(std::string_view text, int start, int count) {
    // The count is checked before the start; both are illegal arguments.
    requireNotNegative(count);
    if (start < 1) {
        raiseRunError(ErrorNumber::IllegalArgument);
    }
    const auto from = static_cast<std::size_t>(start - 1);
    if (from >= text.size()) {
        return Text();
    }
    return makeText(text.substr(from, static_cast<std::size_t>(count)));
}

int textLength(std::string_view text) {
    return static_cast<int>(text.size());
}

Text joinText(std::string_view first, std::string_view second) {
    if (first.size() + second.size() > static_cast<std::size_t>(maxTextLength)) {
        raiseRunError(ErrorNumber::TextTooLong);
    }
    try {
        Text joined;
        joined.reserve(first.size() + second.size());
        joined.append(first);
        joined.append(second);
        return joined;
    } catch (const std::bad_alloc&) {
        raiseRunError(ErrorNumber::OutOfTextStorage);
    }
}

Text repeatChar(int count, int code) {
    // A bad code is reported even when the count is bad too.
    if (code < 0 || code > 255) {
        raiseRunError(ErrorNumber::IllegalArgument);
    }
    requireNotNegative(count);
    try {
        return Text(static_cast<std::size_t>(count), static_cast<char>(static_cast<unsigned char>(code)));
    } catch (const std::bad_alloc&) {
        raiseRunError(ErrorNumber::OutOfTextStorage);
    }
}

}  // namespace TextPrimitives
