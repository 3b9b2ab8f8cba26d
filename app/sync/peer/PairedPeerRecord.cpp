/*
 * Turns a pairing record into JSON bytes and back. Decoding checks only that the required keys are
 * there and can be read; whether the values make a working record is left to isUsable.
 */
#include "app/sync/peer/PairedPeerRecord.hpp"

#include "app/model/json/JsonCoding.hpp"

#include <string_view>

namespace velmora {

namespace {

// The result refers into `object`, which must outlive it. A missing key and an explicit null throw
// different kinds of error.
const Json& pairedRecordMember(const Json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end()) throw DecodingError(DecodingError::Kind::keyNotFound, key, "Missing key");
    if (found->is_null()) throw DecodingError(DecodingError::Kind::valueNotFound, key, "Null value");
    return *found;
}

} // namespace

bool PairedPeerRecord::isUsable() const {
    // A later protocol passes but a later schema does not: schema 1 with protocol 3 and a 32-byte
    // key is usable, schema 2 never is.
    return schema == currentSchema && protocolVersion >= currentProtocolVersion && frameKey.size() == frameKeyLength;
}

Bytes PairedPeerRecord::encoded() const {
    Json object = Json::object();
    object["schema"] = schema;
    object["frameKey"] = JsonCoding::bytes(frameKey);
    object["protocolVersion"] = protocolVersion;
    object["pairedAt"] = JsonCoding::date(pairedAt);
    if (deviceID) object["deviceID"] = *deviceID;
    const std::string text = JsonCoding::encode(object);
    return Bytes(text.begin(), text.end());
}

PairedPeerRecord PairedPeerRecord::decode(const Bytes& bytes) {
    const Json object = JsonCoding::parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (!object.is_object()) throw DecodingError(DecodingError::Kind::typeMismatch, "", "Expected an object");
    PairedPeerRecord record;
    // The record starts out with current defaults, so each required key is read over them; a
    // missing schema throws instead of passing as 1.
    record.schema = JsonCoding::readInt64(pairedRecordMember(object, "schema"), "schema");
    record.frameKey = JsonCoding::readBytes(pairedRecordMember(object, "frameKey"), "frameKey");
    record.protocolVersion = JsonCoding::readInt64(pairedRecordMember(object, "protocolVersion"), "protocolVersion");
    record.pairedAt = JsonCoding::readDate(pairedRecordMember(object, "pairedAt"), "pairedAt");
    // Optional: a record without it (or with something else there) names no identity.
    if (const auto found = object.find("deviceID"); found != object.end() && found->is_string()) {
        record.deviceID = found->get<std::string>();
    }
    return record;
}

} // namespace velmora
