#pragma once

#include "app/model/json/Json.hpp"
#include "app/security/access/Permission.hpp"
#include "app/security/access/PinboardRole.hpp"
#include "platform/foundation/Dates.hpp"
#include "platform/foundation/Uuid.hpp"

#include <optional>
#include <set>
#include <string>

namespace velmora {

// The rights a member of the role gets unless others are given: all eight for
// the owner, down to `read` alone for a guest. A fixed table.
std::set<Permission> defaultPermissions(PinboardRole role);

// One member entry of a shared pinboard. Its permissions are copied in when the
// entry is made and are never recomputed from the role.
struct PinboardMember {
    Uuid id;
    Uuid userId;
    PinboardRole role = PinboardRole::viewer;
    std::set<Permission> permissions;
    Date joinedAt;
    std::optional<Uuid> invitedBy;
    std::optional<Date> lastActivity;
    bool isActive = true;

    // A new, active entry with a fresh id that joins at `joinedAt`. An empty
    // permission set gives the role's default permissions.
    static PinboardMember make(Uuid userId, PinboardRole role, std::set<Permission> permissions,
                               std::optional<Uuid> invitedBy, Date joinedAt);

    // Six keys, plus "invitedBy" and "lastActivity" when present.
    Json toJson() const;
    // Throws DecodingError; "invitedBy" and "lastActivity" may be missing or null.
    static PinboardMember fromJson(const Json& value, const std::string& path = "");

    bool operator==(const PinboardMember&) const = default;
};

} // namespace velmora
