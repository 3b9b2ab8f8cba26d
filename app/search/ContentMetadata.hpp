#pragma once

#include "app/model/json/Json.hpp"
#include "app/search/ContentCategory.hpp"
#include "app/search/NamedEntity.hpp"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace velmora {

// The search index's analysis of one clip, kept per clip id.
struct ContentMetadata {
    std::string itemId;
    std::optional<std::string> languageCode;
    std::set<ContentCategory> categories;
    std::vector<std::string> keyPhrases;
    std::vector<NamedEntity> entities;
    std::optional<std::string> sentiment;
    std::optional<std::string> summary;
    std::int64_t wordCount = 0;
    std::int64_t characterCount = 0;
    std::optional<std::string> ocrText;
    bool hasOCRData = false;

    // The record a hit gets when the index holds none for its clip.
    static ContentMetadata empty(std::string itemId);

    // Absent optionals are left out; a repeated category reads once.
    Json toJson() const;
    static ContentMetadata fromJson(const Json& value, const std::string& path = "");
};

} // namespace velmora
