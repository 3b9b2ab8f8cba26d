/*
 * Gives typed access to the members of one JSON object and adds the member's path to each failure.
 * Required reads go through required and optional ones through find, and JsonCoding then checks
 * the type. For an object parsed with its long strings left out, the string and byte readers look
 * in the source text first. The reader keeps a reference to the object and a pointer to the parse
 * result, so both have to outlive it.
 */
#include "app/model/json/JsonObjectReader.hpp"

namespace velmora {

JsonObjectReader::JsonObjectReader(const Json& value, std::string path) : object_(value), path_(std::move(path)) {
    // The check reads path_ rather than `path`, which has already been moved from.
    if (!value.is_object()) {
        throw DecodingError(DecodingError::Kind::typeMismatch, path_, "Expected an object");
    }
}

// Delegating runs the object check first; parsed_ is set only once that has passed.
JsonObjectReader::JsonObjectReader(const JsonCoding::ParsedWithLongStrings& parsed, std::string path)
    : JsonObjectReader(parsed.value, std::move(path)) {
    parsed_ = &parsed;
}

// A string that was left out is found here as "", since that is what the parsed value holds in its
// place.
const Json* JsonObjectReader::find(std::string_view key) const {
    auto it = object_.find(key);
    if (it == object_.end() || it->is_null()) {
        return nullptr;
    }
    return &*it;
}

const Json& JsonObjectReader::required(std::string_view key) const {
    auto it = object_.find(key);
    // A missing key and a null get different kinds, keyNotFound and valueNotFound, although find
    // treats them alike.
    if (it == object_.end()) {
        throw DecodingError(DecodingError::Kind::keyNotFound, pathOf(key), "No value for a required key");
    }
    if (it->is_null()) {
        throw DecodingError(DecodingError::Kind::valueNotFound, pathOf(key), "Null for a required key");
    }
    return *it;
}

std::string JsonObjectReader::requiredString(std::string_view key) const {
    // This has to come before required, which would return the "" placeholder as if it were the
    // value.
    if (auto text = longString(key)) return JsonCoding::ParsedWithLongStrings::unescaped(*text);
    return JsonCoding::readString(required(key), pathOf(key));
}

std::optional<std::string> JsonObjectReader::optionalString(std::string_view key) const {
    if (auto text = longString(key)) return JsonCoding::ParsedWithLongStrings::unescaped(*text);
    const Json* value = find(key);
    return value ? std::optional(JsonCoding::readString(*value, pathOf(key))) : std::nullopt;
}

bool JsonObjectReader::requiredBool(std::string_view key) const {
    return JsonCoding::readBool(required(key), pathOf(key));
}

std::optional<bool> JsonObjectReader::optionalBool(std::string_view key) const {
    const Json* value = find(key);
    // A present false gives an optional holding false, distinct from the empty optional of a
    // missing key or null.
    return value ? std::optional(JsonCoding::readBool(*value, pathOf(key))) : std::nullopt;
}

std::int64_t JsonObjectReader::requiredInt64(std::string_view key) const {
    return JsonCoding::readInt64(required(key), pathOf(key));
}

std::optional<std::int64_t> JsonObjectReader::optionalInt64(std::string_view key) const {
    const Json* value = find(key);
    return value ? std::optional(JsonCoding::readInt64(*value, pathOf(key))) : std::nullopt;
}

float JsonObjectReader::requiredFloat(std::string_view key) const {
    return JsonCoding::readFloat(required(key), pathOf(key));
}

Date JsonObjectReader::requiredDate(std::string_view key) const {
    return JsonCoding::readDate(required(key), pathOf(key));
}

std::optional<Date> JsonObjectReader::optionalDate(std::string_view key) const {
    const Json* value = find(key);
    return value ? std::optional(JsonCoding::readDate(*value, pathOf(key))) : std::nullopt;
}

Bytes JsonObjectReader::requiredBytes(std::string_view key) const {
    // Decodes straight from the source text, piece by piece, so the Base64 is not first copied
    // into one large string.
    if (auto text = longString(key)) return JsonCoding::ParsedWithLongStrings::decodedBytes(*text, pathOf(key));
    return JsonCoding::readBytes(required(key), pathOf(key));
}

std::optional<Bytes> JsonObjectReader::optionalBytes(std::string_view key) const {
    // A left-out string is present by definition, so it is decoded without asking find; bad Base64
    // throws even though the key is optional.
    if (auto text = longString(key)) return JsonCoding::ParsedWithLongStrings::decodedBytes(*text, pathOf(key));
    const Json* value = find(key);
    return value ? std::optional(JsonCoding::readBytes(*value, pathOf(key))) : std::nullopt;
}

} // namespace velmora
