#pragma once

#include "app/model/json/Json.hpp"

#include <cstdint>
#include <string>

namespace velmora {

// One tagged token of a text: its text, the tag the name tagger gave it, and
// where it stands, in UTF-16 code units from the start of the text.
struct NamedEntity {
    std::string text;
    std::string typeRawValue;
    std::int64_t location = 0;
    std::int64_t length = 0;

    Json toJson() const;
    static NamedEntity fromJson(const Json& value, const std::string& path = "");
};

} // namespace velmora
