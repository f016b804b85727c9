#include "platform/windows/ConsoleBreak.h"

#include <atomic>
#include <stdexcept>

namespace {

// Written by the console's thread, read on the program's.
std::atomic<bool> recorded{false};
HANDLE wake = nullptr;
bool exists = false;
bool installed = false;

// How long a close waits for the program to end by itself; Windows ends it
// after five seconds whatever the handler does.
constexpr DWORD closeGrace = 10000;

}  // namespace

ConsoleBreak::ConsoleBreak() {
    if (exists) throw std::logic_error("a second ConsoleBreak");
    exists = true;
    recorded = false;
    wake = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

ConsoleBreak::~ConsoleBreak() {
    if (installed) ::SetConsoleCtrlHandler(onControl, FALSE);
    installed = false;
    if (wake != nullptr) ::CloseHandle(wake);
    wake = nullptr;
    exists = false;
}

void ConsoleBreak::install() {
    if (installed) return;
    installed = ::SetConsoleCtrlHandler(onControl, TRUE) != 0;
}

BOOL WINAPI ConsoleBreak::onControl(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT: break;
        default: return FALSE;
    }
    recorded = true;
    if (wake != nullptr) ::SetEvent(wake);
    // After a close the process ends as soon as the handler returns: hold
    // on until the program has ended on its own.
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) ::Sleep(closeGrace);
    return TRUE;
}

bool ConsoleBreak::isSet() const {
    return recorded;
}

int ConsoleBreak::exitStatus() const {
    return recorded ? interruptedStatus : 0;
}

void ConsoleBreak::clear() {
    recorded = false;
    if (wake != nullptr) ::ResetEvent(wake);
}

HANDLE ConsoleBreak::wakeEvent() const {
    return wake;
}
