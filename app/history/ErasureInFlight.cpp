/*
 * Raises inFlight at construction; destruction lowers it and advances generation, provided alive
 * can still be locked.
 */
#include "app/history/ErasureInFlight.hpp"

namespace velmora {

ErasureInFlight::ErasureInFlight(ErasureCounts& counts, std::weak_ptr<bool> alive)
    : counts_(counts), alive_(std::move(alive)) {
    ++counts_.inFlight;
}

ErasureInFlight::~ErasureInFlight() {
    if (!alive_.lock()) return;
    --counts_.inFlight;
    ++counts_.generation;
}

} // namespace velmora
