#pragma once

#include "app/search/NamedEntity.hpp"
#include "app/search/SearchIntent.hpp"

#include <optional>
#include <string>
#include <vector>

namespace velmora {

// The analysis of one typed query; never stored.
struct QueryAnalysis {
    std::string originalQuery;
    // Lower-cased words without stop words, repeats kept.
    std::vector<std::string> tokens;
    // The dominant language as a BCP 47 code ("en"), absent when none is recognised.
    std::optional<std::string> language;
    SearchIntent intent = SearchIntent::general;
    std::vector<NamedEntity> entities;
    std::optional<std::string> sentiment;
    std::optional<std::vector<float>> embedding;
};

} // namespace velmora
