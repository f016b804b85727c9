/*
 * Writes UTF-8 bytes to a console window as UTF-16 text; the mode found at construction decides
 * whether colour sequences are kept, and the destructor undoes a change of mode.
 */
#include "platform/windows/ConsoleOutput.h"

#include <string>
#include <string_view>

namespace {

bool turnOnColour(HANDLE handle, DWORD& before, bool& changed) {
    DWORD mode = 0;
    if (!::GetConsoleMode(handle, &mode)) return false;
    before = mode;
    // Already on: `changed` stays false, so the destructor leaves the mode alone.
    if ((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0) return true;
    // Processed output stays on: the line ends of the messages need it.
    changed = ::SetConsoleMode(handle, mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
    return changed;
}

}  // namespace

bool ConsoleOutput::isConsole(HANDLE handle) {
    DWORD mode = 0;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode) != 0;
}

// turnOnColour fills savedMode_ and changedMode_ while colour_ is initialised, so both must stay
// declared before colour_, and text_ after it.
ConsoleOutput::ConsoleOutput(HANDLE handle, WindowsErrors& errors)
    : handle_(handle), errors_(errors), colour_(turnOnColour(handle, savedMode_, changedMode_)), text_(colour_) {}

ConsoleOutput::~ConsoleOutput() {
    if (changedMode_) ::SetConsoleMode(handle_, savedMode_);
}

FileSystem::Transferred ConsoleOutput::write(const char* from, std::size_t count) {
    const std::u16string text = text_.take(std::string_view(from, count));
    std::size_t done = 0;
    while (done < text.size()) {
        const std::size_t left = text.size() - done;
        // At most 16384 units a call: 40000 go out as 16384, 16384 and 7232.
        const DWORD given = left > 0x4000 ? 0x4000 : static_cast<DWORD>(left);
        DWORD put = 0;
        if (!::WriteConsoleW(handle_, text.data() + done, given, &put, nullptr)) {
            return {0, errors_.forCode(::GetLastError())};
        }
        // A call that succeeds but takes nothing would otherwise repeat for ever.
        if (put == 0) return {0, errors_.forCode(ERROR_WRITE_FAULT)};
        done += put;
    }
    // Counts the caller's bytes, not UTF-16 units.
    return {count, {}};
}
