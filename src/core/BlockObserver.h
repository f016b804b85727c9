#pragma once

#include <cstdint>
#include <string_view>

#include "core/BlockEvent.h"
#include "core/RuleObserver.h"

// A party told of a conversion as it goes: of every block converted, in
// input order, then of how the input ended and that the conversion
// stopped. It says what it needs beyond the block and its rule, so that
// nothing is kept for it that nobody reads.
class BlockObserver {
public:
    // What an observer finds in a rule's report by itself, before it knows
    // what the blocks before it did: a function of the report alone, asked
    // on whichever thread converts the block, and its answer told with the
    // block's event (BlockEvent::facts). Zero: the report holds nothing
    // for the observer.
    using ReportFacts = std::uint32_t;
    using FactFinder = ReportFacts (*)(const RuleReport&);

    struct Needs {
        // No event for each block, only how many were converted, in
        // `blocksConverted`: a conversion that no other observer watches
        // block by block then does nothing for each block but convert it.
        bool onlyCount = false;
        bool lines = false;    // the lines written for each block
        bool reports = false;  // the rule's report of each block
        // What it finds in each of them (nullptr: it reads all of them). A
        // block's event comes with its report only when an observer reads
        // it or finds something in it, so that a report that holds nothing
        // for any of them is neither kept nor told; an observer told of a
        // report it found nothing in does as without it.
        FactFinder reportFacts = nullptr;
        bool unreadBytes = false;  // every byte behind the byte 26 that ended the data
        bool inputEnd = false;     // how the input ended
    };

    // How an input read to its end ended.
    struct InputEnd {
        // A byte 26 ended the data with more than blanks, line ends and
        // bytes 26 behind it.
        bool cutByCtrlZ = false;
        // The data ended inside the last block's line, not after its line end.
        bool endedInsideLine = false;
        // Where the data ended in the file (at the byte 26 that ended them,
        // if one did): its line and byte column, from 1.
        std::uint64_t line = 1;
        std::uint64_t column = 1;
    };

    virtual ~BlockObserver() = default;
    virtual Needs needs() const { return {}; }
    virtual void blockConverted(const BlockEvent&) {}
    // To an observer that needs only the count: `count` more blocks were
    // converted and their lines went to the output.
    virtual void blocksConverted(std::uint64_t /*count*/) {}
    // After the last block, the bytes behind the byte 26 that ended the
    // data, in pieces; only to an observer that needs them.
    virtual void unreadBytes(std::string_view) {}
    // After the last block of an input read to its end (and its unread
    // bytes); only to an observer that needs it.
    virtual void inputEnded(const InputEnd&) {}
    // The conversion stopped: the whole input converted, or it failed. A
    // break tells nothing more: what the observers gathered goes unshown.
    virtual void conversionEnded() {}
};
