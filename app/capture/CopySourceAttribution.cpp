/*
 * Keeps the list of applications left since the last pasteboard change; both methods prune it
 * through departedCandidates, so change counts are expected to grow from call to call.
 */
#include "app/capture/CopySourceAttribution.hpp"

#include <algorithm>

namespace velmora {

void CopySourceAttribution::recordDeparture(std::optional<std::string> name, std::optional<std::string> bundleID,
                                            std::int64_t changeCount) {
    if (!name && !bundleID) return;
    // Pruning comes first, so an application's outdated entry cannot block its new departure.
    departedCandidates(changeCount);
    const bool listed = std::any_of(departed.begin(), departed.end(), [&](const DepartedApp& app) {
        return app.name == name && app.bundleID == bundleID;
    });
    if (!listed) departed.push_back({std::move(name), std::move(bundleID), changeCount});
}

std::vector<CopySourceAttribution::DepartedApp> CopySourceAttribution::departedCandidates(std::int64_t changeCount) {
    // With changeCount 7, a departure stamped 6 goes and one stamped 7 stays.
    std::erase_if(departed, [changeCount](const DepartedApp& app) { return app.changeCountAtDeparture < changeCount; });
    return departed;
}

} // namespace velmora
