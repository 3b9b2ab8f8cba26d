#pragma once

#include "app/model/json/RawValue.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// The kinds of collaboration notification the settings offer a switch for; coded as its raw value.
enum class NotificationPreference { newMembers, contentChanges, comments, mentions, invitations, securityAlerts };

// In the order the switches stand on screen.
inline constexpr std::array<NotificationPreference, 6> allNotificationPreferences{
    NotificationPreference::newMembers, NotificationPreference::contentChanges, NotificationPreference::comments,
    NotificationPreference::mentions,   NotificationPreference::invitations,    NotificationPreference::securityAlerts};

// "newMembers", "contentChanges", "comments", "mentions", "invitations", "securityAlerts".
std::string_view rawValue(NotificationPreference preference);
// Only an exact, case-sensitive raw value reads.
template <>
std::optional<NotificationPreference> fromRawValue<NotificationPreference>(std::string_view raw);

// The switch's label: "New Members", "Content Changes", "Comments", "Mentions", "Invitations",
// "Security Alerts".
std::string_view label(NotificationPreference preference);
// Where the switch is kept: "notification_" and the raw value.
std::string defaultsKey(NotificationPreference preference);

} // namespace velmora
