#pragma once

#include <cstdint>
#include <memory>

namespace velmora {

// Marks one total clear or total erasure of the history as under way for as
// long as it lives. Built at the erasure's start, it raises the in-flight
// count; however the erasure ends (it returns, throws, or its coroutine frame
// is destroyed while it waits) the count goes back down and the erasure
// generation moves on, so captures and store writes are never left waiting
// for an erasure that is over. Once the owner is gone (`alive` expired) it
// touches nothing.
class ErasureInFlight {
public:
    ErasureInFlight(int& inFlight, std::uint64_t& generation, std::weak_ptr<bool> alive);
    ~ErasureInFlight();
    ErasureInFlight(const ErasureInFlight&) = delete;
    ErasureInFlight& operator=(const ErasureInFlight&) = delete;

private:
    int& inFlight_;
    std::uint64_t& generation_;
    std::weak_ptr<bool> alive_;
};

} // namespace velmora
