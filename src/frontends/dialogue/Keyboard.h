#pragma once

#include "frontends/dialogue/Key.h"

// The keyboard, read key by key. waitKey blocks until a key is there, the
// wait is interrupted by a signal, or the input has ended.
class Keyboard {
public:
    virtual ~Keyboard() = default;
    virtual Key waitKey() = 0;
    // Throws away every key already typed but not yet read.
    virtual void discardPending() = 0;
};
