/*
 * Gives each notification kind its raw value, its label and the key its switch is kept under. The
 * raw value is the base of the other lookups: fromRawValue searches by it and defaultsKey is built
 * from it, so changing one cuts off what was stored under the old name. The label is display text
 * and plays no part in storage.
 */
#include "app/collaboration/NotificationPreference.hpp"

namespace velmora {

std::string_view rawValue(NotificationPreference preference) {
    switch (preference) {
    case NotificationPreference::newMembers:
        return "newMembers";
    case NotificationPreference::contentChanges:
        return "contentChanges";
    case NotificationPreference::comments:
        return "comments";
    case NotificationPreference::mentions:
        return "mentions";
    case NotificationPreference::invitations:
        return "invitations";
    case NotificationPreference::securityAlerts:
        return "securityAlerts";
    }
    return {};
}

// The search covers the members of allNotificationPreferences, so a new enumerator must be added
// to that array as well as to rawValue.
template <>
std::optional<NotificationPreference> fromRawValue<NotificationPreference>(std::string_view raw) {
    return memberWithRawValue<NotificationPreference>(allNotificationPreferences, raw);
}

std::string_view label(NotificationPreference preference) {
    switch (preference) {
    case NotificationPreference::newMembers:
        return "New Members";
    case NotificationPreference::contentChanges:
        return "Content Changes";
    case NotificationPreference::comments:
        return "Comments";
    case NotificationPreference::mentions:
        return "Mentions";
    case NotificationPreference::invitations:
        return "Invitations";
    case NotificationPreference::securityAlerts:
        return "Security Alerts";
    }
    return {};
}

// For mentions the key is "notification_mentions".
std::string defaultsKey(NotificationPreference preference) {
    return "notification_" + std::string(rawValue(preference));
}

} // namespace velmora
