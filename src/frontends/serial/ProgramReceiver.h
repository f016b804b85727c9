#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "engine/BreakFlag.h"
#include "frontends/serial/ReceivedPrograms.h"
#include "frontends/serial/SerialLine.h"
#include "frontends/serial/SerialProfile.h"

// Reads one transmission from the line: it waits for the first byte as
// long as it takes (a break ends the wait), and ends at the profile's end
// block, at the first program's end when the profile says so, or at a
// silence of the profile's timeout after the first byte.
class ProgramReceiver {
public:
    enum class End { Complete, Silent, Interrupted };

    struct Outcome {
        End end = End::Complete;
        std::vector<ReceivedPrograms::Program> programs;
        std::size_t bytes = 0;
    };

    // Told of the blocks and bytes received so far.
    using Progress = std::function<void(std::size_t blocks, std::size_t bytes)>;

    ProgramReceiver(SerialLine& line, const SerialProfile& profile, const BreakFlag* breaks, Progress progress = {})
        : line_(line), profile_(profile), breaks_(breaks), progress_(std::move(progress)) {}

    Outcome receive();

private:
    SerialLine& line_;
    const SerialProfile& profile_;
    const BreakFlag* breaks_;
    Progress progress_;
};
