#pragma once

#include "app/collaboration/AccessLevel.hpp"
#include "app/collaboration/PinboardTint.hpp"
#include "app/collaboration/SharedPinboard.hpp"
#include "app/model/color/FolderColor.hpp"
#include "platform/foundation/Dates.hpp"

#include <optional>
#include <string>
#include <vector>

namespace velmora {

// What the row of one pinboard in the browser's sections shows. The row keeps
// the whole record as its selection tag.
struct PinboardRowContent {
    // The access badge at the row's end.
    struct Badge {
        std::string name;
        std::string symbol;
        PinboardTint tint = PinboardTint::gray;
        bool operator==(const Badge&) const = default;
    };
    // One entry of the row's context menu; a divider has no title.
    struct MenuEntry {
        enum class Kind { open, share, manageMembers, divider, copyLink, deleteBoard };
        Kind kind = Kind::divider;
        std::string title;
        bool destructive = false;
        bool operator==(const MenuEntry&) const = default;
    };

    // What choosing a menu entry does in the browser. The entries that have nothing to do in
    // this build tell the user so instead of doing nothing.
    struct MenuAction {
        enum class Kind { none, select, openShare, openMemberManagement, notice };
        Kind kind = Kind::none;
        // The notice's text for Kind::notice.
        std::string notice;
        bool operator==(const MenuAction&) const = default;
    };
    static constexpr const char* copyLinkUnavailableText =
        "Pinboard share links are not available in this build, so there is no link to copy.";
    static constexpr const char* deleteFromDetailText =
        "To delete this pinboard, open it and choose Delete Pinboard from its menu.";

    SharedPinboard pinboard;
    // The tile: the pinboard's symbol in white over its colour.
    std::string icon;
    FolderColor color = FolderColor::blue;
    std::string name;
    // "person.2" after the name, only for a shared pinboard.
    std::optional<std::string> sharedSymbol;
    // The statistics counters, not the lengths of the lists.
    std::string memberCountText;
    std::string itemCountText;
    // Shown relative to now when set.
    std::optional<Date> lastActivity;
    Badge badge;
    std::vector<MenuEntry> contextMenu;

    static PinboardRowContent make(const SharedPinboard& pinboard);
    // "Owner" / "crown" / purple ... "Restricted" / "lock" / gray.
    static Badge badgeFor(AccessLevel level);
    // Open, Share and Manage Members as the level allows, Copy Link always,
    // Delete for the owner only.
    static std::vector<MenuEntry> contextMenuFor(AccessLevel level);
    // "Open" selects the row's pinboard, "Share" and "Manage Members" open their sheets, "Copy
    // Link" and "Delete" show their notices; a divider does nothing.
    static MenuAction actionFor(MenuEntry::Kind entry);
    // A time shown as a duration from `now` that the widget keeps current, in its two largest
    // units ("2 days, 3 hr", "5 hr, 1 min", "4 min, 9 sec", "12 sec"); past and future alike.
    static std::string relativeText(Date date, Date now);

    static constexpr const char* memberSymbol = "person";
    static constexpr const char* itemSymbol = "doc";
};

} // namespace velmora
