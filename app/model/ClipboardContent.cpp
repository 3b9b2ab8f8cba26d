/*
 * Builds the uniform-type view of a clip's payload and converts that view to and from JSON.
 * derived() fills two collections from different sources: dataTypes from the payload's declared
 * content types, content from the fields that hold bytes, so a type can stand in one and be
 * missing from the other. toJson() writes types by identifier, and fromJson() looks each
 * identifier up again.
 */
#include "app/model/ClipboardContent.hpp"

#include "app/model/ClipboardData.hpp"
#include "app/model/json/JsonObjectReader.hpp"

namespace velmora {

namespace {

// Content types without a counterpart here, such as url or color, give none, and derived() then
// leaves them out of dataTypes.
std::optional<UniformType> uniformType(ClipboardContentType type) {
    switch (type) {
    case ClipboardContentType::text: return UniformType::plainText;
    case ClipboardContentType::rtf: return UniformType::rtf;
    case ClipboardContentType::html: return UniformType::html;
    case ClipboardContentType::image: return UniformType::image;
    case ClipboardContentType::file: return UniformType::fileURL;
    default: return std::nullopt;
    }
}

} // namespace

ClipboardContent ClipboardContent::derived(const ClipboardData& data, Date now) {
    std::vector<UniformType> dataTypes;
    for (ClipboardContentType type : data.contentTypes.members()) {
        if (auto uniform = uniformType(type)) {
            dataTypes.push_back(*uniform);
        }
    }
    std::map<UniformType, Bytes> content;
    if (data.text) {
        content.emplace(UniformType::plainText, Bytes(data.text->begin(), data.text->end()));
    }
    if (data.rtf) {
        content.emplace(UniformType::rtf, *data.rtf);
    }
    if (data.html) {
        content.emplace(UniformType::html, *data.html);
    }
    if (data.image) {
        content.emplace(UniformType::image, *data.image);
    }
    // Text of 6 bytes plus HTML of 100 bytes gives 106. File URLs are not copied into content, so
    // a payload that holds nothing but those gives 0, though dataTypes may name fileURL.
    std::int64_t size = 0;
    for (const auto& [type, bytes] : content) {
        size += static_cast<std::int64_t>(bytes.size());
    }
    // This id is drawn apart from the one the content gets below, so the two identify different
    // things and do not match; the same now goes to both.
    ClipboardMetadata metadata(Uuid::random().uuidString(), std::string(rawValue(data.primaryContentType())), now,
                               size, "", 0, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                               std::nullopt, std::nullopt);
    return ClipboardContent{Uuid::random(), now, std::move(dataTypes), std::move(content), std::move(metadata),
                            SensitivityLevel::publicLevel};
}

Json ClipboardContent::toJson() const {
    Json json = Json::object();
    json["id"] = id.uuidString();
    json["timestamp"] = JsonCoding::date(timestamp);
    Json types = Json::array();
    for (const UniformType& type : dataTypes) {
        types.push_back(type.identifier());
    }
    json["dataTypes"] = std::move(types);
    Json contentJson = Json::object();
    for (const auto& [type, bytes] : content) {
        contentJson[type.identifier()] = JsonCoding::bytes(bytes);
    }
    json["content"] = std::move(contentJson);
    json["metadata"] = metadata.toJson();
    json["sensitivityLevel"] = rawValue(sensitivityLevel);
    return json;
}

ClipboardContent ClipboardContent::fromJson(const Json& value, const std::string& path) {
    JsonObjectReader reader(value, path);
    std::string idText = reader.requiredString("id");
    auto id = Uuid::parse(idText);
    if (!id) {
        throw DecodingError(DecodingError::Kind::dataCorrupted, reader.pathOf("id"), "Invalid UUID string");
    }
    Date timestamp = reader.requiredDate("timestamp");

    std::vector<UniformType> dataTypes;
    for (const std::string& identifier :
         JsonCoding::readStringArray(reader.required("dataTypes"), reader.pathOf("dataTypes"))) {
        if (auto type = UniformType::fromIdentifier(identifier)) {
            dataTypes.push_back(*type);
        }
    }

    const Json& contentValue = reader.required("content");
    JsonObjectReader contentReader(contentValue, reader.pathOf("content"));
    std::map<UniformType, Bytes> content;
    for (const auto& [identifier, bytesValue] : contentValue.items()) {
        // The bytes are decoded before the identifier is looked up, so a malformed value fails the
        // whole read even under an identifier that would have been dropped.
        Bytes bytes = JsonCoding::readBytes(bytesValue, contentReader.pathOf(identifier));
        if (auto type = UniformType::fromIdentifier(identifier)) {
            content.insert_or_assign(*type, std::move(bytes));
        }
    }

    ClipboardMetadata metadata = ClipboardMetadata::fromJson(reader.required("metadata"), reader.pathOf("metadata"));
    std::int64_t levelRaw = reader.requiredInt64("sensitivityLevel");
    auto level = sensitivityLevelFromRawValue(levelRaw);
    // An unknown level fails the read, where an unknown type is merely dropped: going on without
    // it would leave the member's default, publicLevel, in place of whatever was stored.
    if (!level) {
        throw DecodingError(DecodingError::Kind::dataCorrupted, reader.pathOf("sensitivityLevel"),
                            "Unknown raw value");
    }
    return ClipboardContent{*id, timestamp, std::move(dataTypes), std::move(content), std::move(metadata), *level};
}

} // namespace velmora
