#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

// The applications left since the pasteboard last changed, in departure
// order, each stamped with the change count at its departure. A copy is
// noticed a poll after it happened, so these are the candidates for who made it.
struct CopySourceAttribution {
    struct DepartedApp {
        std::optional<std::string> name;
        std::optional<std::string> bundleID;
        std::int64_t changeCountAtDeparture = 0;
        bool operator==(const DepartedApp&) const = default;
    };

    std::vector<DepartedApp> departed;

    // Drops departures older than `changeCount` and adds this one, unless the
    // same application is already listed; nothing when both fields are absent.
    void recordDeparture(std::optional<std::string> name, std::optional<std::string> bundleID,
                         std::int64_t changeCount);
    // Drops, for good, departures older than `changeCount` and returns the rest.
    std::vector<DepartedApp> departedCandidates(std::int64_t changeCount);
};

} // namespace velmora
