#pragma once

#include "app/model/JsonCoding.hpp"
#include "platform/foundation/Dates.hpp"

#include <string>
#include <vector>

namespace velmora {

// One remembered search: the query as typed and when it was searched.
struct SearchHistoryEntry {
    std::string query;
    Date timestamp;

    Json toJson() const;
    static SearchHistoryEntry fromJson(const Json& value, const std::string& path = "");

    static std::string encodeList(const std::vector<SearchHistoryEntry>& entries);
    // Throws DecodingError unless the text is a JSON array of entries.
    static std::vector<SearchHistoryEntry> decodeList(std::string_view text);
};

} // namespace velmora
