/*
 * Writes a clip's analysis as a JSON object and reads it back. Both directions must use the same
 * keys and agree on which are optional.
 */
#include "app/search/ContentMetadata.hpp"

#include "app/model/json/JsonObjectReader.hpp"
#include "app/search/JsonRecordList.hpp"

namespace velmora {

// The lists stay empty, the counts 0 and the optionals absent; this still reads back, because
// toJson writes empty lists as arrays.
ContentMetadata ContentMetadata::empty(std::string itemId) {
    ContentMetadata metadata;
    metadata.itemId = std::move(itemId);
    return metadata;
}

Json ContentMetadata::toJson() const {
    Json json = Json::object();
    json["itemId"] = itemId;
    if (languageCode) json["languageCode"] = *languageCode;
    Json categoryValues = Json::array();
    // The set iterates in enum order, so the output does not depend on insertion order: url added
    // before text is written as "Text", "URL".
    for (ContentCategory category : categories) categoryValues.push_back(rawValue(category));
    json["categories"] = std::move(categoryValues);
    json["keyPhrases"] = keyPhrases;
    json["entities"] = JsonRecordList::toJson(entities);
    if (sentiment) json["sentiment"] = *sentiment;
    if (summary) json["summary"] = *summary;
    json["wordCount"] = wordCount;
    json["characterCount"] = characterCount;
    if (ocrText) json["ocrText"] = *ocrText;
    json["hasOCRData"] = hasOCRData;
    return json;
}

ContentMetadata ContentMetadata::fromJson(const Json& value, const std::string& path) {
    JsonObjectReader reader(value, path);
    ContentMetadata metadata;
    metadata.itemId = reader.requiredString("itemId");
    metadata.languageCode = reader.optionalString("languageCode");
    // The lists, counts and flag are required even when empty, 0 or false; only the four optional
    // strings may be missing.
    const Json& categories = JsonCoding::readArray(reader.required("categories"), reader.pathOf("categories"));
    for (std::size_t i = 0; i < categories.size(); ++i) {
        // The element's index goes into its path, which tells one entry of the list from another.
        metadata.categories.insert(JsonCoding::readRawValue<ContentCategory>(
            categories[i], JsonCoding::elementPath(reader.pathOf("categories"), i)));
    }
    metadata.keyPhrases = JsonCoding::readStringArray(reader.required("keyPhrases"), reader.pathOf("keyPhrases"));
    metadata.entities = JsonRecordList::read<NamedEntity>(reader.required("entities"), reader.pathOf("entities"));
    metadata.sentiment = reader.optionalString("sentiment");
    metadata.summary = reader.optionalString("summary");
    metadata.wordCount = reader.requiredInt64("wordCount");
    metadata.characterCount = reader.requiredInt64("characterCount");
    metadata.ocrText = reader.optionalString("ocrText");
    metadata.hasOCRData = reader.requiredBool("hasOCRData");
    return metadata;
}

} // namespace velmora
