#pragma once

// Tells the renderer that the terminal no longer shows what was last sent
// (it was resized, or the program was stopped and continued), so the next
// frame has to paint every cell.
class RepaintCue {
public:
    virtual ~RepaintCue() = default;
    // True once for each time a repaint was asked for since the last call.
    virtual bool takeRepaintRequest() = 0;
    // Whether a repaint is asked for, leaving the request in place.
    virtual bool repaintPending() const = 0;
    // True once after each continue from a stop: the shell has had the
    // terminal meanwhile, and its cursor tells nothing of the screen's place.
    virtual bool takeContinued() { return false; }
};
