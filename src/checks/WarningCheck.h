#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "checks/Warning.h"
#include "core/ProgramKind.h"
#include "core/RuleObserver.h"

// Finds the places of one program where the literal rules change what the
// control will do, from what the dispatcher reports it did with each block:
// the check sees the very rule, position and lines of the conversion. The
// blocks are numbered as they are reported, from 1.
class WarningCheck final : public RuleObserver {
public:
    // The first header line of the program and where its block stands.
    struct Header {
        std::string line;
        std::uint64_t blockLine = 0;
        std::size_t column = 1;
        friend bool operator==(const Header&, const Header&) = default;
    };

    // What the check of a block reads of the blocks before it: whether G64
    // was inserted, and the first header. Whether a block reached the
    // program-end rule matters only at the end of the program, and is
    // gathered rather than carried.
    struct Carried {
        bool g64Done = false;
        std::optional<Header> header;
        friend bool operator==(const Carried&, const Carried&) = default;
    };

    explicit WarningCheck(ProgramKind kind);

    Carried carried() const { return {g64Done_, header_}; }

    // A check for the blocks that follow those `before` has seen, when they
    // are checked apart from it (on another thread): it knows what the
    // earlier blocks settled (whether G64 was inserted, the first header,
    // whether a block reached the program-end rule) and numbers its own
    // blocks from 1 again. `takeLater` then renumbers them into place, the
    // lines its warnings name included: what it finds depends only on
    // what it was carried, never on where its blocks stand.
    static WarningCheck continuing(const WarningCheck& before);
    // Takes in the warnings and the settled state of a check made by
    // `continuing` from this one, for the blocks right after this one's.
    void takeLater(WarningCheck&& later);

    void ruleApplied(const RuleReport& report) override;

    // After the last block of a program that was read to its end. A byte 26
    // ended the data early when `cutByCtrlZ`; `ctrlZEndsLine` tells whether it
    // stood in the last block read or began a line of its own.
    void finishProgram(bool cutByCtrlZ, bool ctrlZEndsLine);

    const std::vector<ProgramWarning>& warnings() const { return warnings_; }
    const std::optional<Header>& header() const { return header_; }

private:
    void warn(Warning warning, std::size_t column, std::string text);
    void checkHeader(const RuleReport& report);
    void checkMessage(const RuleReport& report);
    void checkFeed(const RuleReport& report);
    void checkG64(const RuleReport& report);
    void checkProgramEnd(const RuleReport& report);
    void checkKeptM30(const RuleReport& report, std::string_view rule);
    void checkCode(const RuleReport& report, bool g64DoneBefore);

    ProgramKind kind_;
    std::uint64_t line_ = 0;
    std::size_t lastBlockSize_ = 0;
    bool g64Done_ = false;
    bool programEndSeen_ = false;
    std::optional<Header> header_;
    // The header was found among this check's blocks, and is numbered as
    // they are; the warnings whose text names its line.
    bool headerOwn_ = false;
    std::vector<std::size_t> namingOwnHeader_;
    std::vector<ProgramWarning> warnings_;
};
