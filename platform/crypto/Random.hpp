#pragma once

#include "platform/foundation/Bytes.hpp"

#include <cstddef>
#include <cstdint>
#include <span>

namespace velmora {

// The system's cryptographically secure random source. It never fails
// quietly: when it cannot deliver, the failure is logged and the process
// aborts, because made-up random bytes would silently weaken every key and
// nonce drawn from them.
class Random {
public:
    static Bytes bytes(std::size_t count);
    static void fill(std::span<std::uint8_t> buffer);
};

} // namespace velmora
