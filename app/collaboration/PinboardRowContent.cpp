#include "app/collaboration/PinboardRowContent.hpp"

namespace velmora {

PinboardRowContent PinboardRowContent::make(const SharedPinboard& pinboard) {
    PinboardRowContent row;
    row.pinboard = pinboard;
    row.icon = pinboard.icon;
    row.color = pinboard.color;
    row.name = pinboard.name;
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
    return {"Restricted", "lock", PinboardTint::gray};
}

std::vector<PinboardRowContent::MenuEntry> PinboardRowContent::contextMenuFor(AccessLevel level) {
    using Kind = MenuEntry::Kind;
    std::vector<MenuEntry> entries{{Kind::open, "Open", false}};
    if (canEditContent(level)) entries.push_back({Kind::share, "Share", false});
    if (canManageMembers(level)) entries.push_back({Kind::manageMembers, "Manage Members", false});
    entries.push_back({Kind::divider, "", false});
    entries.push_back({Kind::copyLink, "Copy Link", false});
    if (level == AccessLevel::owner) {
        entries.push_back({Kind::divider, "", false});
        entries.push_back({Kind::deleteBoard, "Delete", true});
    }
    return entries;
}

} // namespace velmora
