#pragma once

#include "app/model/json/RawValue.hpp"
#include "app/model/json/Json.hpp"
#include "platform/foundation/Dates.hpp"
#include "platform/foundation/Uuid.hpp"

#include <array>
#include <map>
#include <set>
#include <string>
#include <string_view>

namespace velmora {

// The kinds of event a pinboard's activity feed records.
enum class ActivityAction {
    created,
    updated,
    deleted,
    shared,
    unshared,
    memberAdded,
    memberRemoved,
    memberRoleChanged,
    itemAdded,
    itemRemoved,
    itemMoved,
    settingsChanged,
    invitationSent,
    invitationAccepted,
    invitationDeclined,
    commentAdded,
    reactionAdded,
};

inline constexpr std::array<ActivityAction, 17> allActivityActions{
    ActivityAction::created,
    ActivityAction::updated,
    ActivityAction::deleted,
    ActivityAction::shared,
    ActivityAction::unshared,
    ActivityAction::memberAdded,
    ActivityAction::memberRemoved,
    ActivityAction::memberRoleChanged,
    ActivityAction::itemAdded,
    ActivityAction::itemRemoved,
    ActivityAction::itemMoved,
    ActivityAction::settingsChanged,
    ActivityAction::invitationSent,
    ActivityAction::invitationAccepted,
    ActivityAction::invitationDeclined,
    ActivityAction::commentAdded,
    ActivityAction::reactionAdded,
};

// Lower case with underscores: "member_role_changed".
std::string_view rawValue(ActivityAction action);
template <>
std::optional<ActivityAction> fromRawValue<ActivityAction>(std::string_view raw);
// Title case with spaces: "Role Changed".
std::string_view displayName(ActivityAction action);
// The symbol shown beside the entry.
std::string_view icon(ActivityAction action);

// One entry of a pinboard's activity feed.
struct CollaborationActivity {
    Uuid id;
    Uuid userId;
    Uuid pinboardId;
    ActivityAction action = ActivityAction::created;
    Date timestamp;
    std::map<std::string, std::string> details;
    std::set<std::string> affectedItemIds;

    // All seven keys, always ("details": {} and "affectedItemIds": [] when empty).
    Json toJson() const;
    // Throws DecodingError; every key is required.
    static CollaborationActivity fromJson(const Json& value, const std::string& path = "");

    bool operator==(const CollaborationActivity&) const = default;
};

} // namespace velmora
