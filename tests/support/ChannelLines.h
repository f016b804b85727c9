#pragma once

#include "io/TextFile.h"

// The next line of a channel, as a value.
inline Text lineOf(TextFile& files, int channel) {
    Text line;
    files.readLine(channel, line);
    return line;
}
