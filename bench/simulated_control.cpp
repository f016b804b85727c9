// bench_simulated_control: a control at the far end of a serial line, for
// the benchmark of a send.
//
//   bench_simulated_control BAUD BITS BYTES PORT_FILE REPORT
//
// Opens a pseudo-terminal pair whose line carries BAUD over BITS bits a
// character, writes the port's name to PORT_FILE, and once BYTES bytes have
// come (or nothing has for a minute) writes one line to REPORT:
//   <bytes received> <DC3s sent> <most bytes after one DC3> <framing problems>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/posix/SimulatedControl.h"

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fputs("usage: bench_simulated_control BAUD BITS BYTES PORT_FILE REPORT\n", stderr);
        return 2;
    }
    SimulatedControl::Settings settings;
    settings.baud = static_cast<unsigned>(std::strtoul(argv[1], nullptr, 10));
    settings.bitsPerCharacter = static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10));
    const std::size_t expected = std::strtoull(argv[3], nullptr, 10);
    SimulatedControl control(settings);
    {
        const std::string temporary = std::string(argv[4]) + ".new";
        std::FILE* port = std::fopen(temporary.c_str(), "w");
        if (port == nullptr) return 1;
        std::fprintf(port, "%s\n", control.port().c_str());
        std::fclose(port);
        if (std::rename(temporary.c_str(), argv[4]) != 0) return 1;
    }
    // Ends when all has come, or when the line has stood still for a minute.
    std::size_t seen = 0;
    while (!control.awaitReceived([&](const std::string& got) { return got.size() >= expected; },
                                  std::chrono::minutes(1))) {
        const std::size_t now = control.tally().received.size();
        if (now == seen) break;
        seen = now;
    }
    const SimulatedControl::Tally tally = control.tally();
    const SimulatedControl::Framing framing = SimulatedControl::framingOf(tally.received, "\n", true);
    std::FILE* report = std::fopen(argv[5], "w");
    if (report == nullptr) return 1;
    std::fprintf(report, "%zu %zu %zu %zu\n", tally.received.size(), tally.stops, tally.mostAfterStop,
                 framing.problems.size());
    std::fclose(report);
    return 0;
}
