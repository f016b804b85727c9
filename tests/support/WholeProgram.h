#pragma once

#include <fstream>
#include <iterator>
#include <string>

#include "run/ChannelLineWriter.h"
#include "run/ProgressIndicator.h"
#include "support/RunHarness.h"
#include "translation/BlockDispatcher.h"
#include "translation/BlockRewriter.h"
#include "translation/HeaderTranslator.h"

// The whole interactive program as the entry point connects it, on an
// in-memory disk: what the operator gets for the input and the answers.
struct WholeProgram : RunHarness {
    WholeProgram() {
        run.connect(progress);
        run.connect(dispatcher);
    }
    ProgressIndicator progress{console, files};
    ChannelLineWriter output{files, ConversionRun::outputChannel};
    HeaderTranslator headerTranslator{output};
    BlockRewriter rewriter{output};
    BlockDispatcher dispatcher{headerTranslator, rewriter, output};
};

// The bytes of a fixture program in tests/fixtures/programs.
inline std::string programFixture(const std::string& name) {
    std::ifstream file(std::string(CC300_FIXTURES) + "/programs/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}
