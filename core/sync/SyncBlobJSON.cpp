/*
 * Turns a sealed item into a JSON object and back, with the caller naming the date form, which has
 * to be the same in both directions. Decoding checks each value's type before reading it and
 * throws at the first bad one, so the caller gets a whole record or an exception. The small
 * helpers put the offending key into the error text, and ciphertext, witness and key wraps share
 * one base64 path.
 */
#include "core/sync/SyncBlobJSON.hpp"

#include "core/sync/SyncTransportError.hpp"
#include "platform/foundation/Base64.hpp"

#include <cmath>
#include <limits>

namespace velmora {

namespace {

// An explicit null counts as missing here. The result refers into `json`, so it is valid only
// while that document lives unchanged.
const nlohmann::json& requiredKey(const nlohmann::json& json, const char* key) {
    auto found = json.find(key);
    if (found == json.end() || found->is_null()) {
        throw SyncTransportError::malformedResponse(std::string("sync record without \"") + key + "\"");
    }
    return *found;
}

std::string requiredString(const nlohmann::json& json, const char* key) {
    const auto& value = requiredKey(json, key);
    if (!value.is_string())
        throw SyncTransportError::malformedResponse(std::string("sync record \"") + key + "\" is not text");
    return value.get<std::string>();
}

// `key` serves the error text alone: a bad entry inside the wraps is reported as "keyWraps",
// without the peer it belongs to.
Bytes decodedBytes(const nlohmann::json& value, const char* key) {
    if (!value.is_string())
        throw SyncTransportError::malformedResponse(std::string("sync record \"") + key + "\" is not base64");
    auto bytes = Base64::decode(value.get_ref<const std::string&>());
    if (!bytes) throw SyncTransportError::malformedResponse(std::string("sync record \"") + key + "\" is not base64");
    return std::move(*bytes);
}

bool isAbsent(const nlohmann::json& json, const char* key) {
    auto found = json.find(key);
    return found == json.end() || found->is_null();
}

} // namespace

nlohmann::json SyncBlobJSON::encode(const SyncBlob& blob, DateEncoding dates) {
    nlohmann::json json = nlohmann::json::object();
    json["id"] = blob.id;
    json["ciphertext"] = Base64::encode(blob.ciphertext);
    if (dates == DateEncoding::iso8601WholeSeconds) {
        json["modifiedAt"] = blob.modifiedAt.iso8601String();
    } else {
        json["modifiedAt"] = blob.modifiedAt.timeIntervalSinceReferenceDate();
    }
    json["version"] = blob.version;
    json["deviceID"] = blob.deviceID;
    json["isDeleted"] = blob.isDeleted;
    if (blob.deletionWitness) json["deletionWitness"] = Base64::encode(*blob.deletionWitness);
    // An empty map is still written, as {}, and decodes to a present but empty map, so "no wraps"
    // and "zero wraps" stay distinct.
    if (blob.keyWraps) {
        nlohmann::json wraps = nlohmann::json::object();
        for (const auto& [peer, wrap] : *blob.keyWraps) wraps[peer] = Base64::encode(wrap);
        json["keyWraps"] = std::move(wraps);
    }
    return json;
}

SyncBlob SyncBlobJSON::decode(const nlohmann::json& json, DateEncoding dates) {
    if (!json.is_object()) throw SyncTransportError::malformedResponse("sync record is not an object");
    SyncBlob blob;
    blob.id = requiredString(json, "id");
    blob.ciphertext = decodedBytes(requiredKey(json, "ciphertext"), "ciphertext");

    const auto& modifiedAt = requiredKey(json, "modifiedAt");
    if (dates == DateEncoding::iso8601WholeSeconds) {
        // Stays empty both for a value that is not text and for text that does not parse, so the
        // single check below refuses either.
        std::optional<Date> parsed;
        if (modifiedAt.is_string()) parsed = Date::parseISO8601(modifiedAt.get_ref<const std::string&>());
        if (!parsed) throw SyncTransportError::malformedResponse("sync record \"modifiedAt\" is not an ISO 8601 date");
        blob.modifiedAt = *parsed;
    } else {
        // The type test must come first, because get<double>() throws the JSON library's own
        // exception on text or an object. NaN is refused since it compares false with everything
        // and would break the ordering by time.
        if (!modifiedAt.is_number() || !std::isfinite(modifiedAt.get<double>())) {
            throw SyncTransportError::malformedResponse("sync record \"modifiedAt\" is not a number");
        }
        blob.modifiedAt = Date(modifiedAt.get<double>());
    }

    const auto& version = requiredKey(json, "version");
    // The unsigned test has to precede is_number_integer(), which is true for unsigned values too.
    // Without the range check 9223372036854775808, one above the signed maximum, would turn into a
    // negative version. A value such as 3.0 is stored as floating point and ends in the last
    // branch.
    if (version.is_number_unsigned()) {
        if (version.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            throw SyncTransportError::malformedResponse("sync record \"version\" is out of range");
        }
        blob.version = static_cast<std::int64_t>(version.get<std::uint64_t>());
    } else if (version.is_number_integer()) {
        blob.version = version.get<std::int64_t>();
    } else {
        throw SyncTransportError::malformedResponse("sync record \"version\" is not an integer");
    }

    blob.deviceID = requiredString(json, "deviceID");

    if (!isAbsent(json, "isDeleted")) {
        const auto& isDeleted = json.at("isDeleted");
        if (!isDeleted.is_boolean())
            throw SyncTransportError::malformedResponse("sync record \"isDeleted\" is not a boolean");
        blob.isDeleted = isDeleted.get<bool>();
    }
    if (!isAbsent(json, "deletionWitness"))
        blob.deletionWitness = decodedBytes(json.at("deletionWitness"), "deletionWitness");
    if (!isAbsent(json, "keyWraps")) {
        const auto& wraps = json.at("keyWraps");
        if (!wraps.is_object())
            throw SyncTransportError::malformedResponse("sync record \"keyWraps\" is not an object");
        std::map<std::string, Bytes> keyWraps;
        // One undecodable wrap throws out of the loop and fails the record, rather than leaving
        // that peer out.
        for (const auto& [peer, wrap] : wraps.items()) keyWraps.emplace(peer, decodedBytes(wrap, "keyWraps"));
        blob.keyWraps = std::move(keyWraps);
    }
    return blob;
}

} // namespace velmora
