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
// report only when one reads it; and without an observer that watches
// each block, no event is made at all, only the blocks counted.
class BlockEvents final : public RuleObserver {
public:
    BlockEvents(LineWriter& output, const std::vector<BlockObserver*>& observers);
    BlockEvents(const BlockEvents&) = delete;
    BlockEvents& operator=(const BlockEvents&) = delete;

    // What the observers told of each block need together.
    const BlockObserver::Needs& needs() const { return needs_; }
    bool observed() const { return !watching_.empty() || !counting_.empty(); }
    // An observer is told of each block.
    bool eachBlock() const { return !watching_.empty(); }
    // How the observers find facts in a report: a value apart from them,
    // which a thread that converts blocks copies and asks.
    struct FactFinders {
        bool readAll = false;  // an observer reads every report
        std::vector<BlockObserver::FactFinder> finders;
        // Puts what each finder found in `facts` (one for each); whether an
        // observer reads the report.
        bool find(const RuleReport& report, std::uint32_t* facts) const {
            bool read = readAll;
            for (const BlockObserver::FactFinder finder : finders) {
                *facts = finder(report);
                read = read || *facts != 0;
                ++facts;
            }
            return read;
        }
    };
    const FactFinders& factFinders() const { return finders_; }

    // Where the block's handler writes: on to the output.
    LineWriter& writer() { return capture_; }

    void startBlock();
    void ruleApplied(const RuleReport& report) override;
    // The block's lines have gone to the output: its event is told.
    void endBlock(std::string_view block, BlockRule rule, std::uint64_t line, bool endedInsideLine);

    // Tells the observers of an event made elsewhere, with what the
    // finders found in its report, or of `count` more blocks converted:
    // each is told what it watches.
    void tell(const BlockEvent& event, std::span<const std::uint32_t> facts) const;
    // The same for an event whose report, if any, no finder found anything in.
    void tell(const BlockEvent& event) const {
        for (BlockObserver* observer : watching_) observer->blockConverted(event);
    }
    void tellCount(std::uint64_t count) const {
        for (BlockObserver* observer : counting_) observer->blocksConverted(count);
    }
    void tellUnread(std::string_view bytes) const;
    void tellInputEnded(const BlockObserver::InputEnd& end) const;
    void tellEnded() const;

private:
    std::vector<BlockObserver*> watching_;  // told of each block
    std::vector<BlockObserver*> counting_;  // told how many
    BlockObserver::Needs needs_;
    FactFinders finders_;
    std::vector<int> finderOf_;  // of each observer told of each block, or -1
    CapturingLineWriter capture_;
    RuleReport report_;  // its texts in the strings below unless they are the block's
    std::string after_;
    std::string commentLine_;
    std::string numberField_;
    std::vector<std::uint32_t> facts_;  // found in report_
    bool reported_ = false;
};
