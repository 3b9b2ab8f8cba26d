#include "app/model/json/JsonCoding.hpp"

#include "platform/foundation/Base64.hpp"
#include "platform/foundation/FoundationJSONWriter.hpp"
#include "platform/foundation/JSONReading.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace velmora {

namespace {

[[noreturn]] void mismatch(const std::string& path, const char* expected) {
    throw DecodingError(DecodingError::Kind::typeMismatch, path, std::string("Expected ") + expected);
}

} // namespace

Json JsonCoding::date(Date date) { return date.timeIntervalSinceReferenceDate(); }

Json JsonCoding::bytes(std::span<const std::uint8_t> bytes) { return Base64::encode(bytes); }

Json JsonCoding::float32(float value) {
    if (!std::isfinite(value)) {
        return static_cast<double>(value);
    }
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    *result.ptr = '\0';
    return std::strtod(buffer, nullptr);
}

std::string JsonCoding::readString(const Json& value, const std::string& path) {
    if (!value.is_string()) {
        mismatch(path, "a string");
    }
    return value.get<std::string>();
}

bool JsonCoding::readBool(const Json& value, const std::string& path) {
    if (!value.is_boolean()) {
        mismatch(path, "a boolean");
    }
    return value.get<bool>();
}

std::int64_t JsonCoding::readInt64(const Json& value, const std::string& path) {
    if (value.is_number_integer() && !value.is_number_unsigned()) {
        return value.get<std::int64_t>();
    }
    if (value.is_number_unsigned()) {
        auto number = value.get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            throw DecodingError(DecodingError::Kind::dataCorrupted, path, "Number does not fit in Int64");
        }
        return static_cast<std::int64_t>(number);
    }
    if (value.is_number_float()) {
        double number = value.get<double>();
        // 2^63 itself is out of range; every double below it converts exactly.
        if (std::trunc(number) != number || number < -9223372036854775808.0 || number >= 9223372036854775808.0) {
            throw DecodingError(DecodingError::Kind::dataCorrupted, path, "Number does not fit in Int64");
        }
        return static_cast<std::int64_t>(number);
    }
    mismatch(path, "an integer");
}

double JsonCoding::readDouble(const Json& value, const std::string& path) {
    if (!value.is_number()) {
        mismatch(path, "a number");
    }
    return value.get<double>();
}

float JsonCoding::readFloat(const Json& value, const std::string& path) {
    double number = readDouble(value, path);
    auto narrowed = static_cast<float>(number);
    if (std::isinf(narrowed)) {
        throw DecodingError(DecodingError::Kind::dataCorrupted, path, "Number does not fit in Float");
    }
    return narrowed;
}

Bytes JsonCoding::readBytes(const Json& value, const std::string& path) {
    std::string text = readString(value, path);
    auto decoded = Base64::decode(text);
    if (!decoded) {
        throw DecodingError(DecodingError::Kind::dataCorrupted, path, "Invalid Base64");
    }
    return std::move(*decoded);
}

const Json& JsonCoding::readArray(const Json& value, const std::string& path) {
    if (!value.is_array()) {
        mismatch(path, "an array");
    }
    return value;
}

std::vector<std::string> JsonCoding::readStringArray(const Json& value, const std::string& path) {
    const Json& array = readArray(value, path);
    std::vector<std::string> result;
    result.reserve(array.size());
    for (std::size_t i = 0; i < array.size(); ++i) {
        result.push_back(readString(array[i], elementPath(path, i)));
    }
    return result;
}

namespace {

Json parsedOrDecodingError(std::string_view text, Json (*parse)(std::string_view)) {
    try {
        return parse(text);
    } catch (const JSONReading::Error& error) {
        if (error.reason() == JSONReading::Error::Reason::nestedTooDeeply) {
            throw DecodingError(DecodingError::Kind::dataCorrupted, "", error.what());
        }
        throw DecodingError(DecodingError::Kind::dataCorrupted, "", "The given data was not valid JSON");
    }
}

} // namespace

Json JsonCoding::parse(std::string_view text) {
    return parsedOrDecodingError(text, [](std::string_view json) { return JSONReading::parseOrdered(json); });
}

Json JsonCoding::parseReadingHugeNumbersAsNull(std::string_view text) {
    return parsedOrDecodingError(
        text, [](std::string_view json) { return JSONReading::parseOrderedReadingHugeNumbersAsNull(json); });
}

std::string JsonCoding::encode(const Json& value) { return FoundationJSONWriter().write(value); }

std::string JsonCoding::childPath(const std::string& path, std::string_view key) {
    if (path.empty()) {
        return std::string(key);
    }
    return path + "." + std::string(key);
}

} // namespace velmora
