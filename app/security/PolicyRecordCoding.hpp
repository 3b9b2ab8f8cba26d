#pragma once

#include "app/model/json/RawValue.hpp"
#include "platform/foundation/Dates.hpp"
#include "platform/foundation/Uuid.hpp"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

// Strict readers shared by the policy, organisation, single-sign-on and access
// records. A record decodes whole or not at all: every reader throws
// PolicyRecordCoding::Malformed, naming the key, and the record's decode
// turns that into "no record".
namespace velmora::PolicyRecordCoding {

class Malformed : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The value under `key`; Malformed when the key is absent or null.
const nlohmann::json& required(const nlohmann::json& object, std::string_view key);
// The value under `key`, or nothing when it is absent or null.
const nlohmann::json* optional(const nlohmann::json& object, std::string_view key);

bool boolean(const nlohmann::json& value, std::string_view key);
std::string text(const nlohmann::json& value, std::string_view key);
// A JSON integer within the signed 64-bit range.
std::int64_t integer(const nlohmann::json& value, std::string_view key);
// A UUID in its 36-character text form (either case).
Uuid uuid(const nlohmann::json& value, std::string_view key);
// "YYYY-MM-DDTHH:MM:SS" then "Z" or an offset; fractions of a second are refused,
// and so is a date that isoText could not write back in a form this reads (one
// whose offset moves it out of the years 0000 to 9999 in UTC).
Date isoDate(const nlohmann::json& value, std::string_view key);
// A JSON number of seconds since 2001-01-01 00:00:00 UTC, within the same
// years as isoDate, since a record read with these dates may be stored with
// ISO 8601 ones.
Date referenceDate(const nlohmann::json& value, std::string_view key);
// The ISO 8601 text written for a date: whole seconds, UTC, "Z".
std::string isoText(Date date);

// A member named by its exact raw value.
template <typename Enum>
Enum member(const nlohmann::json& value, std::string_view key) {
    if (!value.is_string()) throw Malformed(std::string(key) + " is not a text");
    const auto found = fromRawValue<Enum>(value.get_ref<const std::string&>());
    if (!found) throw Malformed(std::string(key) + " names no known value");
    return *found;
}

} // namespace velmora::PolicyRecordCoding
