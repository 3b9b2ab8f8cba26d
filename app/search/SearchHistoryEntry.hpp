#pragma once

#include "app/model/json/Json.hpp"
#include "platform/foundation/Dates.hpp"

#include <string>

namespace velmora {

// One remembered search: the query as typed and when it was searched.
struct SearchHistoryEntry {
    std::string query;
    Date timestamp;

    Json toJson() const;
    static SearchHistoryEntry fromJson(const Json& value, const std::string& path = "");
};

} // namespace velmora
