#include "app/security/PolicyRecordCoding.hpp"

#include <cmath>
#include <stdexcept>

namespace velmora::PolicyRecordCoding {

namespace {

[[noreturn]] void policyRecordFail(std::string_view key, const char* what) {
    throw Malformed(std::string(key) + " " + what);
}

// A date these records hold may be stored again as ISO 8601 text, whose year
// has four digits (the administrator policy always is): a date outside the
// years 0000 to 9999 (UTC) would be stored as a text that no longer reads, and
// the record would be lost at the next launch. Such a date makes the record
// malformed when it is read.
Date writableDate(Date date, std::string_view key) {
    std::string text;
    try {
        text = date.iso8601String();
    } catch (const std::invalid_argument&) {
        policyRecordFail(key, "is out of range");
    }
    if (!Date::parseISO8601(text)) policyRecordFail(key, "is out of range");
    return date;
}

} // namespace

const nlohmann::json& required(const nlohmann::json& object, std::string_view key) {
    const nlohmann::json* value = optional(object, key);
    if (!value) policyRecordFail(key, "is missing");
    return *value;
}

const nlohmann::json* optional(const nlohmann::json& object, std::string_view key) {
    if (!object.is_object()) throw Malformed("the record is not a JSON object");
    const auto it = object.find(std::string(key));
    if (it == object.end() || it->is_null()) return nullptr;
    return &*it;
}

bool boolean(const nlohmann::json& value, std::string_view key) {
    if (!value.is_boolean()) policyRecordFail(key, "is not a Boolean");
    return value.get<bool>();
}

std::string text(const nlohmann::json& value, std::string_view key) {
    if (!value.is_string()) policyRecordFail(key, "is not a text");
    return value.get<std::string>();
}

std::int64_t integer(const nlohmann::json& value, std::string_view key) {
    if (value.is_number_integer()) {
        if (value.is_number_unsigned() && value.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) {
            policyRecordFail(key, "is out of range");
        }
        return value.get<std::int64_t>();
    }
    policyRecordFail(key, "is not an integer");
}

Uuid uuid(const nlohmann::json& value, std::string_view key) {
    if (!value.is_string()) policyRecordFail(key, "is not a text");
    const auto parsed = Uuid::parse(value.get_ref<const std::string&>());
    if (!parsed) policyRecordFail(key, "is not a UUID");
    return *parsed;
}

Date isoDate(const nlohmann::json& value, std::string_view key) {
    if (!value.is_string()) policyRecordFail(key, "is not an ISO 8601 date");
    const auto& raw = value.get_ref<const std::string&>();
    if (raw.find('.') != std::string::npos) policyRecordFail(key, "is not an ISO 8601 date");
    const auto parsed = Date::parseISO8601(raw);
    if (!parsed) policyRecordFail(key, "is not an ISO 8601 date");
    // "9999-12-31T23:30:00-01:00" is a day into the year 10000.
    return writableDate(*parsed, key);
}

Date referenceDate(const nlohmann::json& value, std::string_view key) {
    if (!value.is_number()) policyRecordFail(key, "is not a number of seconds");
    const double seconds = value.get<double>();
    if (!std::isfinite(seconds)) policyRecordFail(key, "is not a number of seconds");
    return writableDate(Date(seconds), key);
}

std::string isoText(Date date) { return date.iso8601String(); }

} // namespace velmora::PolicyRecordCoding
