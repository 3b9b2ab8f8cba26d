#include "app/history/ErasureInFlight.hpp"

namespace velmora {

ErasureInFlight::ErasureInFlight(int& inFlight, std::uint64_t& generation, std::weak_ptr<bool> alive)
    : inFlight_(inFlight), generation_(generation), alive_(std::move(alive)) {
    ++inFlight_;
}

ErasureInFlight::~ErasureInFlight() {
    if (!alive_.lock()) return;
    --inFlight_;
    ++generation_;
}

} // namespace velmora
