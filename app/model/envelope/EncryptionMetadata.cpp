/*
 * Writes the envelope header as a JSON object and reads it back through JsonObjectReader, which
 * throws at the first key that is missing, null or mistyped.
 */
#include "app/model/envelope/EncryptionMetadata.hpp"

#include "app/model/json/JsonObjectReader.hpp"

namespace velmora {

Json EncryptionMetadata::toJson() const {
    Json json = Json::object();
    json["algorithm"] = rawValue(algorithm);
    json["keyId"] = keyId;
    json["nonce"] = JsonCoding::bytes(nonce);
    json["authTag"] = JsonCoding::bytes(authTag);
    json["version"] = version;
    json["creationDate"] = JsonCoding::date(creationDate);
    return json;
}

EncryptionMetadata EncryptionMetadata::fromJson(const Json& value, const std::string& path) {
    JsonObjectReader reader(value, path);
    EncryptionMetadata metadata;
    // An unknown name throws, so the member's default of aes256GCM never stands in for it.
    metadata.algorithm = reader.requiredRawValue<EncryptionAlgorithm>("algorithm");
    metadata.keyId = reader.requiredString("keyId");
    metadata.nonce = reader.requiredBytes("nonce");
    metadata.authTag = reader.requiredBytes("authTag");
    // Any whole number in Int64 range is accepted, 2.0 included; which versions can be opened is
    // not decided here.
    metadata.version = reader.requiredInt64("version");
    metadata.creationDate = reader.requiredDate("creationDate");
    return metadata;
}

} // namespace velmora
