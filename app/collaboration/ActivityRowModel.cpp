/*
 * Turns an activity into a display row; the time text is fixed against `now`, so it ages until the
 * row is rebuilt.
 */
#include "app/collaboration/ActivityRowModel.hpp"

#include "app/popup/list/ClipboardFormatters.hpp"

namespace velmora {

ActivityRowModel ActivityRowModel::of(const CollaborationActivity& activity, Date now) {
    return ActivityRowModel{activity.id, std::string(icon(activity.action)), std::string(displayName(activity.action)),
                            ClipboardFormatters::namedRelativeTime(activity.timestamp, now)};
}

} // namespace velmora
