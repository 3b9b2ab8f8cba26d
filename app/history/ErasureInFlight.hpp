#pragma once

#include <cstdint>
#include <memory>

namespace velmora {

// How many total clears or total erasures of the history are under way, and how
// many have begun or ended (the erasure generation). The removal raises and
// lowers it, through ErasureInFlight; the store's writer, its recovery, the
// launch and the import read it to hold their writes back meanwhile.
struct ErasureCounts {
    int inFlight = 0;
    std::uint64_t generation = 0;
};

// Marks one total clear or total erasure of the history as under way for as
// long as it lives. Built at the erasure's start, it raises the in-flight
// count; however the erasure ends (it returns, throws, or its coroutine frame
// is destroyed while it waits) the count goes back down and the erasure
// generation moves on, so captures and store writes are never left waiting
// for an erasure that is over. Once the owner is gone (`alive` expired) it
// touches nothing.
class ErasureInFlight {
public:
    ErasureInFlight(ErasureCounts& counts, std::weak_ptr<bool> alive);
    ~ErasureInFlight();
    ErasureInFlight(const ErasureInFlight&) = delete;
    ErasureInFlight& operator=(const ErasureInFlight&) = delete;

private:
    ErasureCounts& counts_;
    std::weak_ptr<bool> alive_;
};

} // namespace velmora
