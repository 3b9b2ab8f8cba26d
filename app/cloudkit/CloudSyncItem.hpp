#pragma once

#include "app/cloudkit/CloudKitRecord.hpp"
#include "app/model/envelope/EncryptionMetadata.hpp"
#include "app/model/json/Json.hpp"
#include "platform/foundation/Bytes.hpp"
#include "platform/foundation/Dates.hpp"
#include "platform/foundation/Uuid.hpp"

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

struct EncryptedData;
class SymmetricKey;

// One clip as the earlier item sync carries it: the sealed content with its
// envelope header and the clip's descriptive fields.
struct CloudSyncItem {
    std::string id{};
    Bytes encryptedContent{};
    EncryptionMetadata encryptionMetadata{};
    Date timestamp{};
    Date modifiedAt{};
    std::string deviceID{};
    std::string contentHash{};
    std::string contentType{};
    std::int64_t size{};
    bool isPinned{};
    std::optional<Date> pinnedAt{};
    std::optional<Bytes> encryptedPreviewData{};
    std::vector<std::string> tags{};
    std::optional<std::string> category{};
    std::int64_t syncVersion{};
    bool isExcludedFromSync{};

    // Opens a sealed envelope under the sync key; throws when it does not open.
    using Opener = std::function<Bytes(const EncryptedData& envelope, const SymmetricKey& key)>;

    // The item of a fetched "ClipboardItem" record: its "timestamp" date, and
    // the payload file of its "encryptedPayload" asset (an envelope, as JSON,
    // sealing the item's CloudSyncPayload under the sync key). Nothing when
    // any step fails; nothing is logged.
    static std::optional<CloudSyncItem> fromRecord(const CKRecord& record, const Opener& open,
                                                   const SymmetricKey& syncKey);
};

// The JSON document sealed inside an item's asset: every field of
// CloudSyncItem except `id` and `timestamp`. "pinnedAt",
// "encryptedPreviewData" and "category" are left out when absent; every other
// key is required when read.
struct CloudSyncPayload {
    Bytes encryptedContent{};
    EncryptionMetadata encryptionMetadata{};
    Date modifiedAt{};
    std::string deviceID{};
    std::string contentHash{};
    std::string contentType{};
    std::int64_t size{};
    bool isPinned{};
    std::optional<Date> pinnedAt{};
    std::optional<Bytes> encryptedPreviewData{};
    std::vector<std::string> tags{};
    std::optional<std::string> category{};
    std::int64_t syncVersion{};
    bool isExcludedFromSync{};

    static CloudSyncPayload of(const CloudSyncItem& item);
    CloudSyncItem item(std::string id, Date timestamp) const;

    Json toJson() const;
    // Throws DecodingError on a missing or mistyped required key.
    static CloudSyncPayload fromJson(const Json& value);
};

// The version of an item last applied here, and where it came from.
struct DeviceSyncState {
    std::string itemId{};
    std::string deviceID{};
    std::int64_t version{};
    Date lastSynced{};

    bool operator==(const DeviceSyncState&) const = default;
};

// The item sync's view of the cloud account. A status holding an error equals
// every status (the errors are not compared).
struct CloudKitItemSyncStatus {
    enum class Kind { error, unknown, available, noAccount, restricted, temporarilyUnavailable };
    Kind kind{Kind::unknown};
    std::exception_ptr error{};

    static CloudKitItemSyncStatus failed(std::exception_ptr error) { return {Kind::error, std::move(error)}; }
    static CloudKitItemSyncStatus of(Kind kind) { return {kind, nullptr}; }

    friend bool operator==(const CloudKitItemSyncStatus& lhs, const CloudKitItemSyncStatus& rhs) {
        return lhs.kind == Kind::error || rhs.kind == Kind::error || lhs.kind == rhs.kind;
    }
};

// One failed pass.
struct BasicCloudKitSyncError {
    Uuid id{};
    Date date{};
    std::exception_ptr error{};
};

} // namespace velmora
