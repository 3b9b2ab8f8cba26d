#pragma once

#include "app/collaboration/CollaborationActivity.hpp"
#include "platform/foundation/Dates.hpp"
#include "platform/foundation/Uuid.hpp"

#include <string>

namespace velmora {

// One row of a pinboard's activity sidebar: the action's symbol and name and how long ago it
// happened. Who acted, the details and the clips it touched are not shown.
struct ActivityRowModel {
    Uuid id;
    std::string symbol;
    std::string text;
    // The named relative phrase of the entry's time against `now`.
    std::string timeText;

    static ActivityRowModel of(const CollaborationActivity& activity, Date now);

    bool operator==(const ActivityRowModel&) const = default;
};

} // namespace velmora
