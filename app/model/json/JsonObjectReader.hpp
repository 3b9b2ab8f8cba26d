#pragma once

#include "app/model/json/JsonCoding.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// Reads the members of one JSON object strictly. Required values throw DecodingError when
// missing, null or mistyped; optional values read a missing key and null alike as absent
// but still throw when present with the wrong type. Unknown keys are ignored.
class JsonObjectReader {
public:
    // Throws DecodingError when `value` is not an object.
    JsonObjectReader(const Json& value, std::string path);
    // The object of `parsed`: its strings and bytes left in the text are read from there.
    JsonObjectReader(const JsonCoding::ParsedWithLongStrings& parsed, std::string path);

    // The value under `key`, or nullptr when the key is missing or holds null.
    const Json* find(std::string_view key) const;
    const Json& required(std::string_view key) const;
    std::string pathOf(std::string_view key) const { return JsonCoding::childPath(path_, key); }
    const std::string& path() const { return path_; }

    std::string requiredString(std::string_view key) const;
    std::optional<std::string> optionalString(std::string_view key) const;
    bool requiredBool(std::string_view key) const;
    std::optional<bool> optionalBool(std::string_view key) const;
    std::int64_t requiredInt64(std::string_view key) const;
    std::optional<std::int64_t> optionalInt64(std::string_view key) const;
    float requiredFloat(std::string_view key) const;
    Date requiredDate(std::string_view key) const;
    std::optional<Date> optionalDate(std::string_view key) const;
    Bytes requiredBytes(std::string_view key) const;
    std::optional<Bytes> optionalBytes(std::string_view key) const;

    template <typename Enum>
    Enum requiredRawValue(std::string_view key) const {
        return JsonCoding::readRawValue<Enum>(required(key), pathOf(key));
    }
    template <typename Enum>
    std::optional<Enum> optionalRawValue(std::string_view key) const {
        const Json* value = find(key);
        if (value == nullptr) {
            return std::nullopt;
        }
        return JsonCoding::readRawValue<Enum>(*value, pathOf(key));
    }

private:
    std::optional<std::string_view> longString(std::string_view key) const {
        return parsed_ != nullptr ? parsed_->longString(key) : std::nullopt;
    }

    const Json& object_;
    std::string path_;
    const JsonCoding::ParsedWithLongStrings* parsed_ = nullptr;
};

} // namespace velmora
