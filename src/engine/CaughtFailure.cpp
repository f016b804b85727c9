/*
 * Turns three kinds of exception into a returned value; any other passes on to the caller.
 */
#include "engine/CaughtFailure.h"

#include <new>

#include "core/RunError.h"

std::optional<ConversionFailure> CaughtFailure::of(const std::function<void()>& work, const RunState& state) {
    try {
        work();
    } catch (const ConversionFailed& failed) {
        return failed.failure();
    } catch (const RunError& error) {
        // Read after the throw, so the state shows where the work stopped.
        return ConversionFailure::ofReading(error.number(), state.blockLine, state.blockColumn, state.currentBlock);
    } catch (const std::bad_alloc&) {
        return ConversionFailure::outOfMemory();
    }
    return std::nullopt;
}
