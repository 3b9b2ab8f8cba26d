/*
 * Converts a search hit to JSON and back under the same six keys, so a key renamed in one method
 * must be renamed in the other. The clip, the highlights and the metadata are handled through
 * their own types.
 */
#include "app/search/SearchResult.hpp"

#include "app/model/json/JsonObjectReader.hpp"
#include "app/search/JsonRecordList.hpp"
#include "platform/foundation/FoundationJSONWriter.hpp"

#include <cmath>

namespace velmora {

Json SearchResult::toJson() const {
    // Checked first, so a NaN or infinite score throws before any part of the hit is converted.
    if (!std::isfinite(score)) throw FoundationJSONWriter::EncodingError("Score is not a finite number");
    Json json = Json::object();
    json["id"] = id.uuidString();
    json["item"] = item.toJson();
    json["score"] = JsonCoding::float32(score);
    json["matchType"] = rawValue(matchType);
    json["highlights"] = JsonRecordList::toJson(highlights);
    json["metadata"] = metadata.toJson();
    return json;
}

SearchResult SearchResult::fromJson(const Json& value, const std::string& path) {
    JsonObjectReader reader(value, path);
    SearchResult result;
    const std::string idText = reader.requiredString("id");
    // The id is read as plain text, so its form is checked here; a malformed one throws with the
    // path of the id field, not that of the whole hit.
    auto uuid = Uuid::parse(idText);
    if (!uuid) throw DecodingError(DecodingError::Kind::dataCorrupted, reader.pathOf("id"), "Invalid UUID string");
    result.id = *uuid;
    result.item = VelmoraItem::fromJson(reader.required("item"), reader.pathOf("item"));
    result.score = reader.requiredFloat("score");
    result.matchType = reader.requiredRawValue<MatchType>("matchType");
    result.highlights = JsonRecordList::read<TextHighlight>(reader.required("highlights"), reader.pathOf("highlights"));
    result.metadata = ContentMetadata::fromJson(reader.required("metadata"), reader.pathOf("metadata"));
    return result;
}

} // namespace velmora
