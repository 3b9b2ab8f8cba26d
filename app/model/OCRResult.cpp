/*
 * Converts a recognition result to and from a JSON object, leaving the layout of each text block
 * to TextBlock. Reading gathers the fields into locals first and calls the constructor last, so an
 * exception midway leaves no partly filled result. The keys must stay the same in both directions.
 */
#include "app/model/OCRResult.hpp"

#include "app/model/json/JsonObjectReader.hpp"

namespace velmora {

OCRResult::OCRResult(std::string recognizedText, std::vector<TextBlock> textBlocks, float confidence,
                     std::optional<std::string> language, Date processingDate,
                     std::vector<std::string> classificationLabels)
    : recognizedText_(std::move(recognizedText)), textBlocks_(std::move(textBlocks)), confidence_(confidence),
      language_(std::move(language)), processingDate_(processingDate),
      classificationLabels_(std::move(classificationLabels)) {}

Json OCRResult::toJson() const {
    Json json = Json::object();
    json["recognizedText"] = recognizedText_;
    Json blocks = Json::array();
    for (const TextBlock& block : textBlocks_) {
        blocks.push_back(block.toJson());
    }
    json["textBlocks"] = std::move(blocks);
    json["confidence"] = JsonCoding::float32(confidence_);
    // Without a language the key is omitted rather than written as null.
    if (language_) {
        json["language"] = *language_;
    }
    json["processingDate"] = JsonCoding::date(processingDate_);
    json["classificationLabels"] = classificationLabels_;
    return json;
}

OCRResult OCRResult::fromJson(const Json& value, const std::string& path) {
    JsonObjectReader reader(value, path);
    std::string recognizedText = reader.requiredString("recognizedText");

    std::string blocksPath = reader.pathOf("textBlocks");
    const Json& blocksValue = JsonCoding::readArray(reader.required("textBlocks"), blocksPath);
    std::vector<TextBlock> blocks;
    blocks.reserve(blocksValue.size());
    // Blocks keep their array order, and each gets a path built from blocksPath and its zero-based
    // index, so the third block is read with index 2.
    for (std::size_t i = 0; i < blocksValue.size(); ++i) {
        blocks.push_back(TextBlock::fromJson(blocksValue[i], JsonCoding::elementPath(blocksPath, i)));
    }

    float confidence = reader.requiredFloat("confidence");
    std::optional<std::string> language = reader.optionalString("language");
    Date processingDate = reader.requiredDate("processingDate");

    std::vector<std::string> labels;
    // Labels may be missing from the input: the vector then stays empty, although toJson writes
    // the key even for an empty list.
    if (const Json* labelsValue = reader.find("classificationLabels")) {
        labels = JsonCoding::readStringArray(*labelsValue, reader.pathOf("classificationLabels"));
    }
    return OCRResult(std::move(recognizedText), std::move(blocks), confidence, std::move(language), processingDate,
                     std::move(labels));
}

} // namespace velmora
