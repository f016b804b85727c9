#pragma once

#include <string_view>

#include "core/BlockEvent.h"

// A party told of a conversion as it goes: of every block converted, in
// input order, then of how the input ended and that the conversion
// stopped. It says what it needs beyond the block and its rule, so that
// nothing is kept for it that nobody reads.
class BlockObserver {
public:
    struct Needs {
        bool lines = false;        // the lines written for each block
        bool reports = false;      // the rule's report of each block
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
    };

    virtual ~BlockObserver() = default;
    virtual Needs needs() const { return {}; }
    virtual void blockConverted(const BlockEvent& event) = 0;
    // After the last block, the bytes behind the byte 26 that ended the
    // data, in pieces; only to an observer that needs them.
    virtual void unreadBytes(std::string_view) {}
    // After the last block of an input read to its end (and its unread
    // bytes); only to an observer that needs it.
    virtual void inputEnded(const InputEnd&) {}
    // The conversion stopped: the whole input converted, or it failed.
    virtual void conversionEnded() {}
};
