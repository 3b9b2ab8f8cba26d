/*
 * Converts a highlight to and from a JSON object; both directions must use the same three keys.
 */
#include "app/search/TextHighlight.hpp"

#include "app/model/json/JsonObjectReader.hpp"

namespace velmora {

Json TextHighlight::toJson() const {
    Json json = Json::object();
    json["location"] = location;
    json["length"] = length;
    json["type"] = rawValue(type);
    return json;
}

TextHighlight TextHighlight::fromJson(const Json& value, const std::string& path) {
    JsonObjectReader reader(value, path);
    // Braced values are evaluated in order, so location is read first.
    return {reader.requiredInt64("location"), reader.requiredInt64("length"),
            reader.requiredRawValue<HighlightType>("type")};
}

} // namespace velmora
