/*
 * Writes a tagged token as a JSON object and reads it back, requiring all four keys.
 */
#include "app/search/NamedEntity.hpp"

#include "app/model/json/JsonObjectReader.hpp"

namespace velmora {

Json NamedEntity::toJson() const {
    Json json = Json::object();
    json["text"] = text;
    json["typeRawValue"] = typeRawValue;
    json["location"] = location;
    json["length"] = length;
    return json;
}

NamedEntity NamedEntity::fromJson(const Json& value, const std::string& path) {
    JsonObjectReader reader(value, path);
    // Values fill the members by position, so this order must follow their declaration.
    return {reader.requiredString("text"), reader.requiredString("typeRawValue"), reader.requiredInt64("location"),
            reader.requiredInt64("length")};
}

} // namespace velmora
