#pragma once

#include "app/model/VelmoraItem.hpp"
#include "app/model/json/Json.hpp"
#include "app/search/ContentMetadata.hpp"
#include "app/search/MatchType.hpp"
#include "app/search/TextHighlight.hpp"
#include "platform/foundation/Uuid.hpp"

#include <string>
#include <vector>

namespace velmora {

// One ranked hit of a search. `id` is fresh for every hit made, never the
// clip's id; `item` is the clip, held by value; a higher `score` is better.
struct SearchResult {
    Uuid id;
    VelmoraItem item;
    float score = 0;
    MatchType matchType = MatchType::keyword;
    std::vector<TextHighlight> highlights;
    ContentMetadata metadata;

    // Writing a score that is not finite throws (JSON cannot express it).
    Json toJson() const;
    static SearchResult fromJson(const Json& value, const std::string& path = "");
};

} // namespace velmora
