/*
 * Turns a user's collaboration defaults into a JSON object and back. Both directions spell the
 * same five keys, and the two nested settings groups go through their own converters, so a key
 * changed on one side alone makes reading reject what writing produced.
 */
#include "app/collaboration/UserPreferences.hpp"

#include "app/model/json/JsonObjectReader.hpp"

namespace velmora {

Json UserPreferences::toJson() const {
    Json object = Json::object();
    object["defaultRole"] = std::string(rawValue(defaultRole));
    object["autoAcceptInvitations"] = autoAcceptInvitations;
    object["notificationSettings"] = notificationSettings.toJson();
    object["shareByDefault"] = shareByDefault;
    object["defaultShareSettings"] = defaultShareSettings.toJson();
    return object;
}

UserPreferences UserPreferences::fromJson(const Json& value, const std::string& path) {
    const JsonObjectReader reader(value, path);
    UserPreferences preferences;
    preferences.defaultRole = reader.requiredRawValue<PinboardRole>("defaultRole");
    preferences.autoAcceptInvitations = reader.requiredBool("autoAcceptInvitations");
    // The nested value travels with its own key's path, since its parser sees only that fragment.
    preferences.notificationSettings =
        NotificationSettings::fromJson(reader.required("notificationSettings"), reader.pathOf("notificationSettings"));
    preferences.shareByDefault = reader.requiredBool("shareByDefault");
    preferences.defaultShareSettings =
        ShareSettings::fromJson(reader.required("defaultShareSettings"), reader.pathOf("defaultShareSettings"));
    return preferences;
}

} // namespace velmora
