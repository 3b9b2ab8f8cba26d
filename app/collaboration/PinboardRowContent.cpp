/*
 * Prepares what one pinboard row displays and what its menu entries do. PinboardRowContent::make
 * copies the pinboard's values and derives badge and menu from its access level; actionFor
 * translates a menu entry into an action for the caller to carry out. The row stores the last
 * activity as a date, and relativeText words it against whatever moment it is given, so the text
 * can be refreshed without rebuilding the row.
 */
#include "app/collaboration/PinboardRowContent.hpp"

#include <cmath>
#include <cstdint>

namespace velmora {

PinboardRowContent PinboardRowContent::make(const SharedPinboard& pinboard) {
    PinboardRowContent row;
    row.pinboard = pinboard;
    row.icon = pinboard.icon;
    row.color = pinboard.color;
    row.name = pinboard.name;
    // Otherwise sharedSymbol keeps its default.
    if (pinboard.isShared) row.sharedSymbol = "person.2";
    row.memberCountText = std::to_string(pinboard.statistics.totalMembers);
    row.itemCountText = std::to_string(pinboard.statistics.totalItems);
    row.lastActivity = pinboard.statistics.lastActivity;
    row.badge = badgeFor(pinboard.accessLevel);
    row.contextMenu = contextMenuFor(pinboard.accessLevel);
    return row;
}

PinboardRowContent::Badge PinboardRowContent::badgeFor(AccessLevel level) {
    switch (level) {
    case AccessLevel::owner:
        return {"Owner", "crown", PinboardTint::purple};
    case AccessLevel::admin:
        return {"Administrator", "key", PinboardTint::orange};
    case AccessLevel::editor:
        return {"Editor", "pencil", PinboardTint::blue};
    case AccessLevel::viewer:
        return {"Viewer", "eye", PinboardTint::green};
    case AccessLevel::restricted:
        return {"Restricted", "lock", PinboardTint::gray};
    }
    // A value outside the enum gets the same badge as restricted.
    return {"Restricted", "lock", PinboardTint::gray};
}

std::vector<PinboardRowContent::MenuEntry> PinboardRowContent::contextMenuFor(AccessLevel level) {
    using Kind = MenuEntry::Kind;
    std::vector<MenuEntry> entries{{Kind::open, "Open", false}};
    if (canEditContent(level)) entries.push_back({Kind::share, "Share", false});
    if (canManageMembers(level)) entries.push_back({Kind::manageMembers, "Manage Members", false});
    // Added unconditionally, since Open always precedes it and Copy Link always follows. The
    // owner's second divider comes together with Delete, so no menu ends in a divider or has two
    // in a row.
    entries.push_back({Kind::divider, "", false});
    entries.push_back({Kind::copyLink, "Copy Link", false});
    if (level == AccessLevel::owner) {
        entries.push_back({Kind::divider, "", false});
        entries.push_back({Kind::deleteBoard, "Delete", true});
    }
    return entries;
}

PinboardRowContent::MenuAction PinboardRowContent::actionFor(MenuEntry::Kind entry) {
    using Kind = MenuEntry::Kind;
    using Action = MenuAction::Kind;
    switch (entry) {
    case Kind::open:
        return {Action::select, ""};
    case Kind::share:
        return {Action::openShare, ""};
    case Kind::manageMembers:
        return {Action::openMemberManagement, ""};
    // This entry and Delete result in a notice with a text to show; the other actions carry an
    // empty text.
    case Kind::copyLink:
        return {Action::notice, copyLinkUnavailableText};
    case Kind::deleteBoard:
        return {Action::notice, deleteFromDetailText};
    // A divider is not a command, so it ends in the none action below.
    case Kind::divider:
        break;
    }
    return {Action::none, ""};
}

std::string PinboardRowContent::relativeText(Date date, Date now) {
    // The sign is dropped: five minutes ahead and five minutes ago both read "5 min".
    const double distance = std::fabs(date.timeIntervalSince(now));
    const auto seconds = static_cast<std::int64_t>(std::floor(distance));
    // Each remainder strips the larger units first: 93,784 seconds give 1 day, 2 hours, 3 minutes
    // and 4 seconds, shown as "1 day, 2 hr".
    const std::int64_t days = seconds / 86400;
    const std::int64_t hours = seconds % 86400 / 3600;
    const std::int64_t minutes = seconds % 3600 / 60;
    const std::int64_t rest = seconds % 60;
    auto part = [](std::int64_t count, const char* unit) { return std::to_string(count) + " " + unit; };
    auto pair = [&](std::string first, std::int64_t count, const char* unit) {
        // A zero second unit is left out and no smaller one takes its place: 7,230 seconds read "2
        // hr", not "2 hr, 30 sec".
        return count == 0 ? first : first + ", " + part(count, unit);
    };
    if (days > 0) return pair(part(days, days == 1 ? "day" : "days"), hours, "hr");
    if (hours > 0) return pair(part(hours, "hr"), minutes, "min");
    if (minutes > 0) return pair(part(minutes, "min"), rest, "sec");
    // Anything under a minute ends here, including no distance at all, which reads "0 sec".
    return part(rest, "sec");
}

} // namespace velmora
