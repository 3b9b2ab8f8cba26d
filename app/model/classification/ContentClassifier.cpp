/*
 * Gives a payload its content identity by projecting it onto a JSON object whose text is fed to
 * SHA-256 piece by piece. The projection and the writer share one StreamedJsonText, which takes in
 * the binary fields. Changing a field name or an ordering here changes the hash of unchanged
 * content, so digests computed earlier stop matching.
 */
#include "app/model/classification/ContentClassifier.hpp"

#include "app/model/ClipboardData.hpp"
#include "app/model/json/JsonCoding.hpp"
#include "app/model/json/StreamedJsonText.hpp"
#include "platform/crypto/Sha256.hpp"
#include "platform/foundation/FoundationJSONWriter.hpp"
#include "platform/foundation/Hex.hpp"
#include "platform/foundation/Uuid.hpp"

#include <algorithm>
#include <cstdio>

namespace velmora {

namespace {

// The hashed part of a payload, keyed by field name. Absent optionals are left out;
// customData and contentTypes are always written.
Json canonicalHashProjection(const ClipboardData& data, StreamedJsonText& bytes) {
    Json json = Json::object();
    if (data.text) json["text"] = *data.text;
    if (data.rtf) json["rtf"] = bytes.bytes(*data.rtf);
    if (data.html) json["html"] = bytes.bytes(*data.html);
    if (data.image) json["image"] = bytes.bytes(*data.image);
    if (data.imageFormatRaw) json["imageFormatRaw"] = *data.imageFormatRaw;
    if (data.fileURLs) json["fileURLs"] = *data.fileURLs;
    Json customData = Json::object();
    for (const auto& [type, value] : data.customData) customData[type] = bytes.bytes(value);
    json["customData"] = std::move(customData);
    std::vector<std::string> contentTypes;
    for (ClipboardContentType type : data.contentTypes.members()) contentTypes.emplace_back(rawValue(type));
    // Sorted keys order objects, not arrays, so the set's own member order would otherwise enter
    // the hash. File URLs are not sorted: the same files in another order hash differently.
    std::sort(contentTypes.begin(), contentTypes.end());
    json["contentTypes"] = contentTypes;
    if (data.ocrResult) json["ocrResult"] = data.ocrResult->toJson();
    return json;
}

} // namespace

std::string ContentClassifier::calculateContentHash(const ClipboardData& data) {
    // The canonical text is hashed as it is written; its images are never held as Base64.
    Sha256 hasher;
    try {
        StreamedJsonText::write([&data](StreamedJsonText& bytes) { return canonicalHashProjection(data, bytes); },
                                {.sortedKeys = true}, [&hasher](std::string_view piece) {
                                    hasher.update({reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size()});
                                });
    } catch (const FoundationJSONWriter::EncodingError&) {
        // The hasher may already hold part of the text, so it is dropped unfinished. A UUID text
        // has 36 characters and can never equal a 64-digit hash; repeated calls for such a payload
        // give different results.
        return Uuid::random().uuidString();
    }
    return lowerHex(hasher.finalize());
}

} // namespace velmora
