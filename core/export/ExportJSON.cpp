/*
 * Typed access to JSON values, with every shape fault reported as ExportCodingError. The required
 * and optional readers look a key up, treat null like an absent key, check the JSON type and only
 * then convert. Dates and bytes travel as strings, through ExportDates and Base64, and dateFrom
 * and dataFrom serve both the required and the optional readers.
 */
#include "core/export/ExportJSON.hpp"

#include "core/export/ExportCodingError.hpp"
#include "core/export/ExportDates.hpp"
#include "platform/foundation/Base64.hpp"
#include "platform/foundation/JSONReading.hpp"

namespace velmora::ExportJSON {

namespace {

// The message carries the key and never the value found there.
[[noreturn]] void fault(std::string_view what, std::string_view key) {
    throw ExportCodingError(std::string(what) + " \"" + std::string(key) + "\"");
}

const nlohmann::json& requiredValue(const nlohmann::json& object, std::string_view key) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) fault("missing key", key);
    return *found;
}

} // namespace

nlohmann::json parseObject(std::span<const std::uint8_t> json) {
    nlohmann::json value;
    try {
        // Whatever the parser throws is replaced by a fixed message, so its own text does not
        // reach the caller.
        value = JSONReading::parse(json);
    } catch (const std::exception&) {
        throw ExportCodingError("not JSON");
    }
    if (!value.is_object()) throw ExportCodingError("not a JSON object");
    return value;
}

std::string dump(const nlohmann::json& value) {
    try {
        // An indent of -1 puts the whole value on one line, and line breaks inside strings are
        // escaped. Non-ASCII text stays as UTF-8. The strict handler throws on malformed UTF-8
        // instead of replacing or dropping bytes.
        return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
    } catch (const nlohmann::json::exception&) {
        throw ExportCodingError("text that is not UTF-8");
    }
}

nlohmann::json dateValue(Date date) { return ExportDates::iso8601(date); }

nlohmann::json dataValue(const Bytes& bytes) { return Base64::encode(std::span<const std::uint8_t>(bytes)); }

Date dateFrom(const nlohmann::json& value, std::string_view key) {
    // The type is checked before get_ref, which would otherwise throw the library's own exception
    // type instead of ExportCodingError.
    if (!value.is_string()) fault("not a date text", key);
    return ExportDates::parseDate(value.get_ref<const std::string&>());
}

Bytes dataFrom(const nlohmann::json& value, std::string_view key) {
    if (!value.is_string()) fault("not base64 text", key);
    auto decoded = Base64::decode(value.get_ref<const std::string&>());
    if (!decoded) fault("not base64 text", key);
    // Moves the bytes out of the optional; returning *decoded alone would copy them.
    return std::move(*decoded);
}

std::string requiredString(const nlohmann::json& object, std::string_view key) {
    const auto& value = requiredValue(object, key);
    if (!value.is_string()) fault("not a string", key);
    return value.get<std::string>();
}

std::int64_t requiredInt(const nlohmann::json& object, std::string_view key) {
    const auto& value = requiredValue(object, key);
    // Unsigned numbers come first because is_number_integer is true for them too. Without the
    // bound, 9223372036854775808 would be converted to a negative int64.
    if (value.is_number_unsigned()) {
        const auto unsignedValue = value.get<std::uint64_t>();
        if (unsignedValue > static_cast<std::uint64_t>(INT64_MAX)) fault("integer out of range", key);
        return static_cast<std::int64_t>(unsignedValue);
    }
    // A float is refused even when its value is whole, such as 3.0.
    if (!value.is_number_integer()) fault("not an integer", key);
    return value.get<std::int64_t>();
}

bool requiredBool(const nlohmann::json& object, std::string_view key) {
    const auto& value = requiredValue(object, key);
    if (!value.is_boolean()) fault("not a Boolean", key);
    return value.get<bool>();
}

Date requiredDate(const nlohmann::json& object, std::string_view key) { return dateFrom(requiredValue(object, key), key); }

Bytes requiredData(const nlohmann::json& object, std::string_view key) { return dataFrom(requiredValue(object, key), key); }

const nlohmann::json* optionalValue(const nlohmann::json& object, std::string_view key) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) return nullptr;
    // The pointer leads into `object` and lasts only as long as that value stays unchanged.
    return &*found;
}

std::optional<std::string> optionalString(const nlohmann::json& object, std::string_view key) {
    const auto* value = optionalValue(object, key);
    if (value == nullptr) return std::nullopt;
    if (!value->is_string()) fault("not a string", key);
    return value->get<std::string>();
}

std::optional<bool> optionalBool(const nlohmann::json& object, std::string_view key) {
    const auto* value = optionalValue(object, key);
    if (value == nullptr) return std::nullopt;
    if (!value->is_boolean()) fault("not a Boolean", key);
    return value->get<bool>();
}

std::optional<Date> optionalDate(const nlohmann::json& object, std::string_view key) {
    const auto* value = optionalValue(object, key);
    if (value == nullptr) return std::nullopt;
    // A present value that is no valid date throws; nullopt means only absent or null.
    return dateFrom(*value, key);
}

std::optional<Bytes> optionalData(const nlohmann::json& object, std::string_view key) {
    const auto* value = optionalValue(object, key);
    if (value == nullptr) return std::nullopt;
    return dataFrom(*value, key);
}

} // namespace velmora::ExportJSON
