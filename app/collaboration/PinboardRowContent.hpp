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

    static constexpr const char* memberSymbol = "person";
    static constexpr const char* itemSymbol = "doc";
};

} // namespace velmora
