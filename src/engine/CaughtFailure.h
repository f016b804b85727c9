#pragma once

#include <functional>
#include <optional>

#include "core/ConversionFailure.h"
#include "engine/RunState.h"

// The one mapping from what converting raised to why the conversion
// stopped, for the calling thread and for every chunk converted apart.
namespace CaughtFailure {

// Runs the work and returns its failure, or nothing when it ran through:
// a ConversionFailed as it came, what the line reader raised (a block
// longer than 255 bytes, not counted yet) as a failure of reading at the
// state's line, and a failed allocation as out of memory.
std::optional<ConversionFailure> of(const std::function<void()>& work, const RunState& state);

}  // namespace CaughtFailure
