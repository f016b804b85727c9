// serial_control: the simulated control of the serial-line tests, on its
// own, for the Windows program under wine, which reaches it through a COM
// port that the wine prefix maps to the control's pseudo-terminal.
//
//   serial_control BAUD BITS STORE_RATE PORT_FILE RECEIVED [TRANSMIT]
//
// Opens the pseudo-terminal pair and writes the port's name to PORT_FILE.
// With TRANSMIT, it puts that file's bytes on the line once a program has
// opened the port. It ends once the file RECEIVED.stop exists (the test
// makes it when the program has ended) and it has taken off the line all
// that came, and writes the bytes received to RECEIVED and its tally to
// RECEIVED.tally:
//   <DC3s sent> <most bytes after one DC3> <bytes beyond the skid> <bytes lost>
// A STORE_RATE of 0 never stops the line.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "support/posix/SimulatedControl.h"

namespace {

bool writeFile(const std::string& name, const std::string& bytes) {
    const std::string temporary = name + ".new";
    {
        std::ofstream file(temporary, std::ios::binary);
        file << bytes;
        if (!file) return false;
    }
    return std::rename(temporary.c_str(), name.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6 && argc != 7) {
        std::fputs("usage: serial_control BAUD BITS STORE_RATE PORT_FILE RECEIVED [TRANSMIT]\n", stderr);
        return 2;
    }
    SimulatedControl::Settings settings;
    settings.baud = static_cast<unsigned>(std::strtoul(argv[1], nullptr, 10));
    settings.bitsPerCharacter = static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10));
    settings.storeRate = static_cast<unsigned>(std::strtoul(argv[3], nullptr, 10));
    const std::string received = argv[5];
    SimulatedControl control(settings);
    if (!writeFile(argv[4], control.port() + "\n")) return 1;

    const std::filesystem::path stop = received + ".stop";
    if (argc == 7) {
        std::ifstream file(argv[6], std::ios::binary);
        std::ostringstream bytes;
        bytes << file.rdbuf();
        control.transmitOnceOpened(bytes.str());
    }
    // The program has ended: what it wrote is on the line, taken off it at
    // the line's pace. Two looks at an empty line, so that bytes the
    // system was still passing on from the port count too.
    for (int emptyLooks = 0; emptyLooks < 2;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const bool ended = std::filesystem::exists(stop);
        emptyLooks = ended && control.waitingOnLine() == 0 ? emptyLooks + 1 : 0;
    }
    const SimulatedControl::Tally tally = control.tally();
    const std::string counts = std::to_string(tally.stops) + " " + std::to_string(tally.mostAfterStop) + " " +
                               std::to_string(tally.overrun) + " " + std::to_string(tally.lost) + "\n";
    return writeFile(received, tally.received) && writeFile(received + ".tally", counts) ? 0 : 1;
}
