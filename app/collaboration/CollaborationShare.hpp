#pragma once

#include "app/collaboration/ShareToken.hpp"
#include "app/model/json/Json.hpp"
#include "app/security/access/Permission.hpp"
#include "platform/foundation/Dates.hpp"
#include "platform/foundation/Uuid.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>

namespace velmora {

// One share link of a shared pinboard.
struct CollaborationShare {
    Uuid id;
    // The last path segment of `url`.
    std::string shareID;
    Uuid pinboardId;
    // The link's absolute address text.
    std::optional<std::string> url;
    std::set<Permission> permissions;
    Uuid createdBy;
    Date createdAt;
    Date expirationDate;
    std::int64_t usageCount = 0;
    bool isActive = true;
    std::optional<ShareToken> shareToken;

    // Not revoked, and `now` strictly before the end date.
    bool isActiveAt(Date now) const { return isActive && now < expirationDate; }

    // Nine keys, plus "url" and "shareToken" when present.
    Json toJson() const;
    // Throws DecodingError; "url" and "shareToken" may be missing or null.
    static CollaborationShare fromJson(const Json& value, const std::string& path = "");

    // Field by field, except that share tokens compare by their ids alone.
    bool operator==(const CollaborationShare& other) const;
    // Covers what equality compares, the share token by its id.
    std::size_t hashValue() const;
};

} // namespace velmora

template <>
struct std::hash<velmora::CollaborationShare> {
    std::size_t operator()(const velmora::CollaborationShare& share) const noexcept { return share.hashValue(); }
};
