#pragma once

#include "app/model/json/Json.hpp"
#include "app/security/access/Permission.hpp"
#include "platform/foundation/Dates.hpp"
#include "platform/foundation/Uuid.hpp"

#include <cstdint>
#include <optional>
#include <set>
#include <string>

namespace velmora {

// A token that opens a shared pinboard through a share link. Nothing here
// issues or redeems one; the record only travels with its link.
struct ShareToken {
    Uuid id;
    Uuid pinboardId;
    std::string token;
    std::set<Permission> permissions;
    Uuid createdBy;
    Date createdAt;
    // Absent: the token does not expire.
    std::optional<Date> expiresAt;
    // Absent: no limit.
    std::optional<std::int64_t> maxUses;
    std::int64_t usageCount = 0;
    bool isActive = true;

    // Eight keys, plus "expiresAt" and "maxUses" when present.
    Json toJson() const;
    // Throws DecodingError; "expiresAt" and "maxUses" may be missing or null.
    static ShareToken fromJson(const Json& value, const std::string& path = "");

    bool operator==(const ShareToken&) const = default;
};

} // namespace velmora
