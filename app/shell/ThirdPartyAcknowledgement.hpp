#pragma once

#include "app/model/json/JsonCoding.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// One open-source component the application is built with, as the
// acknowledgements sheet lists it. Identified by `id`; equal when all fields are.
//
// JSON form: an object with the keys "id", "name", "version", "revision",
// "licenseSummary", "copyright", "licenseText", "noticeText" and "directOnly".
// Texts are strings and "directOnly" a truth value; "noticeText" may be missing
// or null (absent, and left out when written). Every other key is required;
// unknown keys are ignored.
struct ThirdPartyAcknowledgement {
    std::string id;
    std::string name;
    std::string version;
    std::string revision;
    std::string licenseSummary;
    std::string copyright;
    std::string licenseText;
    std::optional<std::string> noticeText;
    // True when the entry applies only to the directly distributed build.
    bool directOnly = false;

    bool operator==(const ThirdPartyAcknowledgement&) const = default;

    Json toJson() const;
    // Throws DecodingError for a missing key or a value of the wrong type.
    static ThirdPartyAcknowledgement fromJson(const Json& value, const std::string& path = "");

    // The resource's form: one JSON array of entries. One bad entry makes the
    // whole list unreadable (DecodingError).
    static std::string encodeList(const std::vector<ThirdPartyAcknowledgement>& entries);
    static std::vector<ThirdPartyAcknowledgement> decodeList(std::string_view text);
};

} // namespace velmora
