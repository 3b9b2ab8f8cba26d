#pragma once

#include "app/model/json/DecodingError.hpp"
#include "app/model/json/Json.hpp"
#include "app/model/json/RawValue.hpp"
#include "platform/foundation/Bytes.hpp"
#include "platform/foundation/Dates.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora {

// The value forms of the records' JSON, as the platform's default JSON coder writes and
// reads them: dates as seconds since 2001-01-01, bytes as padded standard Base64,
// enumerations as their raw values. Readers are strict: a value of the wrong JSON type
// throws DecodingError naming `path`.
class JsonCoding {
public:
    static Json date(Date date);
    static Json bytes(std::span<const std::uint8_t> bytes);
    // A 32-bit float is written in its own shortest form (0.8f as 0.8, not 0.800000011920929).
    static Json float32(float value);

    static std::string readString(const Json& value, const std::string& path);
    static bool readBool(const Json& value, const std::string& path);
    // Integral numbers only (5 and 5.0 read; 5.5, true and "5" do not).
    static std::int64_t readInt64(const Json& value, const std::string& path);
    static double readDouble(const Json& value, const std::string& path);
    static float readFloat(const Json& value, const std::string& path);
    static Date readDate(const Json& value, const std::string& path) { return Date(readDouble(value, path)); }
    static Bytes readBytes(const Json& value, const std::string& path);

    // Checks that `value` is an array and returns it.
    static const Json& readArray(const Json& value, const std::string& path);
    static std::vector<std::string> readStringArray(const Json& value, const std::string& path);
    static std::string elementPath(const std::string& path, std::size_t index) {
        return path + "[" + std::to_string(index) + "]";
    }

    template <typename Enum>
    static Enum readRawValue(const Json& value, const std::string& path) {
        std::string raw = readString(value, path);
        if (auto member = fromRawValue<Enum>(raw)) {
            return *member;
        }
        throw DecodingError(DecodingError::Kind::dataCorrupted, path, "Unknown raw value");
    }

    // Parses JSON text; text that is not JSON, or nests deeper than
    // JSONReading::defaultMaximumDepth, throws DecodingError.
    static Json parse(std::string_view text);
    // As parse, with a number too large for a double read as null rather than failing the
    // text, for records whose readers take such a value as absent.
    static Json parseReadingHugeNumbersAsNull(std::string_view text);

    // A JSON object whose long Base64-like top-level strings (a payload's picture, a record's
    // ciphertext) were left in the text rather than copied into the parsed value: `value`
    // holds "" in their place and `longStrings` each one's text, a view into the text
    // parsed, which must outlive this. Text that is not such an object parses whole.
    struct ParsedWithLongStrings {
        Json value;
        std::vector<std::pair<std::string, std::string_view>> longStrings;
        // The text of the string left out under `key`, as it stands in the JSON; none when it was parsed.
        std::optional<std::string_view> longString(std::string_view key) const;
        // A left-out string's value, and its bytes read as Base64 (DecodingError naming `path`
        // when it is not Base64).
        static std::string unescaped(std::string_view inside);
        static Bytes decodedBytes(std::string_view inside, const std::string& path);
    };
    // As parse, leaving out top-level strings of at least `shortestLeftOut` characters that are
    // all of Base64's alphabet (no escape can change such a string's value): the parse then
    // holds no copy of them, and a reader takes them straight from the text. The rest is parsed
    // by `parseWhole` (parse, or parseReadingHugeNumbersAsNull).
    static ParsedWithLongStrings parseLeavingLongStrings(std::string_view text,
                                                         std::size_t shortestLeftOut = 64 * 1024,
                                                         Json (*parseWhole)(std::string_view) = &JsonCoding::parse);
    // Bytes from Base64 text.
    static Bytes readBytes(std::string_view base64, const std::string& path);
    // The compact text the platform's default JSON encoder writes for `value`.
    // Throws FoundationJSONWriter::EncodingError for a non-finite number.
    static std::string encode(const Json& value);

    static std::string childPath(const std::string& path, std::string_view key);
};

} // namespace velmora
