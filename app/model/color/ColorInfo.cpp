/*
 * Builds colour records from a parsed colour and carries them to and from JSON, using the same six
 * keys both ways.
 */
#include "app/model/color/ColorInfo.hpp"

#include "app/model/json/JsonObjectReader.hpp"

namespace velmora {

ColorInfo ColorInfo::from(const RGBAColor& color, std::string originalText, Date createdAt) {
    // Values follow the member order of the struct; swapping two of the strings would still
    // compile. The colour itself is not kept, only its texts.
    return ColorInfo{
        Uuid::random(), color.hexString(), color.rgbString(), color.hslString(), std::move(originalText), createdAt,
    };
}

Json ColorInfo::toJson() const {
    Json json = Json::object();
    json["id"] = id.uuidString();
    json["hexString"] = hexString;
    json["rgbString"] = rgbString;
    json["hslString"] = hslString;
    json["originalText"] = originalText;
    json["createdAt"] = JsonCoding::date(createdAt);
    return json;
}

ColorInfo ColorInfo::fromJson(const Json& value, const std::string& path) {
    const JsonObjectReader reader(value, path);
    const std::string idText = reader.requiredString("id");
    const auto parsedId = Uuid::parse(idText);
    // A string that is present but is no UUID is reported as corrupt data at the path of "id",
    // before the other fields are read.
    if (!parsedId) {
        throw DecodingError(DecodingError::Kind::dataCorrupted, reader.pathOf("id"), "Not a UUID");
    }
    return ColorInfo{
        *parsedId,
        reader.requiredString("hexString"),
        reader.requiredString("rgbString"),
        reader.requiredString("hslString"),
        reader.requiredString("originalText"),
        reader.requiredDate("createdAt"),
    };
}

} // namespace velmora
