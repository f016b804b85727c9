#include "engine/BlockEvents.h"

#include <utility>

namespace {

std::vector<BlockObserver*> withoutNone(std::vector<BlockObserver*> observers) {
    std::erase(observers, nullptr);
    return observers;
}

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

BlockEvents::BlockEvents(LineWriter& output, std::vector<BlockObserver*> observers)
    : observers_(withoutNone(std::move(observers))), needs_(neededBy(observers_)), capture_(output, needs_.lines) {}

void BlockEvents::startBlock() {
    capture_.startBlock();
    reported_ = false;
}

// The report's texts hold only while it is made: those that are not the
// block itself are copied.
void BlockEvents::ruleApplied(const RuleReport& report) {
    report_ = report;
    auto kept = [&report](std::string_view text, std::string& copy) -> std::string_view {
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
    if (observers_.empty()) return;
    tell({line, block, rule, capture_.count(), capture_.lines(), reported_ ? &report_ : nullptr, endedInsideLine});
}

void BlockEvents::tell(const BlockEvent& event) const {
    for (BlockObserver* observer : observers_) observer->blockConverted(event);
}

void BlockEvents::tellUnread(std::string_view bytes) const {
    for (BlockObserver* observer : observers_) {
        if (observer->needs().unreadBytes) observer->unreadBytes(bytes);
    }
}

void BlockEvents::tellInputEnded(const BlockObserver::InputEnd& end) const {
    for (BlockObserver* observer : observers_) {
        if (observer->needs().inputEnd) observer->inputEnded(end);
    }
}

void BlockEvents::tellEnded() const {
    for (BlockObserver* observer : observers_) observer->conversionEnded();
}
