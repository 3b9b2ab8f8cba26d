/*
 * Carries a share token to and from JSON, field by field, with ids and permissions coded by the
 * helpers shared with other collaboration records. The state is stored, not worked out: expiry is
 * not compared with a clock, nor usageCount with maxUses. A record with usageCount 5 and maxUses 5
 * therefore keeps whatever isActive it was saved with.
 */
#include "app/collaboration/ShareToken.hpp"

#include "app/collaboration/CollaborationCoding.hpp"

namespace velmora {

Json ShareToken::toJson() const {
    Json object = Json::object();
    object["id"] = CollaborationCoding::uuid(id);
    object["pinboardId"] = CollaborationCoding::uuid(pinboardId);
    object["token"] = token;
    object["permissions"] = CollaborationCoding::permissionSet(permissions);
    object["createdBy"] = CollaborationCoding::uuid(createdBy);
    object["createdAt"] = JsonCoding::date(createdAt);
    // Omitted when absent, which fromJson reads back as no expiry; maxUses works the same way.
    if (expiresAt) {
        object["expiresAt"] = JsonCoding::date(*expiresAt);
    }
    if (maxUses) {
        object["maxUses"] = *maxUses;
    }
    object["usageCount"] = usageCount;
    object["isActive"] = isActive;
    return object;
}

ShareToken ShareToken::fromJson(const Json& value, const std::string& path) {
    const JsonObjectReader reader(value, path);
    ShareToken token;
    token.id = CollaborationCoding::requiredUuid(reader, "id");
    token.pinboardId = CollaborationCoding::requiredUuid(reader, "pinboardId");
    token.token = reader.requiredString("token");
    token.permissions =
        CollaborationCoding::readPermissionSet(reader.required("permissions"), reader.pathOf("permissions"));
    token.createdBy = CollaborationCoding::requiredUuid(reader, "createdBy");
    token.createdAt = reader.requiredDate("createdAt");
    token.expiresAt = reader.optionalDate("expiresAt");
    token.maxUses = reader.optionalInt64("maxUses");
    // Required although the struct defaults it to 0, so a record without a count is refused
    // instead of starting again from zero.
    token.usageCount = reader.requiredInt64("usageCount");
    token.isActive = reader.requiredBool("isActive");
    return token;
}

} // namespace velmora
