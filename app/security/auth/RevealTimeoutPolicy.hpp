#pragma once

#include "platform/foundation/UserDefaults.hpp"

#include <cstdint>

namespace velmora {

// How long a revealed secret stays revealed ("revealTimeoutSeconds"). 0 means
// until the popup closes.
struct RevealTimeoutPolicy {
    static constexpr const char* key = "revealTimeoutSeconds";
    static constexpr std::int64_t defaultSeconds = 30;
    static constexpr std::int64_t maximumSeconds = 3600;

    // The stored integer clamped to 0 to 3600; 30 when unset or not an integer.
    static std::int64_t currentSeconds(const UserDefaults& defaults);
};

} // namespace velmora
