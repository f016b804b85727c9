#pragma once

#include <cstdio>
#include <cstdlib>

// Stops the fuzzer when an invariant does not hold, so that libFuzzer keeps
// the input that broke it as a crash artifact.
inline void require(bool holds, const char* invariant) {
    if (holds) return;
    std::fprintf(stderr, "invariant broken: %s\n", invariant);
    std::abort();
}
