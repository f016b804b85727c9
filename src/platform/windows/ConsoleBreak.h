#pragma once

#include <windows.h>

#include "engine/BreakFlag.h"

// The break flag of a Windows console: Ctrl-C and Ctrl-Break set it, and so
// does the closing of the console window (or the end of the session), the
// way a hang-up does on a terminal. The console calls the handler on a
// thread of its own; the handler only records the event and signals wakeEvent,
// which the key wait watches, so that a wait in progress ends at once. A
// close gives the program a few seconds before Windows ends it: the handler
// holds the console's thread until then, so that the program can close its
// files on its own thread first.
//
// At most one ConsoleBreak exists at a time; it removes its handler when it goes.
class ConsoleBreak final : public BreakFlag {
public:
    // The status of a program ended by Ctrl-C or Ctrl-Break, as Windows
    // reports it (STATUS_CONTROL_C_EXIT).
    static constexpr int interruptedStatus = static_cast<int>(0xC000013AU);

    ConsoleBreak();
    ~ConsoleBreak() override;
    ConsoleBreak(const ConsoleBreak&) = delete;
    ConsoleBreak& operator=(const ConsoleBreak&) = delete;

    // Installs the handler.
    void install();

    bool isSet() const override;
    // interruptedStatus for every event: Windows has one status for a
    // program a break or a close ended. 0 while none is recorded.
    int exitStatus() const override;
    void clear() override;

    // A break on Windows has no default action to carry out afterwards: the
    // program ends with exitStatus as its status. Returns at once.
    void endByRecordedSignal() {}

    // Signalled while a break is recorded.
    HANDLE wakeEvent() const;

    // The event the handler would receive, for tests.
    static BOOL WINAPI onControl(DWORD event);
};
