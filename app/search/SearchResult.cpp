#include "app/search/SearchResult.hpp"

#include "app/model/JsonObjectReader.hpp"
#include "platform/foundation/FoundationJSONWriter.hpp"

#include <cmath>

namespace velmora {

Json SearchResult::toJson() const {
    if (!std::isfinite(score)) throw FoundationJSONWriter::EncodingError("Score is not a finite number");
    Json json = Json::object();
    json["id"] = id.uuidString();
    json["item"] = item.toJson();
    json["score"] = JsonCoding::float32(score);
    json["matchType"] = rawValue(matchType);
    Json highlightValues = Json::array();
    for (const TextHighlight& highlight : highlights) highlightValues.push_back(highlight.toJson());
    json["highlights"] = std::move(highlightValues);
    json["metadata"] = metadata.toJson();
    return json;
}

SearchResult SearchResult::fromJson(const Json& value, const std::string& path) {
    JsonObjectReader reader(value, path);
    SearchResult result;
    const std::string idText = reader.requiredString("id");
    auto uuid = Uuid::parse(idText);
    if (!uuid) throw DecodingError(DecodingError::Kind::dataCorrupted, reader.pathOf("id"), "Invalid UUID string");
    result.id = *uuid;
    result.item = VelmoraItem::fromJson(reader.required("item"), reader.pathOf("item"));
    result.score = reader.requiredFloat("score");
    result.matchType = reader.requiredRawValue<MatchType>("matchType");
    const Json& highlights = JsonCoding::readArray(reader.required("highlights"), reader.pathOf("highlights"));
    for (std::size_t i = 0; i < highlights.size(); ++i) {
        result.highlights.push_back(
            TextHighlight::fromJson(highlights[i], JsonCoding::elementPath(reader.pathOf("highlights"), i)));
    }
    result.metadata = ContentMetadata::fromJson(reader.required("metadata"), reader.pathOf("metadata"));
    return result;
}

std::string SearchResult::encodeList(const std::vector<SearchResult>& results) {
    Json list = Json::array();
    for (const SearchResult& result : results) list.push_back(result.toJson());
    return JsonCoding::encode(list);
}

std::vector<SearchResult> SearchResult::decodeList(std::string_view text) {
    const Json list = JsonCoding::parse(text);
    const Json& array = JsonCoding::readArray(list, "");
    std::vector<SearchResult> results;
    results.reserve(array.size());
    for (std::size_t i = 0; i < array.size(); ++i) results.push_back(fromJson(array[i], JsonCoding::elementPath("", i)));
    return results;
}

} // namespace velmora
