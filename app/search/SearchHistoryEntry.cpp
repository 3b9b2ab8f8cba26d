#include "app/search/SearchHistoryEntry.hpp"

#include "app/model/JsonObjectReader.hpp"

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

std::string SearchHistoryEntry::encodeList(const std::vector<SearchHistoryEntry>& entries) {
    Json list = Json::array();
    for (const SearchHistoryEntry& entry : entries) list.push_back(entry.toJson());
    return JsonCoding::encode(list);
}

std::vector<SearchHistoryEntry> SearchHistoryEntry::decodeList(std::string_view text) {
    const Json list = JsonCoding::parse(text);
    const Json& array = JsonCoding::readArray(list, "");
    std::vector<SearchHistoryEntry> entries;
    entries.reserve(array.size());
    for (std::size_t i = 0; i < array.size(); ++i) entries.push_back(fromJson(array[i], JsonCoding::elementPath("", i)));
    return entries;
}

} // namespace velmora
