/*
 * Builds the preview's tags in one pass over the permission set, copying each label from
 * MemberTexts into a string the tag owns.
 */
#include "app/collaboration/PermissionsPreviewContent.hpp"

#include "app/collaboration/MemberTexts.hpp"

namespace velmora {

PermissionsPreviewContent PermissionsPreviewContent::of(const std::set<Permission>& permissions) {
    PermissionsPreviewContent content;
    for (const Permission permission : permissions)
        content.tags.push_back({permission, std::string(MemberTexts::permissionLabel(permission))});
    return content;
}

} // namespace velmora
