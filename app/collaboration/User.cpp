/*
 * Maps a user and its status to and from their text and JSON forms. toJson and fromJson use the
 * same keys, so a field added to one has to be added to the other; nested values are read with
 * their own path under the given one.
 */
#include "app/collaboration/User.hpp"

#include "app/collaboration/CollaborationCoding.hpp"

namespace velmora {

std::string_view rawValue(UserStatus status) {
    switch (status) {
    case UserStatus::active:
        return "active";
    case UserStatus::inactive:
        return "inactive";
    case UserStatus::suspended:
        return "suspended";
    case UserStatus::deleted:
        return "deleted";
    }
    return {};
}

template <>
std::optional<UserStatus> fromRawValue<UserStatus>(std::string_view raw) {
    // Reading looks the text up among allUserStatuses, so a new status belongs in that list as
    // well as in the switch above.
    return memberWithRawValue<UserStatus>(allUserStatuses, raw);
}

User User::fallback(Date now) {
    // Each call draws a new random id, so two fallback users are distinct even with the same time.
    return User{Uuid::random(), "unknown", "Unknown",         std::nullopt, std::nullopt, {}, now,
                std::nullopt,   {},        UserStatus::active};
}

Json User::toJson() const {
    Json object = Json::object();
    object["id"] = CollaborationCoding::uuid(id);
    object["email"] = email;
    object["name"] = name;
    // Unset optionals leave their key out instead of writing null; fromJson reads those keys as
    // optional.
    if (avatar) {
        object["avatar"] = JsonCoding::bytes(*avatar);
    }
    if (publicKey) {
        object["publicKey"] = JsonCoding::bytes(*publicKey);
    }
    object["deviceIds"] = CollaborationCoding::textSet(deviceIds);
    object["joinedAt"] = JsonCoding::date(joinedAt);
    if (lastSeen) {
        object["lastSeen"] = JsonCoding::date(*lastSeen);
    }
    object["preferences"] = preferences.toJson();
    object["status"] = std::string(rawValue(status));
    return object;
}

User User::fromJson(const Json& value, const std::string& path) {
    const JsonObjectReader reader(value, path);
    User user;
    user.id = CollaborationCoding::requiredUuid(reader, "id");
    user.email = reader.requiredString("email");
    user.name = reader.requiredString("name");
    user.avatar = reader.optionalBytes("avatar");
    user.publicKey = reader.optionalBytes("publicKey");
    user.deviceIds = CollaborationCoding::readTextSet(reader.required("deviceIds"), reader.pathOf("deviceIds"));
    user.joinedAt = reader.requiredDate("joinedAt");
    user.lastSeen = reader.optionalDate("lastSeen");
    user.preferences = UserPreferences::fromJson(reader.required("preferences"), reader.pathOf("preferences"));
    user.status = reader.requiredRawValue<UserStatus>("status");
    return user;
}

} // namespace velmora
