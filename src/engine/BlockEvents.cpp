/*
 * Splits the observers into those told of each block and those told only a number, and drives both
 * through a conversion. For each block, startBlock comes first, ruleApplied may follow with a
 * report, and endBlock then builds the event from the captured lines and the kept report. Events
 * made elsewhere enter through tell with their own facts, so the telling methods read only what
 * the constructor set up.
 */
#include "engine/BlockEvents.h"

#include <algorithm>
#include <utility>

namespace {

std::vector<BlockObserver*> watchingOf(const std::vector<BlockObserver*>& observers, bool onlyCount) {
    std::vector<BlockObserver*> chosen;
    for (BlockObserver* observer : observers) {
        // Null entries are dropped here, so the later loops call through the pointers unchecked.
        if (observer != nullptr && observer->needs().onlyCount == onlyCount) chosen.push_back(observer);
    }
    return chosen;
}

// Merges by "or": one observer asking is enough. reportFacts stays out, as it belongs to a single
// observer.
BlockObserver::Needs neededBy(const std::vector<BlockObserver*>& observers) {
    BlockObserver::Needs all;
    for (const BlockObserver* observer : observers) {
        const BlockObserver::Needs needs = observer->needs();
        all.lines = all.lines || needs.lines;
        all.reports = all.reports || needs.reports;
        all.unreadBytes = all.unreadBytes || needs.unreadBytes;
        all.inputEnd = all.inputEnd || needs.inputEnd;
    }
    return all;
}

}  // namespace

BlockEvents::BlockEvents(LineWriter& output, const std::vector<BlockObserver*>& observers)
    : watching_(watchingOf(observers, false)),
      counting_(watchingOf(observers, true)),
      needs_(neededBy(watching_)),
      capture_(output, needs_.lines) {
    for (const BlockObserver* observer : watching_) {
        const BlockObserver::Needs needs = observer->needs();
        // Keeps finderOf_ parallel to watching_. Observers without reports, with a finder, and
        // with reports but no finder give {-1, 0, -1}, one finder and readAll set.
        finderOf_.push_back(-1);
        if (!needs.reports) continue;
        if (needs.reportFacts == nullptr) {
            finders_.readAll = true;
            continue;
        }
        finderOf_.back() = static_cast<int>(finders_.finders.size());
        finders_.finders.push_back(needs.reportFacts);
    }
    facts_.resize(finders_.finders.size());
}

void BlockEvents::startBlock() {
    capture_.startBlock();
    reported_ = false;
}

// The report's texts hold only while it is made: those that are not the
// block itself are copied.
void BlockEvents::ruleApplied(const RuleReport& report) {
    // A report that no observer reads leaves reported_ false, so the event goes out without it.
    if (!finders_.find(report, facts_.data())) return;
    report_ = report;
    auto kept = [&report](std::string_view text, std::string& copy) -> std::string_view {
        // Compares address and length, not characters: equal text stored elsewhere is still
        // copied.
        if (text.empty() || (text.data() == report.before.data() && text.size() == report.before.size())) return text;
        copy.assign(text);
        return copy;
    };
    report_.after = kept(report.after, after_);
    report_.commentLine = kept(report.commentLine, commentLine_);
    report_.numberField = kept(report.numberField, numberField_);
    reported_ = true;
}

void BlockEvents::endBlock(std::string_view block, BlockRule rule, std::uint64_t line, bool endedInsideLine) {
    if (!watching_.empty()) {
        BlockEvent event{line, block, rule, capture_.count(), {}, nullptr, endedInsideLine};
        if (needs_.lines) event.lines = capture_.lines();
        if (reported_) {
            // Points into this object, and the next report kept overwrites it.
            event.report = &report_;
            tell(event, facts_);
        } else {
            tell(event);
        }
    }
    tellCount(1);
}

void BlockEvents::tell(const BlockEvent& event, std::span<const std::uint32_t> facts) const {
    if (facts.empty()) {
        tell(event);
        return;
    }
    // The copy lets the facts field change per observer while the caller's event stays untouched.
    BlockEvent withFacts = event;
    for (std::size_t index = 0; index < watching_.size(); ++index) {
        const int finder = finderOf_[index];
        withFacts.facts = finder < 0 ? 0 : facts[static_cast<std::size_t>(finder)];
        watching_[index]->blockConverted(withFacts);
    }
}

void BlockEvents::tellUnread(std::string_view bytes) const {
    for (BlockObserver* observer : watching_) {
        if (observer->needs().unreadBytes) observer->unreadBytes(bytes);
    }
}

void BlockEvents::tellInputEnded(const BlockObserver::InputEnd& end) const {
    for (BlockObserver* observer : watching_) {
        if (observer->needs().inputEnd) observer->inputEnded(end);
    }
}

void BlockEvents::tellEnded() const {
    for (BlockObserver* observer : watching_) observer->conversionEnded();
    for (BlockObserver* observer : counting_) observer->conversionEnded();
}
