#pragma once

#include "core/sync/SyncBlob.hpp"

#include <nlohmann/json.hpp>

namespace velmora {

// The JSON form of a SyncBlob. The record fixes no date format: the carrier
// does. The account service and the peer frames write ISO 8601 in UTC with
// whole seconds; the WebDAV files write seconds since 2001-01-01T00:00:00Z.
class SyncBlobJSON {
public:
    enum class DateEncoding { iso8601WholeSeconds, secondsSinceReferenceDate };

    // Always writes "id", "ciphertext", "modifiedAt", "version", "deviceID" and
    // "isDeleted"; "deletionWitness" and "keyWraps" only when present. Bytes are
    // standard base64 with padding. Throws std::invalid_argument for a date the
    // ISO form cannot hold.
    static nlohmann::json encode(const SyncBlob& blob, DateEncoding dates);
    // Requires "id", "ciphertext", "modifiedAt", "version" (a JSON integer) and
    // "deviceID"; "isDeleted" absent or null reads as false, the optional keys
    // absent or null as absent. Anything missing or mistyped fails the whole
    // record with SyncTransportError::malformedResponse.
    static SyncBlob decode(const nlohmann::json& json, DateEncoding dates);
};

} // namespace velmora
