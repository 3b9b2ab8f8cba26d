#pragma once

#include "app/model/ClipboardSyncPayload.hpp"
#include "platform/foundation/Dates.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

class ClipboardHistoryMetadata;

// One locally stored clip as sync sees it, built from the clip's header row
// without opening its payload.
struct StoredClipboardRef {
    std::string id{};
    // The clip's sync revision; 1 when the row has none.
    std::int64_t version = 1;
    // The content's modification time; the capture time when the row has none.
    Date modifiedAt{};
    // Raw names of the clip's content types, in the row's order.
    std::vector<std::string> contentTypes{};
    // Always present when built from a header row.
    std::optional<SyncItemMutableState> mutableState{};
    // The clip's stored size from its header row.
    std::int64_t sizeBytes = 0;
    std::optional<Date> capturedAt{};

    bool operator==(const StoredClipboardRef&) const = default;

    static StoredClipboardRef fromHistoryRow(const ClipboardHistoryMetadata& row);
};

// A clip left out of a pass because its stored size is over the sync limit.
struct SyncOversizedRef {
    std::string id{};
    std::int64_t payloadBytes = 0;

    bool operator==(const SyncOversizedRef&) const = default;
};

} // namespace velmora
