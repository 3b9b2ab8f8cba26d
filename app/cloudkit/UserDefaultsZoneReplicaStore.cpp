/*
 * Keeps each zone's sync replica as one JSON document in the user defaults and rebuilds a
 * CloudKitZoneReplica from it. Reading is all or nothing: absent data, a malformed document,
 * another schema version or an unreadable token gives the empty replica, so a change token is
 * never returned without the index stored beside it. Writing assembles and encodes the complete
 * document before it touches the defaults. All three operations hold the same lock from start to
 * end, so within one store a read can't interleave with a save or a discard.
 */
#include "app/cloudkit/UserDefaultsZoneReplicaStore.hpp"

#include "app/model/json/JsonCoding.hpp"
#include "platform/foundation/Base64.hpp"
#include "platform/foundation/UserDefaults.hpp"

namespace velmora {

// The defaults are held by reference and must outlive the store. Prefix and zone name are joined
// without a separator, so the prefix has to end with its own, as the dot in defaultKeyPrefix does.
UserDefaultsZoneReplicaStore::UserDefaultsZoneReplicaStore(UserDefaults& userDefaults, std::string keyPrefix)
    : userDefaults_(userDefaults), keyPrefix_(std::move(keyPrefix)) {}

CloudKitZoneReplica UserDefaultsZoneReplicaStore::replica(const std::string& zoneName) {
    MutexLock guard(lock_);
    auto data = userDefaults_.dataForKey(keyPrefix_ + zoneName);
    if (!data) return CloudKitZoneReplica::empty();
    try {
        const Json document =
            JsonCoding::parse(std::string_view(reinterpret_cast<const char*>(data->data()), data->size()));
        if (!document.is_object()) return CloudKitZoneReplica::empty();
        // Returns a reference into `document`, so `entries` below is valid only while that object
        // lives. A missing member throws, and the catch at the end turns that into the empty
        // replica.
        auto member = [&](const char* key) -> const Json& {
            if (!document.contains(key)) throw DecodingError(DecodingError::Kind::keyNotFound, key, "missing");
            return document.at(key);
        };
        const std::int64_t version = JsonCoding::readInt64(member("schemaVersion"), "schemaVersion");
        const Json& entries = JsonCoding::readArray(member("entries"), "entries");
        const std::vector<std::string> pending =
            JsonCoding::readStringArray(member("pendingRefetch"), "pendingRefetch");
        const std::int64_t passes = JsonCoding::readInt64(member("passesSinceReconcile"), "passesSinceReconcile");
        std::optional<Date> reconciled;
        if (document.contains("lastReconciledAt")) {
            reconciled = JsonCoding::readDate(document.at("lastReconciledAt"), "lastReconciledAt");
        }
        std::optional<Bytes> tokenData;
        if (document.contains("tokenData")) tokenData = JsonCoding::readBytes(document.at("tokenData"), "tokenData");
        std::map<std::string, SyncBlobMetadata> index;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const Json& entry = entries.at(i);
            const std::string path = JsonCoding::elementPath("entries", i);
            // One incomplete entry discards the replica as a whole; skipping it would give an
            // index that lacks a record while the token still counts that record as seen.
            if (!entry.is_object() || !entry.contains("id") || !entry.contains("modifiedAt") ||
                !entry.contains("version") || !entry.contains("deviceID")) {
                return CloudKitZoneReplica::empty();
            }
            SyncBlobMetadata meta;
            meta.id = JsonCoding::readString(entry.at("id"), path);
            meta.modifiedAt = JsonCoding::readDate(entry.at("modifiedAt"), path);
            meta.version = JsonCoding::readInt64(entry.at("version"), path);
            meta.deviceID = JsonCoding::readString(entry.at("deviceID"), path);
            index.try_emplace(meta.id, meta); // the first entry of an id wins
        }
        // Compared after the members have been decoded, which changes nothing for the caller: a
        // document of version 2 gives the empty replica whether it decodes or not.
        if (version != schemaVersion) return CloudKitZoneReplica::empty();
        CloudKitZoneReplica result;
        // A document without a token is valid and keeps its index; a token that is present but
        // can't be unarchived drops the index too.
        if (tokenData) {
            auto token = CKServerChangeToken::unarchive(*tokenData);
            if (!token) return CloudKitZoneReplica::empty();
            result.token = std::move(*token);
        }
        result.index = std::move(index);
        result.pendingRefetch = std::set<std::string>(pending.begin(), pending.end());
        result.lastReconciledAt = reconciled;
        result.passesSinceReconcile = passes;
        return result;
    } catch (const std::exception&) {
        return CloudKitZoneReplica::empty();
    }
}

void UserDefaultsZoneReplicaStore::save(const CloudKitZoneReplica& replica, const std::string& zoneName) {
    MutexLock guard(lock_);
    try {
        Json document = Json::object();
        document["schemaVersion"] = schemaVersion;
        if (replica.token) document["tokenData"] = JsonCoding::bytes(replica.token->archive());
        Json entries = Json::array();
        for (const auto& [id, meta] : replica.index) {
            Json entry = Json::object();
            // The map key itself isn't written. Reading rebuilds it from meta.id, so the two must
            // agree: a record filed under "a" with meta.id "b" would come back under "b".
            entry["id"] = meta.id;
            entry["modifiedAt"] = JsonCoding::date(meta.modifiedAt);
            entry["version"] = meta.version;
            entry["deviceID"] = meta.deviceID;
            entries.push_back(std::move(entry));
        }
        document["entries"] = std::move(entries);
        Json pending = Json::array();
        for (const auto& name : replica.pendingRefetch) pending.push_back(name); // a std::set is ascending
        document["pendingRefetch"] = std::move(pending);
        // An unknown date is left out and not written as null, because the reader takes the
        // presence of the member as the sign that there is a date to decode.
        if (replica.lastReconciledAt) document["lastReconciledAt"] = JsonCoding::date(*replica.lastReconciledAt);
        document["passesSinceReconcile"] = replica.passesSinceReconcile;
        const std::string text = JsonCoding::encode(document);
        userDefaults_.set(keyPrefix_ + zoneName, Bytes(text.begin(), text.end()));
    } catch (const std::exception&) {
        // The previous document stays; the next pass repeats this one's work.
    }
}

void UserDefaultsZoneReplicaStore::discardReplica(const std::string& zoneName) {
    MutexLock guard(lock_);
    userDefaults_.removeObject(keyPrefix_ + zoneName);
}

} // namespace velmora
