/*
 * Turns a sealed envelope into JSON and back. Both writers go through envelopeJson, which fixes
 * the keys and their order once, so they differ only in how a byte value becomes JSON. Both
 * readers end in fromReader, whether the members come from a parsed value or from text whose long
 * strings were left in place.
 */
#include "app/model/envelope/EncryptedData.hpp"

#include "app/model/json/JsonObjectReader.hpp"
#include "app/model/json/StreamedJsonText.hpp"

namespace velmora {

namespace {

// The record's JSON with every byte value made by `bytes`.
template <typename BytesValue>
Json envelopeJson(const EncryptedData& envelope, BytesValue&& bytes) {
    Json json = Json::object();
    json["ciphertext"] = bytes(envelope.ciphertext);
    json["nonce"] = bytes(envelope.nonce);
    json["tag"] = bytes(envelope.tag);
    json["salt"] = bytes(envelope.salt);
    json["timestamp"] = JsonCoding::date(envelope.timestamp);
    // Present but empty data still writes the key, which keeps it distinct from absent data.
    if (envelope.associatedData) {
        json["associatedData"] = bytes(*envelope.associatedData);
    }
    json["metadata"] = envelope.metadata.toJson();
    return json;
}

} // namespace

Json EncryptedData::toJson() const {
    return envelopeJson(*this, [](std::span<const std::uint8_t> value) { return JsonCoding::bytes(value); });
}

void EncryptedData::encodeInPieces(const std::function<void(std::string_view)>& sink) const {
    StreamedJsonText::write(
        [this](StreamedJsonText& text) {
            return envelopeJson(*this, [&text](std::span<const std::uint8_t> value) { return text.bytes(value); });
        },
        {}, sink);
}

std::string EncryptedData::encode() const { return JsonCoding::encode(toJson()); }

EncryptedData EncryptedData::fromJson(const Json& value, const std::string& path) {
    return fromReader(JsonObjectReader(value, path));
}

EncryptedData EncryptedData::fromReader(const JsonObjectReader& reader) {
    EncryptedData envelope;
    envelope.ciphertext = reader.requiredBytes("ciphertext");
    envelope.nonce = reader.requiredBytes("nonce");
    envelope.tag = reader.requiredBytes("tag");
    envelope.salt = reader.requiredBytes("salt");
    envelope.timestamp = reader.requiredDate("timestamp");
    // A null reads as absent here, just like a missing key.
    envelope.associatedData = reader.optionalBytes("associatedData");
    // The nested path makes a failure inside the header read as "metadata.keyId" rather than
    // "keyId".
    envelope.metadata = EncryptionMetadata::fromJson(reader.required("metadata"), reader.pathOf("metadata"));
    return envelope;
}

EncryptedData EncryptedData::decode(std::string_view text) {
    // A large payload's ciphertext is read straight from the file's text, never copied in between.
    const JsonCoding::ParsedWithLongStrings parsed = JsonCoding::parseLeavingLongStrings(text);
    // The reader points at `parsed`, which in turn holds views into `text`, so both have to live
    // until fromReader has copied the bytes out.
    return fromReader(JsonObjectReader(parsed, ""));
}

} // namespace velmora
