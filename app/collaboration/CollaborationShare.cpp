/*
 * Converts a share link record to and from JSON and gives it equality and a hash. Writing and
 * reading use the same key names, so a key changed on one side must change on the other, and a new
 * field needs a place in all four functions. Address and token are left out when absent, and
 * decoding throws at the first required value that is missing or bad.
 */
#include "app/collaboration/CollaborationShare.hpp"

#include "app/collaboration/CollaborationCoding.hpp"
#include "app/collaboration/RecordHashing.hpp"

namespace velmora {

namespace {

// Equality and the hash both go through this, so two shares whose tokens differ only in other
// fields are equal and hash alike. A missing token gives no id, which matches another missing
// token but no present one.
std::optional<Uuid> shareTokenId(const std::optional<ShareToken>& token) {
    return token ? std::optional(token->id) : std::nullopt;
}

} // namespace

Json CollaborationShare::toJson() const {
    Json object = Json::object();
    object["id"] = CollaborationCoding::uuid(id);
    object["shareID"] = shareID;
    object["pinboardId"] = CollaborationCoding::uuid(pinboardId);
    if (url) {
        object["url"] = *url;
    }
    object["permissions"] = CollaborationCoding::permissionSet(permissions);
    object["createdBy"] = CollaborationCoding::uuid(createdBy);
    object["createdAt"] = JsonCoding::date(createdAt);
    object["expirationDate"] = JsonCoding::date(expirationDate);
    object["usageCount"] = usageCount;
    object["isActive"] = isActive;
    if (shareToken) {
        object["shareToken"] = shareToken->toJson();
    }
    return object;
}

CollaborationShare CollaborationShare::fromJson(const Json& value, const std::string& path) {
    const JsonObjectReader reader(value, path);
    CollaborationShare share;
    share.id = CollaborationCoding::requiredUuid(reader, "id");
    share.shareID = reader.requiredString("shareID");
    share.pinboardId = CollaborationCoding::requiredUuid(reader, "pinboardId");
    share.url = reader.optionalString("url");
    // Empty text is the one address content refused here; other text is kept as it stands,
    // unparsed. A missing address stays unset and passes.
    if (share.url && share.url->empty()) {
        throw DecodingError(DecodingError::Kind::dataCorrupted, reader.pathOf("url"), "Invalid URL string.");
    }
    share.permissions =
        CollaborationCoding::readPermissionSet(reader.required("permissions"), reader.pathOf("permissions"));
    share.createdBy = CollaborationCoding::requiredUuid(reader, "createdBy");
    share.createdAt = reader.requiredDate("createdAt");
    share.expirationDate = reader.requiredDate("expirationDate");
    share.usageCount = reader.requiredInt64("usageCount");
    share.isActive = reader.requiredBool("isActive");
    if (const Json* token = reader.find("shareToken")) {
        share.shareToken = ShareToken::fromJson(*token, reader.pathOf("shareToken"));
    }
    return share;
}

bool CollaborationShare::operator==(const CollaborationShare& other) const {
    return id == other.id && shareID == other.shareID && pinboardId == other.pinboardId && url == other.url &&
           permissions == other.permissions && createdBy == other.createdBy && createdAt == other.createdAt &&
           expirationDate == other.expirationDate && usageCount == other.usageCount && isActive == other.isActive &&
           shareTokenId(shareToken) == shareTokenId(other.shareToken);
}

// Must fold in nothing that equality ignores, or equal shares could land in different buckets of
// an unordered container.
std::size_t CollaborationShare::hashValue() const {
    RecordHasher hasher;
    hasher.combine(id).combine(shareID).combine(pinboardId).combine(url).combine(permissions).combine(createdBy);
    hasher.combine(createdAt)
        .combine(expirationDate)
        .combine(usageCount)
        .combine(isActive)
        .combine(shareTokenId(shareToken));
    return hasher.value();
}

} // namespace velmora
