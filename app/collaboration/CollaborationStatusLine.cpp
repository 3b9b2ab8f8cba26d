/*
 * Chooses the wording and symbol of the status line from the two flags, then adds the time of the
 * last sync when there is one.
 */
#include "app/collaboration/CollaborationStatusLine.hpp"

#include "platform/foundation/DateFormatter.hpp"

namespace velmora {

CollaborationStatusLine CollaborationStatusLine::make(bool isSyncing, bool isCollaborationEnabled,
                                                      const std::optional<Date>& lastSyncDate,
                                                      const DateFormatter& timeFormatter) {
    CollaborationStatusLine line;
    // A running sync wins over the enabled flag, so it shows even with collaboration off; the
    // symbol then stays unset.
    if (isSyncing) {
        line.showsProgress = true;
        line.text = "Syncing...";
    } else if (isCollaborationEnabled) {
        line.symbol = "checkmark.circle.fill";
        line.symbolTint = PinboardTint::green;
        line.text = "Connected";
    } else {
        line.symbol = "exclamationmark.triangle.fill";
        line.symbolTint = PinboardTint::orange;
        line.text = "Offline";
    }
    if (lastSyncDate) line.lastSyncText = "Last sync: " + timeFormatter.format(*lastSyncDate);
    return line;
}

} // namespace velmora
