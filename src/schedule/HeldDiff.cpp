#include "schedule/HeldDiff.h"

#include <algorithm>

#include "core/RunError.h"

HeldDiff::HeldDiff(FileSystem& files, std::size_t held) : files_(files), heldSize_(std::max<std::size_t>(held, 1)) {}

HeldDiff::~HeldDiff() {
    if (scratch_ >= 0) files_.close(scratch_);
}

void HeldDiff::append(std::string_view text) {
    held_ += text;
    if (spooling_ && held_.size() >= heldSize_) spool();
}

void HeldDiff::spool() {
    if (scratch_ < 0) {
        const FileSystem::Opened made = files_.createScratch();
        if (made.failed()) {
            spooling_ = false;
            return;
        }
        scratch_ = made.handle;
    }
    // Whole multiples of the memory's share go out, so that every write
    // begins and ends on a page of the file: the system then keeps it in
    // large pieces, which it drops far faster when the diff goes.
    const std::size_t whole = held_.size() / heldSize_ * heldSize_;
    std::size_t written = 0;
    const FileSystem::FileError failure = files_.writeAll(scratch_, {held_.data(), whole}, written);
    spooled_ += written;
    held_.erase(0, written);
    if (failure.number != 0) spooling_ = false;
}

void HeldDiff::placeBefore(std::uint64_t at, std::string_view text) {
    placed_.push_back({at, std::string(text)});
}

std::optional<FileSystem::FileError> HeldDiff::printTo(const std::function<void(std::string_view)>& print,
                                                       const std::function<bool()>& stop) {
    nextPlace_ = 0;
    // Nothing is made for a diff that a break stops before it begins.
    if (stop()) return std::nullopt;
    if (spooled_ > 0) {
        std::string piece(static_cast<std::size_t>(std::min<std::uint64_t>(heldSize_, spooled_)), '\0');
        for (std::uint64_t at = 0; at < spooled_;) {
            if (stop()) return std::nullopt;
            const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), spooled_ - at));
            const FileSystem::Transferred got = files_.readAt(scratch_, at, piece.data(), wanted);
            if (got.failed()) return got.error;
            if (got.bytes == 0) return FileSystem::FileError{ErrorNumber::InputPastEnd, "ends early"};
            printPiece({piece.data(), got.bytes}, at, print);
            at += got.bytes;
        }
    }
    if (stop()) return std::nullopt;
    printPiece(held_, spooled_, print);
    // A place at the very end.
    for (; nextPlace_ < placed_.size(); ++nextPlace_) print(placed_[nextPlace_].text);
    return std::nullopt;
}

void HeldDiff::printPiece(std::string_view bytes, std::uint64_t from,
                          const std::function<void(std::string_view)>& print) {
    std::size_t done = 0;
    while (nextPlace_ < placed_.size() && placed_[nextPlace_].at < from + bytes.size()) {
        const Placed& place = placed_[nextPlace_++];
        const std::size_t before = place.at > from ? static_cast<std::size_t>(place.at - from) : 0;
        if (before > done) print(bytes.substr(done, before - done));
        done = std::max(done, before);
        print(place.text);
    }
    if (done < bytes.size()) print(bytes.substr(done));
}
