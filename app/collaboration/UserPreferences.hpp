#pragma once

#include "app/collaboration/NotificationSettings.hpp"
#include "app/collaboration/ShareSettings.hpp"
#include "app/model/json/Json.hpp"
#include "app/security/access/PinboardRole.hpp"

#include <string>

namespace velmora {

// A collaboration user's defaults. A value made without arguments is the
// default preferences.
struct UserPreferences {
    PinboardRole defaultRole = PinboardRole::viewer;
    bool autoAcceptInvitations = false;
    NotificationSettings notificationSettings;
    bool shareByDefault = false;
    ShareSettings defaultShareSettings;

    // All five keys, always.
    Json toJson() const;
    // Throws DecodingError; every key is required.
    static UserPreferences fromJson(const Json& value, const std::string& path = "");

    bool operator==(const UserPreferences&) const = default;
};

} // namespace velmora
