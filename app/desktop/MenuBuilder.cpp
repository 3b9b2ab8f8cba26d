#include "app/desktop/MenuBuilder.hpp"

#include <algorithm>
#include <cmath>

namespace velmora {

std::string MenuBuilder::pausedStatusTitle(std::optional<Date> resumeDate, Date now) {
    std::string title = "New copies aren't being saved";
    if (!resumeDate || !(*resumeDate > now)) return title;
    // Clamped so that a far-off date (a pause "forever") still converts safely.
    const double minutes = std::clamp(std::ceil(resumeDate->timeIntervalSince(now) / 60.0), 1.0, 1e15);
    return title + " — back on in " + std::to_string(static_cast<long long>(minutes)) + " min";
}

} // namespace velmora
