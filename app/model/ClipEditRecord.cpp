/*
 * Labels, compares and converts the record of a clip's rewrites to and from JSON. toJson() and
 * fromJson() share their key names, so a key changed in one has to change in the other.
 */
#include "app/model/ClipEditRecord.hpp"

#include "app/model/json/JsonObjectReader.hpp"
#include "app/model/TextEquality.hpp"

namespace velmora {

std::string_view ClipEditRecord::detailLabel() const {
    // Depends on adoptedAt alone, so the label still names the other computer after seenAt is set,
    // when marksPeerRewrite() has already turned false.
    return adoptedAt ? "Edited on another computer" : "Edited";
}

bool ClipEditRecord::operator==(const ClipEditRecord& other) const {
    return count == other.count && TextEquality::equal(deviceID, other.deviceID) && editedAt == other.editedAt &&
           adoptedAt == other.adoptedAt && seenAt == other.seenAt;
}

Json ClipEditRecord::toJson() const {
    Json json = Json::object();
    json["count"] = count;
    json["deviceID"] = deviceID;
    json["editedAt"] = JsonCoding::date(editedAt);
    if (adoptedAt) {
        json["adoptedAt"] = JsonCoding::date(*adoptedAt);
    }
    if (seenAt) {
        json["seenAt"] = JsonCoding::date(*seenAt);
    }
    return json;
}

ClipEditRecord ClipEditRecord::fromJson(const Json& value, const std::string& path) {
    JsonObjectReader reader(value, path);
    ClipEditRecord record;
    record.count = reader.requiredInt64("count");
    record.deviceID = reader.requiredString("deviceID");
    record.editedAt = reader.requiredDate("editedAt");
    record.adoptedAt = reader.optionalDate("adoptedAt");
    record.seenAt = reader.optionalDate("seenAt");
    return record;
}

} // namespace velmora
