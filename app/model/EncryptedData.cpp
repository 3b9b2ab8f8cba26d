/*
 * Converts the envelope between its fields and a JSON object, with encode and decode adding the
 * step to and from text. Byte fields and the timestamp go through JsonCoding on writing, while the
 * metadata converts itself. The keys used in toJson and fromJson must stay identical, or a round
 * trip breaks.
 */
#include "app/model/EncryptedData.hpp"

#include "app/model/JsonObjectReader.hpp"

namespace velmora {

Json EncryptedData::toJson() const {
    Json json = Json::object();
    json["ciphertext"] = JsonCoding::bytes(ciphertext);
    json["nonce"] = JsonCoding::bytes(nonce);
    json["tag"] = JsonCoding::bytes(tag);
    json["salt"] = JsonCoding::bytes(salt);
    json["timestamp"] = JsonCoding::date(timestamp);
    // The key is left out when there is no value; a present but empty buffer is still written.
    if (associatedData) {
        json["associatedData"] = JsonCoding::bytes(*associatedData);
    }
    json["metadata"] = metadata.toJson();
    return json;
}

std::string EncryptedData::encode() const { return JsonCoding::encode(toJson()); }

EncryptedData EncryptedData::fromJson(const Json& value, const std::string& path) {
    JsonObjectReader reader(value, path);
    EncryptedData envelope;
    envelope.ciphertext = reader.requiredBytes("ciphertext");
    envelope.nonce = reader.requiredBytes("nonce");
    envelope.tag = reader.requiredBytes("tag");
    envelope.salt = reader.requiredBytes("salt");
    envelope.timestamp = reader.requiredDate("timestamp");
    envelope.associatedData = reader.optionalBytes("associatedData");
    envelope.metadata = EncryptionMetadata::fromJson(reader.required("metadata"), reader.pathOf("metadata"));
    return envelope;
}

EncryptedData EncryptedData::decode(std::string_view text) { return fromJson(JsonCoding::parse(text)); }

} // namespace velmora
