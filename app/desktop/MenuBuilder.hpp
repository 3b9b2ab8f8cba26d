#pragma once

#include "platform/foundation/Dates.hpp"

#include <optional>
#include <string>

namespace velmora {

// Texts of the tray menu.
struct MenuBuilder {
    // "New copies aren't being saved", followed by " — back on in N min" when
    // saving resumes by itself after `now` (minutes rounded up, at least 1).
    static std::string pausedStatusTitle(std::optional<Date> resumeDate, Date now);
};

} // namespace velmora
