/*
 * Converts a TextBlock to JSON and back. toJson nests the bounding box as an origin pair and a
 * size pair, and fromJson takes it apart through readPair, so a change of layout has to be made on
 * both sides together. Reading passes the JSON path down to each number, so that a DecodingError
 * can point at the element that failed.
 */
#include "app/model/TextBlock.hpp"

#include "app/model/json/JsonObjectReader.hpp"

namespace velmora {

namespace {

// Reads [a, b] as two numbers; the platform's point and size forms.
std::pair<double, double> readPair(const Json& value, const std::string& path) {
    JsonCoding::readArray(value, path);
    // Elements past the second are ignored: [1, 2, 3] reads as 1 and 2, while [1] throws.
    if (value.size() < 2) {
        throw DecodingError(DecodingError::Kind::valueNotFound, path, "Expected two numbers");
    }
    return {JsonCoding::readDouble(value[0], JsonCoding::elementPath(path, 0)), JsonCoding::readDouble(value[1], JsonCoding::elementPath(path, 1))};
}

} // namespace

Json TextBlock::toJson() const {
    Json json = Json::object();
    json["text"] = text;
    json["confidence"] = JsonCoding::float32(confidence);
    json["boundingBox"] = Json::array({Json::array({boundingBox.x, boundingBox.y}),
                                       Json::array({boundingBox.width, boundingBox.height})});
    if (language) {
        json["language"] = *language;
    }
    return json;
}

TextBlock TextBlock::fromJson(const Json& value, const std::string& path) {
    JsonObjectReader reader(value, path);
    TextBlock block;
    block.text = reader.requiredString("text");
    block.confidence = reader.requiredFloat("confidence");
    const Json& box = reader.required("boundingBox");
    std::string boxPath = reader.pathOf("boundingBox");
    JsonCoding::readArray(box, boxPath);
    if (box.size() < 2) {
        throw DecodingError(DecodingError::Kind::valueNotFound, boxPath, "Expected origin and size");
    }
    // A box of [[0.1, 0.2], [0.5, 0.05]] gives x 0.1 and y 0.2 here, then width 0.5 and height
    // 0.05 from the second pair.
    auto [x, y] = readPair(box[0], JsonCoding::elementPath(boxPath, 0));
    auto [width, height] = readPair(box[1], JsonCoding::elementPath(boxPath, 1));
    block.boundingBox = Rect{x, y, width, height};
    block.language = reader.optionalString("language");
    return block;
}

} // namespace velmora
