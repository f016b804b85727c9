#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "checks/Warning.h"
#include "core/BlockObserver.h"
#include "core/ProgramKind.h"
#include "core/RuleObserver.h"

// Finds the places of one program where the literal rules change what the
// control will do, from what the dispatcher reports it did with each block:
// the check sees the very rule, position and lines of the conversion.
class WarningCheck final : public RuleObserver, public BlockObserver {
public:
    // The first header line of the program and where its block stands.
    struct Header {
        std::string line;
        std::uint64_t blockLine = 0;
        std::size_t column = 1;
        friend bool operator==(const Header&, const Header&) = default;
    };

    explicit WarningCheck(ProgramKind kind);

    // The check as an observer of the conversion: it sees every block's
    // rule report, placed where the block stands in the input file, and how
    // the input ended.
    Needs needs() const override { return {.reports = true, .reportFacts = &factsOf, .inputEnd = true}; }
    // What the check finds in a block by itself, wherever it stands: which
    // bytes its code checks look at and what they find, where a lower-case
    // z matters and where it does not. Nothing in a copied block that holds
    // no such byte: it can have no warning, and changes nothing for the
    // blocks after it.
    static ReportFacts factsOf(const RuleReport& report);
    void blockConverted(const BlockEvent& event) override;
    void inputEnded(const InputEnd& end) override { finishAt(end.cutByCtrlZ, end.line, end.column); }

    // Told directly by the dispatcher, it numbers the blocks as they are
    // reported, from 1, each taken for a line of its own.
    void ruleApplied(const RuleReport& report) override;

    // After the last block of a program that was read to its end, told
    // directly. A byte 26 ended the data early when `cutByCtrlZ`;
    // `ctrlZEndsLine` tells whether it stood in the last block read or
    // began a line of its own.
    void finishProgram(bool cutByCtrlZ, bool ctrlZEndsLine);

    const std::vector<ProgramWarning>& warnings() const { return warnings_; }
    const std::optional<Header>& header() const { return header_; }

private:
    // `column` counts from the block's first byte; `length`: the bytes
    // the rule acted on from there.
    void warn(Warning warning, std::size_t column, std::string text, std::size_t length = 1);
    // The data ended at `line` and `column` of the file.
    void finishAt(bool cutByCtrlZ, std::uint64_t line, std::uint64_t column);
    void checkHeader(const RuleReport& report);
    void checkMessage(const RuleReport& report);
    void checkFeed(const RuleReport& report);
    void checkG64(const RuleReport& report);
    void checkProgramEnd(const RuleReport& report);
    void checkKeptM30(const RuleReport& report, std::string_view rule);
    void check(const RuleReport& report, ReportFacts facts);
    void checkCode(const RuleReport& report, bool zMatters);

    ProgramKind kind_;
    // Where the block being checked begins in the file, or the last one.
    std::uint64_t line_ = 0;
    std::uint64_t column_ = 1;
    std::size_t lastBlockSize_ = 0;
    bool g64Done_ = false;
    bool programEndSeen_ = false;
    std::optional<Header> header_;
    std::vector<ProgramWarning> warnings_;
};
