#pragma once

#include "app/collaboration/PinboardTint.hpp"
#include "platform/foundation/Dates.hpp"

#include <optional>
#include <string>

namespace velmora {

class DateFormatter;

// The status line under the browser's list.
struct CollaborationStatusLine {
    // A spinning indicator in place of the symbol while a sync runs.
    bool showsProgress = false;
    std::optional<std::string> symbol;
    PinboardTint symbolTint = PinboardTint::secondary;
    // "Syncing...", "Connected" or "Offline".
    std::string text;
    // "Last sync: " and the time of the last sync, when there was one.
    std::optional<std::string> lastSyncText;

    bool operator==(const CollaborationStatusLine&) const = default;

    // `timeFormatter` writes the time alone (short time style, no date).
    static CollaborationStatusLine make(bool isSyncing, bool isCollaborationEnabled,
                                        const std::optional<Date>& lastSyncDate, const DateFormatter& timeFormatter);
};

} // namespace velmora
