#pragma once

#include "app/collaboration/UserPreferences.hpp"
#include "app/model/json/RawValue.hpp"
#include "app/model/json/Json.hpp"
#include "platform/foundation/Bytes.hpp"
#include "platform/foundation/Dates.hpp"
#include "platform/foundation/Uuid.hpp"

#include <array>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace velmora {

// The state of a collaboration user's account.
enum class UserStatus { active, inactive, suspended, deleted };

inline constexpr std::array<UserStatus, 4> allUserStatuses{UserStatus::active, UserStatus::inactive,
                                                           UserStatus::suspended, UserStatus::deleted};

std::string_view rawValue(UserStatus status);
template <>
std::optional<UserStatus> fromRawValue<UserStatus>(std::string_view raw);

// A collaboration participant. `avatar` and `publicKey` are opaque bytes,
// carried unchanged.
struct User {
    Uuid id;
    std::string email;
    std::string name;
    std::optional<Bytes> avatar;
    std::optional<Bytes> publicKey;
    std::set<std::string> deviceIds;
    Date joinedAt;
    std::optional<Date> lastSeen;
    UserPreferences preferences;
    UserStatus status = UserStatus::active;

    // The user handed to the pinboard record reader when the manager has no
    // current user: a fresh id, "unknown", "Unknown", default preferences, active.
    static User fallback(Date now);

    // Seven keys, plus "avatar", "publicKey" and "lastSeen" when present.
    Json toJson() const;
    // Throws DecodingError; "avatar", "publicKey" and "lastSeen" may be missing or null.
    static User fromJson(const Json& value, const std::string& path = "");

    bool operator==(const User&) const = default;
};

} // namespace velmora
