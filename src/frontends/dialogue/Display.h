#pragma once

#include "frontends/dialogue/ScreenModel.h"

// Something that mirrors the screen model for the operator.
//
// refresh brings it up to date now with the cursor shown where it stands:
// the program is about to wait for a key, or it ends. refreshSoon brings it
// up to date with the cursor hidden, as the program is at work; it may hold
// the update back until enough time has passed since the last one, so that
// frequent redraws cost little. sendHeldBack, called very often between two
// steps of the work, sends an update that refreshSoon held back once its
// time has come, or a repaint the display asks for; while neither is
// pending it costs a flag test and a call.
//
// ringBell sounds the bell at once, the one sign of a key the reply reader
// refuses: the screen has no cell for it, and the operator must know that
// what they typed did not all go into the reply.
class Display {
public:
    virtual ~Display() = default;
    virtual void refresh(ScreenModel& screen) = 0;
    virtual void refreshSoon(ScreenModel& screen) = 0;
    virtual void ringBell() = 0;
    void sendHeldBack(ScreenModel& screen) {
        if (holdingBack_ || repaintWanted()) sendHeldBackIfDue(screen);
    }

protected:
    // Whether the display no longer shows the screen (a resize, a continue
    // after a stop) and wants to repaint it at the next step of the work,
    // even while nothing is held back; sendHeldBackIfDue then repaints.
    virtual bool repaintWanted() const { return false; }
    // Set by a display whose refreshSoon held an update back, cleared once
    // it has been sent.
    void holdBack(bool holding) { holdingBack_ = holding; }
    bool holdingBack() const { return holdingBack_; }
    virtual void sendHeldBackIfDue(ScreenModel&) {}

private:
    bool holdingBack_ = false;
};
