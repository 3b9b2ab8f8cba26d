#pragma once

namespace velmora {

// Pairing with nearby computers is offered only when the environment has
// ENABLE_LOCAL_PAIRING set to exactly "1". Read afresh on every call.
struct LocalPairingCapability {
    static constexpr const char* variable = "ENABLE_LOCAL_PAIRING";
    static bool isEnabled();
};

} // namespace velmora
