/*
 * Codes the notification settings as a JSON object and reads them back, with the digest frequency
 * as its raw text. toJson and fromJson spell the same seven keys separately, so a key renamed in
 * one must be renamed in the other or stored settings stop reading.
 */
#include "app/collaboration/NotificationSettings.hpp"

#include "app/model/json/JsonObjectReader.hpp"

namespace velmora {

std::string_view rawValue(DigestFrequency frequency) {
    switch (frequency) {
    case DigestFrequency::realtime:
        return "realtime";
    case DigestFrequency::hourly:
        return "hourly";
    case DigestFrequency::daily:
        return "daily";
    case DigestFrequency::weekly:
        return "weekly";
    case DigestFrequency::never:
        return "never";
    }
    return {};
}

// Candidates come from allDigestFrequencies; a frequency left out of that array could be written
// but not read back.
template <>
std::optional<DigestFrequency> fromRawValue<DigestFrequency>(std::string_view raw) {
    return memberWithRawValue<DigestFrequency>(allDigestFrequencies, raw);
}

Json NotificationSettings::toJson() const {
    Json object = Json::object();
    object["newMembers"] = newMembers;
    object["contentChanges"] = contentChanges;
    object["comments"] = comments;
    object["mentions"] = mentions;
    object["invitations"] = invitations;
    object["securityAlerts"] = securityAlerts;
    object["digestFrequency"] = std::string(rawValue(digestFrequency));
    return object;
}

// The struct's defaults do not stand in for missing keys. The first field that fails ends the read
// by exception, so no half-filled settings reach the caller.
NotificationSettings NotificationSettings::fromJson(const Json& value, const std::string& path) {
    const JsonObjectReader reader(value, path);
    NotificationSettings settings;
    settings.newMembers = reader.requiredBool("newMembers");
    settings.contentChanges = reader.requiredBool("contentChanges");
    settings.comments = reader.requiredBool("comments");
    settings.mentions = reader.requiredBool("mentions");
    settings.invitations = reader.requiredBool("invitations");
    settings.securityAlerts = reader.requiredBool("securityAlerts");
    settings.digestFrequency = reader.requiredRawValue<DigestFrequency>("digestFrequency");
    return settings;
}

} // namespace velmora
