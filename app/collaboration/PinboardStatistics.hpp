#pragma once

#include "app/collaboration/CollaborationActivity.hpp"
#include "app/model/ClipboardContentType.hpp"
#include "app/model/json/Json.hpp"
#include "platform/foundation/Dates.hpp"
#include "platform/foundation/Uuid.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace velmora {

// The summary of a pinboard's contents and activity. A value made without
// arguments is the empty statistics.
struct PinboardStatistics {
    std::int64_t totalItems = 0;
    std::int64_t totalMembers = 0;
    std::int64_t totalSize = 0;
    std::optional<Uuid> mostActiveUser;
    std::optional<ClipboardContentType> mostCommonContentType;
    // A kind with no entry has had no activity.
    std::map<ActivityAction, std::int64_t> activityCount;
    std::optional<Date> lastActivity;
    std::int64_t createdThisWeek = 0;
    std::int64_t createdThisMonth = 0;

    static PinboardStatistics empty() { return {}; }

    // "activityCount" is an array of alternating raw values and counts.
    Json toJson() const;
    // Throws DecodingError. In "activityCount" a later pair of the same kind wins.
    static PinboardStatistics fromJson(const Json& value, const std::string& path = "");

    bool operator==(const PinboardStatistics&) const = default;
};

} // namespace velmora
