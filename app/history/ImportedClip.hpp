#pragma once

#include "app/model/envelope/EncryptedData.hpp"
#include "app/model/ClipboardData.hpp"
#include "app/model/ClipboardItemKind.hpp"
#include "platform/foundation/Dates.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace velmora {

// One clip an import hands to the history: its payload, already sealed with
// the history's key, and the state it is filed with.
struct ImportedClip {
    std::string id;
    ClipboardData data;
    EncryptedData sealed;
    // The size of the payload before sealing.
    std::int64_t payloadBytes = 0;
    Date createdAt;
    bool pinned = false;
    // Present only when pinned.
    std::optional<Date> pinnedAt;
    ClipboardItemKind kind = ClipboardItemKind::captured;
    std::optional<std::string> category;
};

} // namespace velmora
