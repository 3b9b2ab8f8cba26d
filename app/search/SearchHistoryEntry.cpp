/*
 * Converts a remembered search to and from a JSON object with the keys "query" and "timestamp",
 * both of which must be present when reading.
 */
#include "app/search/SearchHistoryEntry.hpp"

#include "app/model/json/JsonObjectReader.hpp"

namespace velmora {

Json SearchHistoryEntry::toJson() const {
    Json json = Json::object();
    json["query"] = query;
    json["timestamp"] = JsonCoding::date(timestamp);
    return json;
}

SearchHistoryEntry SearchHistoryEntry::fromJson(const Json& value, const std::string& path) {
    JsonObjectReader reader(value, path);
    return {reader.requiredString("query"), reader.requiredDate("timestamp")};
}

} // namespace velmora
