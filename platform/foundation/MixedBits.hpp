#pragma once

#include <cstdint>

namespace velmora {

// The bits of `x` mixed so that each output bit depends on every input bit (the finalizer of
// SplitMix64): neighbouring inputs come out far apart. Hashes kept on disk are made with it, so
// it stays as it is.
constexpr std::uint64_t mixedBits(std::uint64_t x) {
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9ULL;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBULL;
    x ^= x >> 31;
    return x;
}

} // namespace velmora
