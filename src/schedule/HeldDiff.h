#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "io/FileSystem.h"
#include "review/DiffSink.h"

// A file's diff, held from its conversion until its report, in bounded
// memory: the last `held` bytes of it stay in memory, the rest goes to a
// scratch file in the system's folder for temporary files, as sort keeps
// what does not fit. The "@@" lines placed afterwards are kept beside it
// and go out in their places. Where no scratch file can be made, or one
// cannot take more (a full disk), the rest of the diff stays in memory.
class HeldDiff final : public DiffSink {
public:
    // A power of two, as the pages of a file are.
    static constexpr std::size_t heldSize = std::size_t{1} << 20;

    explicit HeldDiff(FileSystem& files, std::size_t held = heldSize);
    ~HeldDiff() override;
    HeldDiff(const HeldDiff&) = delete;
    HeldDiff& operator=(const HeldDiff&) = delete;

    void append(std::string_view text) override;
    std::uint64_t appended() const override { return spooled_ + held_.size(); }
    void placeBefore(std::uint64_t at, std::string_view text) override;

    bool empty() const { return appended() == 0 && placed_.empty(); }
    // The bytes of it in memory now, besides the placed lines.
    std::size_t inMemory() const { return held_.size(); }
    // Hands the diff to `print` in order, in pieces of at most `held`
    // bytes, and stops between two pieces once `stop` says so; the failure
    // to read the scratch file back, when it failed.
    std::optional<FileSystem::FileError> printTo(const std::function<void(std::string_view)>& print,
                                                 const std::function<bool()>& stop);

private:
    struct Placed {
        std::uint64_t at;
        std::string text;
    };

    void spool();
    // Prints bytes that were appended from `from` on, with the places
    // among them.
    void printPiece(std::string_view bytes, std::uint64_t from, const std::function<void(std::string_view)>& print);

    FileSystem& files_;
    std::size_t heldSize_;
    int scratch_ = -1;
    bool spooling_ = true;  // the scratch file takes what memory does not hold
    std::uint64_t spooled_ = 0;
    std::string held_;  // the bytes appended after those spooled
    std::vector<Placed> placed_;
    std::size_t nextPlace_ = 0;  // the first place not yet printed
};
