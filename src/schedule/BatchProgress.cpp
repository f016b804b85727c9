#include "schedule/BatchProgress.h"

#include <cstdio>
#include <utility>

namespace {

// "12.3 MB/s", "850 kB/s": decimal units, as the disk tools give them.
std::string rate(double bytesPerSecond) {
    const char* unit = "B/s";
    double shown = bytesPerSecond;
    for (const char* larger : {"kB/s", "MB/s", "GB/s"}) {
        if (shown < 1000) break;
        shown /= 1000;
        unit = larger;
    }
    char text[32];
    std::snprintf(text, sizeof text, shown < 10 ? "%.1f %s" : "%.0f %s", shown, unit);
    return text;
}

// "0:42", "12:05", "2:03:17".
std::string duration(std::uint64_t seconds) {
    char text[32];
    if (seconds >= 3600) {
        std::snprintf(text, sizeof text, "%llu:%02llu:%02llu", static_cast<unsigned long long>(seconds / 3600),
                      static_cast<unsigned long long>(seconds / 60 % 60),
                      static_cast<unsigned long long>(seconds % 60));
    } else {
        std::snprintf(text, sizeof text, "%llu:%02llu", static_cast<unsigned long long>(seconds / 60),
                      static_cast<unsigned long long>(seconds % 60));
    }
    return text;
}

}  // namespace

BatchProgress::BatchProgress(std::size_t files, std::uint64_t bytes, std::function<void(std::string_view)> write,
                             Clock::time_point start)
    : files_(files), bytes_(bytes), write_(std::move(write)), start_(start) {}

void BatchProgress::add(std::uint64_t blocks, std::uint64_t bytes) {
    blocksDone_.fetch_add(blocks, std::memory_order_relaxed);
    bytesDone_.fetch_add(bytes, std::memory_order_relaxed);
}

std::string BatchProgress::line(std::size_t filesDone, std::size_t files, std::uint64_t blocks, std::uint64_t bytesDone,
                                std::uint64_t bytes, std::chrono::nanoseconds elapsed) {
    std::string text =
        std::to_string(filesDone) + "/" + std::to_string(files) + " files, " + std::to_string(blocks) + " blocks";
    const double seconds = std::chrono::duration<double>(elapsed).count();
    if (seconds <= 0 || bytesDone == 0) return text;
    const double perSecond = static_cast<double>(bytesDone) / seconds;
    text += ", " + rate(perSecond);
    if (bytes > bytesDone) {
        text +=
            ", " + duration(static_cast<std::uint64_t>(static_cast<double>(bytes - bytesDone) / perSecond)) + " left";
    }
    return text;
}

void BatchProgress::redraw(Clock::time_point now) {
    if (now - start_ < firstAfter || (drawnOnce_ && now - drawnAt_ < interval)) return;
    drawnOnce_ = true;
    drawnAt_ = now;
    const std::string text =
        line(filesDone_.load(std::memory_order_relaxed), files_, blocksDone_.load(std::memory_order_relaxed),
             bytesDone_.load(std::memory_order_relaxed), bytes_, now - start_);
    std::string shown = "\r" + text;
    if (text.size() < shownWidth_) {
        shown.append(shownWidth_ - text.size(), ' ');
        shown += "\r" + text;
    }
    shownWidth_ = text.size();
    write_(shown);
}

void BatchProgress::clear() {
    if (shownWidth_ == 0) return;
    // Blanks between two carriage returns, made in one piece.
    std::string blanks(shownWidth_ + 2, ' ');
    blanks.front() = '\r';
    blanks.back() = '\r';
    write_(blanks);
    shownWidth_ = 0;
    // The line comes back at the next redraw, whenever that is due.
    drawnOnce_ = false;
}
