#pragma once

#include <fstream>
#include <iterator>
#include <string>

#include "engine/BlockTranslation.h"
#include "frontends/dialogue/ProgressIndicator.h"
#include "support/RunHarness.h"

// The whole interactive program as the entry point connects it, on the
// disk given: what the operator gets for the input and the answers.
template <class Disk>
struct BasicWholeProgram : BasicRunHarness<Disk> {
    BasicWholeProgram() {
        this->run.connect(progress);
        this->run.connect(translation);
    }
    ProgressIndicator progress{this->console, this->files};
    BlockTranslation translation{this->run.output()};
};

using WholeProgram = BasicWholeProgram<MemoryFileSystem>;

// The bytes of a fixture program in tests/fixtures/programs.
inline std::string programFixture(const std::string& name) {
    std::ifstream file(std::string(CC300_FIXTURES) + "/programs/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}
