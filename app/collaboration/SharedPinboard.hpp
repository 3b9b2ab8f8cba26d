#pragma once

#include "app/collaboration/AccessLevel.hpp"
#include "app/collaboration/CollaborationActivity.hpp"
#include "app/collaboration/PinboardInvitation.hpp"
#include "app/collaboration/PinboardMember.hpp"
#include "app/collaboration/PinboardStatistics.hpp"
#include "app/collaboration/ShareSettings.hpp"
#include "app/collaboration/User.hpp"
#include "app/model/color/FolderColor.hpp"
#include "app/model/json/Json.hpp"
#include "platform/foundation/Dates.hpp"
#include "platform/foundation/Uuid.hpp"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace velmora {

// A named, coloured collection of history clips (by id) that its creator shares
// with others. Identity in lists is `id`; equality covers every field, the
// member, invitation and activity lists in order and the clip ids as a set.
struct SharedPinboard {
    Uuid id;
    std::string name;
    std::optional<std::string> description;
    std::string icon;
    FolderColor color = FolderColor::blue;
    std::set<std::string> itemIds;
    Date createdAt;
    Date modifiedAt;
    User createdBy;
    std::int64_t sortOrder = 0;
    bool isShared = false;
    ShareSettings shareSettings;
    std::vector<PinboardMember> members;
    std::vector<PinboardInvitation> invitations;
    // The current user's access as stored with the pinboard.
    AccessLevel accessLevel = AccessLevel::viewer;
    std::string encryptionKeyId;
    std::int64_t syncVersion = 1;
    std::optional<Date> lastSyncedAt;
    ConflictResolution conflictResolutionPolicy = ConflictResolution::lastWriteWins;
    std::vector<CollaborationActivity> activityFeed;
    PinboardStatistics statistics;

    // Nineteen keys, plus "description" and "lastSyncedAt" when present.
    Json toJson() const;
    // Throws DecodingError; only "description" and "lastSyncedAt" may be missing
    // or null. A nested record that fails fails the whole pinboard.
    static SharedPinboard fromJson(const Json& value, const std::string& path = "");

    bool operator==(const SharedPinboard&) const = default;
};

} // namespace velmora
