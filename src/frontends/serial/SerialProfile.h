#pragma once

#include <cstddef>
#include <string>

// How one machine's control talks over its serial line: the port's
// settings, the framing of a program on the line, and how a reception ends
// and its programs are named. The values a profile starts from are those of
// ISO code on both controls (7 data bits, even parity, 2 stop bits,
// XON/XOFF, LF after each block, "%" before the program and after it): a
// starting point to check against the control's machine data.
struct SerialProfile {
    enum class Parity { None, Even, Odd };
    enum class Handshake { None, XonXoff, RtsCts };
    enum class BlockEnd { Lf, CrLf, Cr };

    unsigned baud = 9600;
    unsigned dataBits = 7;  // 7 or 8; in a 7-bit profile no byte above 127 goes out
    Parity parity = Parity::Even;
    unsigned stopBits = 2;
    Handshake handshake = Handshake::XonXoff;
    BlockEnd blockEnd = BlockEnd::Lf;

    std::size_t leader = 0;   // NUL bytes before the program
    std::size_t trailer = 0;  // NUL bytes after it
    std::string start = "%";  // a block of its own before the program; empty: none
    std::string end = "%";    // a block of its own after it; empty: none

    unsigned timeoutSeconds = 10;   // a control that says nothing for this long has stopped answering
    bool waitForXon = false;        // the first byte waits for the control's DC1
    bool trailerOnBreak = true;     // a send stopped by a break still sends the trailer
    bool trimsBlanks = false;       // the control drops blanks at the end of a block it stores
    bool endsAtProgramEnd = false;  // a reception ends with the first program's end block (M30, M02, M17)

    // The names received programs are saved under: {name} is the CC-300
    // header's program name (P1001), {kind} MPF or SPF and {number} the
    // 850 header's number.
    std::string cc300Names = "{name}.iso";
    std::string siemensNames = "{kind}{number}.sim";

    // The bits a character takes on the line: start, data, parity, stop.
    unsigned bitsPerCharacter() const { return 1 + dataBits + (parity == Parity::None ? 0 : 1) + stopBits; }
    std::string blockEndText() const {
        switch (blockEnd) {
            case BlockEnd::Lf: return "\n";
            case BlockEnd::CrLf: return "\r\n";
            case BlockEnd::Cr: return "\r";
        }
        return "\n";
    }
};
