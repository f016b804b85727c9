#include "platform/posix/TerminalCapabilities.h"

#include <curses.h>
#include <term.h>

#include <cstdlib>
#include <string_view>

namespace {

// The capability's text, or empty when the entry lacks it.
std::string_view stringCapability(const char* name) {
    // tigetstr takes a char*, but only reads it.
    char* value = ::tigetstr(const_cast<char*>(name));  // NOLINT(cppcoreguidelines-pro-type-const-cast)
    if (value == nullptr || value == reinterpret_cast<char*>(-1)) return {};  // NOLINT(performance-no-int-to-ptr)
    return value;
}

}  // namespace

TerminalCapabilities TerminalCapabilities::ofTerminal(int fd) {
    TerminalCapabilities capabilities;
    const char* type = std::getenv("TERM");
    if (type == nullptr || *type == '\0') return capabilities;
    capabilities.type = type;
    int status = 0;
    // The database is read for this one terminal and left loaded; nothing
    // is written to it (the status is asked for, so no message is printed).
    if (::setupterm(type, fd, &status) != OK || status != 1) return capabilities;
    capabilities.described = true;
    const std::string_view cursorAddress = stringCapability("cup");
    if (!cursorAddress.empty()) {
        const char* moved = ::tiparm(cursorAddress.data(), 4, 9);
        capabilities.positions = moved != nullptr && std::string_view(moved) == "\x1b[5;10H";
    }
    capabilities.colours =
        ::tigetnum(const_cast<char*>("colors")) >= 8;  // NOLINT(cppcoreguidelines-pro-type-const-cast)
    capabilities.reportsCursor = stringCapability("u7") == "\x1b[6n";
    ::del_curterm(cur_term);
    return capabilities;
}

std::optional<std::string> TerminalCapabilities::whyNoScreen() const {
    if (type.empty()) return "TERM is not set, so the terminal's kind is unknown";
    if (!described) return "the terminal type \"" + type + "\" (TERM) is unknown to the terminal database";
    if (!positions) return "the terminal type \"" + type + "\" (TERM) cannot place the cursor as the screen needs";
    return std::nullopt;
}
