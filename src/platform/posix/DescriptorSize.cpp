/*
 * Queries the terminal's size afresh at each call.
 */
#include "platform/posix/DescriptorSize.h"

#include <sys/ioctl.h>

TerminalSize DescriptorSize::size() {
    winsize window{};
    // The ioctl can succeed yet report zeros.
    if (::ioctl(outputFd_, TIOCGWINSZ, &window) == 0 && window.ws_row > 0 && window.ws_col > 0) {
        return {window.ws_row, window.ws_col};
    }
    return {};
}
