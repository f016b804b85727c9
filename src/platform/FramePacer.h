#pragma once

#include <cstddef>
#include <string_view>

// Keeps the renderer from writing faster than the terminal takes its
// bytes. A terminal that stops reading (its link stalls, its emulator is
// stopped) would otherwise fill the system's buffer with frames, and a
// program that ends meanwhile could neither finish the escape sequence cut
// in the middle nor hand the terminal back: once the terminal reads again
// it would find its cursor hidden and the shell's words glued to a frame.
// Paced, the buffer never holds more than a frame or two, and the bytes
// that hand the terminal back always fit after them.
class FramePacer {
public:
    virtual ~FramePacer() = default;
    // Whether a frame may go out now. willWait: the program is about to
    // wait for a key or to end, and may wait a little for the terminal to
    // catch up; otherwise the frame is held back and tried again later.
    virtual bool readyForFrame(bool willWait) = 0;
    // The bytes that end a frame of `size` bytes about to go out, by which
    // the terminal later tells that it has taken it; may be empty.
    virtual std::string_view closeFrame(std::size_t size) = 0;
    // Before the terminal is handed back: a short wait for what the
    // terminal still owes, so that no late answer lands in the shell's input.
    virtual void settle() = 0;
};
