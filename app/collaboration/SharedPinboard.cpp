/*
 * Converts a whole shared pinboard to and from JSON, handing members, invitations, activities,
 * settings and statistics to their own types. Reading goes through one JsonObjectReader, and each
 * nested value receives its path so that an error can be located. The result is returned only
 * after the last field has been read, so a failure yields no half-filled pinboard.
 */
#include "app/collaboration/SharedPinboard.hpp"

#include "app/collaboration/CollaborationCoding.hpp"

namespace velmora {

namespace {

// Reads a required list of records. The key must be present even when the list is empty: a
// pinboard without members needs an empty list, not a missing key.
template <typename Record>
std::vector<Record> pinboardRecordList(const JsonObjectReader& reader, std::string_view key) {
    return CollaborationCoding::readRecordArray<Record>(reader.required(key), reader.pathOf(key));
}

} // namespace

Json SharedPinboard::toJson() const {
    Json object = Json::object();
    object["id"] = CollaborationCoding::uuid(id);
    object["name"] = name;
    // Only absence drops the key: a description that is present but empty is still written, so it
    // survives a round trip and equality holds.
    if (description) {
        object["description"] = *description;
    }
    object["icon"] = icon;
    // The qualification is needed: inside this member function a plain toJson would find the
    // member, which takes no arguments, and hide the free function for colours.
    object["color"] = velmora::toJson(color);
    object["itemIds"] = CollaborationCoding::textSet(itemIds);
    object["createdAt"] = JsonCoding::date(createdAt);
    object["modifiedAt"] = JsonCoding::date(modifiedAt);
    object["createdBy"] = createdBy.toJson();
    object["sortOrder"] = sortOrder;
    object["isShared"] = isShared;
    object["shareSettings"] = shareSettings.toJson();
    object["members"] = CollaborationCoding::recordArray(members);
    object["invitations"] = CollaborationCoding::recordArray(invitations);
    // rawValue() gives a view, so a string is made from it for the JSON value to hold.
    object["accessLevel"] = std::string(rawValue(accessLevel));
    object["encryptionKeyId"] = encryptionKeyId;
    object["syncVersion"] = syncVersion;
    if (lastSyncedAt) {
        object["lastSyncedAt"] = JsonCoding::date(*lastSyncedAt);
    }
    object["conflictResolutionPolicy"] = std::string(rawValue(conflictResolutionPolicy));
    object["activityFeed"] = CollaborationCoding::recordArray(activityFeed);
    object["statistics"] = statistics.toJson();
    return object;
}

// Defaults such as syncVersion 1 or the viewer access level serve pinboards made in code; here
// those keys are required, and a missing one fails the read instead of falling back.
SharedPinboard SharedPinboard::fromJson(const Json& value, const std::string& path) {
    const JsonObjectReader reader(value, path);
    SharedPinboard pinboard;
    pinboard.id = CollaborationCoding::requiredUuid(reader, "id");
    pinboard.name = reader.requiredString("name");
    pinboard.description = reader.optionalString("description");
    pinboard.icon = reader.requiredString("icon");
    pinboard.color = readFolderColor(reader.required("color"), reader.pathOf("color"));
    // Held as a set, so each clip id counts once and the order in the JSON carries no meaning.
    pinboard.itemIds = CollaborationCoding::readTextSet(reader.required("itemIds"), reader.pathOf("itemIds"));
    pinboard.createdAt = reader.requiredDate("createdAt");
    pinboard.modifiedAt = reader.requiredDate("modifiedAt");
    pinboard.createdBy = User::fromJson(reader.required("createdBy"), reader.pathOf("createdBy"));
    pinboard.sortOrder = reader.requiredInt64("sortOrder");
    pinboard.isShared = reader.requiredBool("isShared");
    pinboard.shareSettings = ShareSettings::fromJson(reader.required("shareSettings"), reader.pathOf("shareSettings"));
    pinboard.members = pinboardRecordList<PinboardMember>(reader, "members");
    pinboard.invitations = pinboardRecordList<PinboardInvitation>(reader, "invitations");
    // Stored as text, so renaming an access level's raw value would make pinboards saved earlier
    // unreadable; the conflict policy below has the same constraint.
    pinboard.accessLevel = reader.requiredRawValue<AccessLevel>("accessLevel");
    pinboard.encryptionKeyId = reader.requiredString("encryptionKeyId");
    pinboard.syncVersion = reader.requiredInt64("syncVersion");
    // Absent stays absent, which keeps a pinboard with no recorded sync distinct from one with a
    // date.
    pinboard.lastSyncedAt = reader.optionalDate("lastSyncedAt");
    pinboard.conflictResolutionPolicy = reader.requiredRawValue<ConflictResolution>("conflictResolutionPolicy");
    pinboard.activityFeed = pinboardRecordList<CollaborationActivity>(reader, "activityFeed");
    pinboard.statistics = PinboardStatistics::fromJson(reader.required("statistics"), reader.pathOf("statistics"));
    return pinboard;
}

} // namespace velmora
