#pragma once

// The Ctrl-Break flag: set from outside at any moment, looked at by the
// console at its fixed points. exitStatus is the program's status when the
// break is acted on (128 + the signal's number on a terminal).
class BreakFlag {
public:
    virtual ~BreakFlag() = default;
    virtual bool isSet() const = 0;
    virtual int exitStatus() const = 0;
    virtual void clear() = 0;
};
