#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/BlockEvent.h"
#include "core/BlockObserver.h"
#include "core/BlockRule.h"
#include "core/LineWriter.h"
#include "core/RuleObserver.h"
#include "review/CapturingLineWriter.h"

// The observers of one conversion, and the block events of the blocks
// converted on the calling thread: the handler writes through `writer()`
// and reports to this object, and after each block the loop has the event
// made and told. What the observers need together decides what is kept
// for an event: the lines only when one of them reads them, the rule's
// report only when one reads it.
class BlockEvents final : public RuleObserver {
public:
    BlockEvents(LineWriter& output, std::vector<BlockObserver*> observers);
    BlockEvents(const BlockEvents&) = delete;
    BlockEvents& operator=(const BlockEvents&) = delete;

    const BlockObserver::Needs& needs() const { return needs_; }
    bool observed() const { return !observers_.empty(); }
    std::span<BlockObserver* const> observers() const { return observers_; }

    // Where the block's handler writes: on to the output.
    LineWriter& writer() { return capture_; }

    void startBlock();
    void ruleApplied(const RuleReport& report) override;
    // The block's lines have gone to the output: its event is told.
    void endBlock(std::string_view block, BlockRule rule, std::uint64_t line, bool endedInsideLine);

    // Tells every observer of an event made elsewhere.
    void tell(const BlockEvent& event) const;
    void tellUnread(std::string_view bytes) const;
    void tellInputEnded(const BlockObserver::InputEnd& end) const;
    void tellEnded() const;

private:
    std::vector<BlockObserver*> observers_;
    BlockObserver::Needs needs_;
    CapturingLineWriter capture_;
    RuleReport report_;  // its texts in the strings below unless they are the block's
    std::string after_;
    std::string commentLine_;
    std::string numberField_;
    bool reported_ = false;
};
