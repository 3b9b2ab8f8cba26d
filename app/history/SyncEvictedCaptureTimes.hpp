#pragma once

#include "platform/foundation/Dates.hpp"

#include <cstdint>
#include <optional>

namespace velmora {

// What the history remembers, for the current launch only, of a synced clip it
// declined on arrival or refused as unverified. Never persisted.
struct SyncEvictedCaptureTimes {
    struct Entry {
        Date capturedAt{};
        std::int64_t version = 0;
        std::optional<Date> originalCapturedAt{};
        bool operator==(const Entry&) const = default;
    };
};

} // namespace velmora
