#pragma once

#include "app/model/ClipEditRecord.hpp"
#include "app/model/ClipboardItemKind.hpp"
#include "app/model/json/Json.hpp"
#include "platform/foundation/Bytes.hpp"
#include "platform/foundation/Dates.hpp"
#include "platform/runtime/Task.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

// A clip's state that can change after capture, as it travels. The last two
// fields exist only where the clip is received: they are never written, and
// a decoded state starts with them unset.
struct SyncItemMutableState {
    bool isPinned = false;
    std::optional<Date> pinnedAt{};
    // A favourite of an older layout; written false, never with a date.
    bool isFavorite = false;
    std::optional<Date> favoritedAt{};
    std::optional<std::string> category{};
    std::optional<ClipboardItemKind> kind{};
    std::optional<ClipEditRecord> edit{};
    // The sealed blob named its own id and version when it was opened.
    bool openedBoundToItsID = false;
    // The payload's capture time, set before the clip is handed to the history.
    std::optional<Date> capturedAt{};

    bool operator==(const SyncItemMutableState&) const = default;

    // The pin date to keep when this received state is merged into a clip
    // that already has `existing`; an older favourite counts as a pin.
    std::optional<Date> effectivePinnedAt(Date migratedAt, std::optional<Date> existing) const;

    Json toJson() const;
    // Throws DecodingError when "isPinned" or "isFavorite" is missing or a value is mistyped.
    static SyncItemMutableState fromJson(const Json& value, const std::string& path = "");
};

// The plaintext one synced clip travels as, sealed into its blob.
struct ClipboardSyncPayload {
    static constexpr std::int64_t currentSchema = 2;

    std::int64_t schema = currentSchema;
    // Always written empty: the content travels in `serializedContent`.
    std::string content{};
    std::vector<std::string> contentTypes{};
    // The clip's capture time. Always written; read as none when it is no date a history holds.
    std::optional<Date> timestamp{};
    std::optional<Bytes> serializedContent{};
    std::optional<SyncItemMutableState> mutableState{};

    bool operator==(const ClipboardSyncPayload&) const = default;

    Json toJson() const;
    std::string encode() const;
    // Throws DecodingError when a required key is missing or a value is mistyped.
    static ClipboardSyncPayload fromJson(const Json& value, const std::string& path = "");
    // As fromJson; a number too large for a double reads as null, so that a timestamp beyond one
    // dates nothing instead of failing the payload.
    static ClipboardSyncPayload decode(std::string_view text);
};

// The largest encoded payload that may be sealed: the account service's largest
// object (250 MiB) over the wire's worst inflation (181 %), in whole bytes.
inline constexpr std::int64_t maxStorageObjectBytes = 262'144'000;
inline constexpr std::int64_t wireInflationPercent = 181;
inline constexpr std::int64_t maxSyncablePayloadBytes = maxStorageObjectBytes * 100 / wireInflationPercent;
static_assert(maxSyncablePayloadBytes == 144'830'939);

// The header of one syncable local clip.
struct SyncItemStamp {
    std::string id{};
    std::int64_t version = 0;
    Date modifiedAt{};
    bool operator==(const SyncItemStamp&) const = default;
};

// One local clip read for sealing.
struct SyncItemRecord {
    std::string id{};
    std::int64_t version = 0;
    Date modifiedAt{};
    ClipboardSyncPayload payload{};
    bool operator==(const SyncItemRecord&) const = default;
};

// One read: the clips read, in request order, and the ids whose stored content could not be opened.
struct SyncItemReads {
    std::vector<SyncItemRecord> records{};
    std::vector<std::string> undecryptableIDs{};
};

// The local side of one pass: the headers now, the bodies on request (any thread; may throw).
struct SyncItemListing {
    std::vector<SyncItemStamp> stamps{};
    std::function<Task<SyncItemReads>(std::vector<std::string> ids)> read{};
};

} // namespace velmora
