/*
 * Converts pinboards, invitations and users to CloudKit records, and pinboards and invitations
 * back. Simple values become plain fields, while share settings, members, invitations and
 * permissions are stored as JSON bytes. Reading has two levels: a required field that is missing
 * or unreadable makes the whole result empty, while an optional or JSON field falls back to a
 * default. The helpers at the top turn coding failures into empty results, so writer and reader
 * need no error path of their own. Field names are spelled out on both sides and must stay equal.
 */
#include "app/collaboration/PinboardCloudRecords.hpp"

#include "app/collaboration/CollaborationCoding.hpp"
#include "app/collaboration/PinboardMember.hpp"
#include "app/model/json/DecodingError.hpp"
#include "app/model/json/JsonCoding.hpp"
#include "platform/foundation/FoundationJSONWriter.hpp"

#include <exception>
#include <span>
#include <string_view>

namespace velmora::PinboardCloudRecords {

namespace {

Bytes cloudUtf8Bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

// The compact JSON text of `value` as bytes; nothing when it cannot be coded.
std::optional<Bytes> cloudJsonBytes(const Json& value) {
    // Any standard exception while coding costs just this one field: the caller leaves it out and
    // still returns the record.
    try {
        return cloudUtf8Bytes(JsonCoding::encode(value));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The JSON under a bytes field; nothing when the key is missing, not bytes or not JSON.
std::optional<Json> cloudJsonField(const CKRecord& record, const std::string& key) {
    const Bytes* bytes = record.valueAs<Bytes>(key);
    if (bytes == nullptr) {
        return std::nullopt;
    }
    try {
        return JsonCoding::parse(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    } catch (const DecodingError&) {
        return std::nullopt;
    }
}

// A DecodingError anywhere in the read empties the whole list; no partly read list is returned.
template <typename Record>
std::vector<Record> cloudRecordListOrEmpty(const Json& value) {
    try {
        return CollaborationCoding::readRecordArray<Record>(value, "");
    } catch (const DecodingError&) {
        return {};
    }
}

// The result points to a value the caller does not own, so the readers copy the text into the
// struct they build. Null means there is no text under the key.
const std::string* cloudText(const CKRecord& record, const std::string& key) {
    return record.valueAs<std::string>(key);
}

// Missing text and text that is not a UUID both give nothing, so callers cannot tell the two
// apart.
std::optional<Uuid> cloudUuidText(const CKRecord& record, const std::string& key) {
    const std::string* value = cloudText(record, key);
    return value ? Uuid::parse(*value) : std::nullopt;
}

// A Boolean is stored as the integer 0 or 1.
std::optional<bool> cloudBoolean(const CKRecord& record, const std::string& key) {
    // Numbers other than 0 and 1 are refused, not taken as true: a stored 2 gives nothing, and
    // sharedPinboard then rejects the record.
    const std::int64_t* value = record.valueAs<std::int64_t>(key);
    if (value == nullptr || (*value != 0 && *value != 1)) {
        return std::nullopt;
    }
    return *value == 1;
}

// A record name that is not a UUID gets a fresh random id, so reading such a record twice gives
// two different ids. Records written here use the id's own text as their name and keep it.
Uuid cloudRecordNameOrRandom(const CKRecord& record) {
    return Uuid::parse(record.recordID().recordName).value_or(Uuid::random());
}

// A pinboard record holds no more of its creator than the id, so the other fields are filled with
// placeholders, `now` standing in the date field. The values are positional and must follow the
// order of User's fields.
User cloudPlaceholderCreator(Uuid id, Date now) {
    return User{id,           placeholderCreatorEmail, placeholderCreatorName, std::nullopt, std::nullopt, {}, now,
                std::nullopt, UserPreferences{},       UserStatus::active};
}

} // namespace

CKRecordZoneID pinboardZoneID() { return CKRecordZoneID{pinboardZoneName}; }

// User records are placed in this zone as well, so changing it moves both kinds.
CKRecordZoneID invitationZoneID() { return CKRecordZoneID{defaultZoneName}; }

// The access level, activity feed and statistics are not written, and of the creator just the id
// goes in. What sharedPinboard returns is therefore not equal to the original in every field.
CKRecord toCloudKitRecord(const SharedPinboard& pinboard) {
    CKRecord record(pinboardRecordType, CKRecordID{pinboard.id.uuidString(), pinboardZoneID()});
    record.set("name", pinboard.name);
    // An empty optional leaves its key out, and the reader takes the missing key as no value.
    if (pinboard.description) {
        record.set("description", *pinboard.description);
    }
    record.set("icon", pinboard.icon);
    record.set("color", std::string(rawValue(pinboard.color)));
    record.set("itemIds", std::vector<std::string>(pinboard.itemIds.begin(), pinboard.itemIds.end()));
    record.set("createdAt", pinboard.createdAt);
    record.set("modifiedAt", pinboard.modifiedAt);
    record.set("createdBy", pinboard.createdBy.id.uuidString());
    record.set("sortOrder", pinboard.sortOrder);
    record.set("isShared", std::int64_t{pinboard.isShared ? 1 : 0});
    record.set("encryptionKeyId", pinboard.encryptionKeyId);
    record.set("syncVersion", pinboard.syncVersion);
    if (pinboard.lastSyncedAt) {
        record.set("lastSyncedAt", *pinboard.lastSyncedAt);
    }
    record.set("conflictResolutionPolicy", std::string(rawValue(pinboard.conflictResolutionPolicy)));
    // When coding fails the key stays absent, and sharedPinboard then falls back to default share
    // settings. Members and invitations below work the same way and come back as empty lists.
    if (auto bytes = cloudJsonBytes(pinboard.shareSettings.toJson())) {
        record.set("shareSettings", std::move(*bytes));
    }
    if (auto bytes = cloudJsonBytes(CollaborationCoding::recordArray(pinboard.members))) {
        record.set("members", std::move(*bytes));
    }
    if (auto bytes = cloudJsonBytes(CollaborationCoding::recordArray(pinboard.invitations))) {
        record.set("invitations", std::move(*bytes));
    }
    return record;
}

std::optional<SharedPinboard> sharedPinboard(const CKRecord& record, const User& defaultUser, Date now) {
    static_cast<void>(defaultUser);
    const std::string* name = cloudText(record, "name");
    // The required fields are checked before anything is built, so a record that fails any of them
    // yields nothing at all.
    if (name == nullptr) return std::nullopt;
    const std::string* icon = cloudText(record, "icon");
    if (icon == nullptr) return std::nullopt;
    const std::string* colorText = cloudText(record, "color");
    // An unknown colour name rejects the record just as a missing one does; there is no default
    // colour.
    const auto color = colorText ? fromRawValue<FolderColor>(*colorText) : std::nullopt;
    if (!color) return std::nullopt;
    const auto* itemIds = record.valueAs<std::vector<std::string>>("itemIds");
    if (itemIds == nullptr) return std::nullopt;
    const Date* createdAt = record.valueAs<Date>("createdAt");
    if (createdAt == nullptr) return std::nullopt;
    const Date* modifiedAt = record.valueAs<Date>("modifiedAt");
    if (modifiedAt == nullptr) return std::nullopt;
    const auto createdBy = cloudUuidText(record, "createdBy");
    if (!createdBy) return std::nullopt;
    const std::int64_t* sortOrder = record.valueAs<std::int64_t>("sortOrder");
    if (sortOrder == nullptr) return std::nullopt;
    const auto isShared = cloudBoolean(record, "isShared");
    if (!isShared) return std::nullopt;
    const std::string* encryptionKeyId = cloudText(record, "encryptionKeyId");
    if (encryptionKeyId == nullptr) return std::nullopt;
    const std::int64_t* syncVersion = record.valueAs<std::int64_t>("syncVersion");
    if (syncVersion == nullptr) return std::nullopt;

    SharedPinboard pinboard;
    pinboard.id = cloudRecordNameOrRandom(record);
    pinboard.name = *name;
    if (const std::string* description = cloudText(record, "description")) {
        pinboard.description = *description;
    }
    pinboard.icon = *icon;
    pinboard.color = *color;
    // Going through a set drops repeated ids and the stored order: "b", "a", "b" becomes "a", "b".
    pinboard.itemIds = std::set<std::string>(itemIds->begin(), itemIds->end());
    pinboard.createdAt = *createdAt;
    pinboard.modifiedAt = *modifiedAt;
    if (const Date* lastSyncedAt = record.valueAs<Date>("lastSyncedAt")) {
        pinboard.lastSyncedAt = *lastSyncedAt;
    }
    pinboard.createdBy = cloudPlaceholderCreator(*createdBy, now);
    pinboard.sortOrder = *sortOrder;
    pinboard.isShared = *isShared;
    pinboard.encryptionKeyId = *encryptionKeyId;
    pinboard.syncVersion = *syncVersion;

    // Defaults are set first so that a missing or unparsable field leaves usable settings. JSON
    // that parses but does not fit the settings ends in the catch with the same defaults.
    pinboard.shareSettings = ShareSettings{};
    if (auto json = cloudJsonField(record, "shareSettings")) {
        try {
            pinboard.shareSettings = ShareSettings::fromJson(*json);
        } catch (const DecodingError&) {
            pinboard.shareSettings = ShareSettings{};
        }
    }
    if (auto json = cloudJsonField(record, "members")) {
        pinboard.members = cloudRecordListOrEmpty<PinboardMember>(*json);
    }
    if (auto json = cloudJsonField(record, "invitations")) {
        pinboard.invitations = cloudRecordListOrEmpty<PinboardInvitation>(*json);
    }
    // Unlike the colour, a missing or unknown policy does not reject the pinboard but becomes
    // lastWriteWins.
    const std::string* policy = cloudText(record, "conflictResolutionPolicy");
    pinboard.conflictResolutionPolicy =
        (policy ? fromRawValue<ConflictResolution>(*policy) : std::nullopt).value_or(ConflictResolution::lastWriteWins);

    // These three have no field in the record. Every pinboard read here starts with viewer access,
    // whatever the user's role among its members, and stays so until a caller sets another level.
    pinboard.accessLevel = AccessLevel::viewer;
    pinboard.activityFeed.clear();
    pinboard.statistics = PinboardStatistics::empty();
    return pinboard;
}

CKRecord toCloudKitRecord(const PinboardInvitation& invitation) {
    CKRecord record(invitationRecordType, CKRecordID{invitation.id.uuidString(), invitationZoneID()});
    record.set("pinboardId", invitation.pinboardId.uuidString());
    record.set("email", invitation.email);
    record.set("role", std::string(rawValue(invitation.role)));
    record.set("invitedBy", invitation.invitedBy.uuidString());
    record.set("invitedAt", invitation.invitedAt);
    record.set("expiresAt", invitation.expiresAt);
    if (invitation.message) {
        record.set("message", *invitation.message);
    }
    record.set("status", std::string(rawValue(invitation.status)));
    record.set("token", invitation.token);
    // If the set cannot be coded the key is left out, and the reader uses the role's default
    // permissions in its place.
    if (auto bytes = cloudJsonBytes(CollaborationCoding::permissionSet(invitation.permissions))) {
        record.set("permissions", std::move(*bytes));
    }
    return record;
}

// Expiry is not judged here: an invitation past its date still reads, with the status as stored.
std::optional<PinboardInvitation> pinboardInvitation(const CKRecord& record) {
    const auto pinboardId = cloudUuidText(record, "pinboardId");
    if (!pinboardId) return std::nullopt;
    const std::string* email = cloudText(record, "email");
    if (email == nullptr) return std::nullopt;
    const std::string* roleText = cloudText(record, "role");
    const auto role = roleText ? fromRawValue<PinboardRole>(*roleText) : std::nullopt;
    if (!role) return std::nullopt;
    const auto invitedBy = cloudUuidText(record, "invitedBy");
    if (!invitedBy) return std::nullopt;
    const Date* invitedAt = record.valueAs<Date>("invitedAt");
    if (invitedAt == nullptr) return std::nullopt;
    const Date* expiresAt = record.valueAs<Date>("expiresAt");
    if (expiresAt == nullptr) return std::nullopt;
    const std::string* statusText = cloudText(record, "status");
    const auto status = statusText ? fromRawValue<InvitationStatus>(*statusText) : std::nullopt;
    if (!status) return std::nullopt;
    const std::string* token = cloudText(record, "token");
    if (token == nullptr) return std::nullopt;

    // The role's defaults apply when no readable set is stored. A stored set replaces them and is
    // not merged, so it can grant fewer permissions than the role usually has.
    std::set<Permission> permissions = defaultPermissions(*role);
    if (auto json = cloudJsonField(record, "permissions")) {
        try {
            permissions = CollaborationCoding::readPermissionSet(*json, "permissions");
        } catch (const DecodingError&) {
            permissions = defaultPermissions(*role);
        }
    }
    std::optional<std::string> message;
    if (const std::string* stored = cloudText(record, "message")) {
        message = *stored;
    }
    // The values are positional. invitedAt and expiresAt have the same type, so swapping them
    // would compile and exchange the two dates.
    return PinboardInvitation{cloudRecordNameOrRandom(record),
                              *pinboardId,
                              *email,
                              *role,
                              std::move(permissions),
                              *invitedBy,
                              *invitedAt,
                              *expiresAt,
                              std::move(message),
                              *status,
                              *token};
}

// lastSeen is taken from syncTime, not from the user value, so each conversion stamps the time its
// caller passes.
CKRecord toCloudKitRecord(const User& user, Date syncTime) {
    CKRecord record(userRecordType, CKRecordID{user.id.uuidString(), invitationZoneID()});
    record.set("email", user.email);
    record.set("name", user.name);
    if (user.publicKey) {
        record.set("publicKey", *user.publicKey);
    }
    record.set("deviceIds", std::vector<std::string>(user.deviceIds.begin(), user.deviceIds.end()));
    record.set("lastSeen", syncTime);
    return record;
}

} // namespace velmora::PinboardCloudRecords
