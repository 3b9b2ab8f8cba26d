#pragma once

#include "app/model/json/Json.hpp"
#include "app/search/HighlightType.hpp"

#include <cstdint>
#include <string>

namespace velmora {

// One range of a hit's text to emphasise, in UTF-16 code units.
struct TextHighlight {
    std::int64_t location = 0;
    std::int64_t length = 0;
    HighlightType type = HighlightType::exactMatch;

    Json toJson() const;
    static TextHighlight fromJson(const Json& value, const std::string& path = "");
};

} // namespace velmora
