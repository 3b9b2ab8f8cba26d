#pragma once

#include "app/security/access/Permission.hpp"

#include <set>
#include <string>
#include <vector>

namespace velmora {

// The permissions an invitation grants, as the tags under "Your Permissions":
// one tag per permission of the set, in the set's order; an empty set gives
// the heading over no tags. The widget lays them out in columns of at least
// 150 points.
struct PermissionsPreviewContent {
    static constexpr const char* heading = "Your Permissions";
    static constexpr const char* tagSymbolName = "checkmark.circle.fill";
    static constexpr int minimumColumnWidth = 150;

    struct Tag {
        Permission permission;
        std::string label;
        friend bool operator==(const Tag&, const Tag&) = default;
    };
    std::vector<Tag> tags;

    static PermissionsPreviewContent of(const std::set<Permission>& permissions);

    friend bool operator==(const PermissionsPreviewContent&, const PermissionsPreviewContent&) = default;
};

} // namespace velmora
