/*
 * Converts a pinboard's sharing options to and from JSON, maps conflict policies to their stored
 * texts, and sets or checks the share password. The password passes through SharePasswordVerifier,
 * so the JSON carries only the verifier text. Writing and reading use the same keys, and a key
 * changed on one side must change on the other.
 */
#include "app/collaboration/ShareSettings.hpp"

#include "app/collaboration/SharePasswordVerifier.hpp"
#include "app/model/json/JsonObjectReader.hpp"

namespace velmora {

std::string_view rawValue(ConflictResolution policy) {
    switch (policy) {
    case ConflictResolution::lastWriteWins:
        return "last_write_wins";
    case ConflictResolution::firstWriteWins:
        return "first_write_wins";
    case ConflictResolution::mergeChanges:
        return "merge_changes";
    case ConflictResolution::manualResolve:
        return "manual_resolve";
    }
    // Reached only by a value outside the four enumerators. The switch has no default, so a
    // compiler can warn when a new policy lacks its text.
    return {};
}

template <>
std::optional<ConflictResolution> fromRawValue<ConflictResolution>(std::string_view raw) {
    // The search covers allConflictResolutions, so a new policy must be added to that array as
    // well as to rawValue().
    return memberWithRawValue<ConflictResolution>(allConflictResolutions, raw);
}

// Replaces whatever verifier was stored, so an empty password removes an earlier one. The salt is
// fresh each time: setting the same password on two equal settings leaves them unequal. The
// passwordProtected flag is separate and is not touched here.
void ShareSettings::setSharePassword(std::string_view password) {
    sharePassword = SharePasswordVerifier::make(password);
}

bool ShareSettings::sharePasswordMatches(std::string_view password) const {
    // The presence test comes first because an absent verifier must not be dereferenced.
    return sharePassword && SharePasswordVerifier::matches(*sharePassword, password);
}

Json ShareSettings::toJson() const {
    Json object = Json::object();
    object["isPublic"] = isPublic;
    object["allowExternalSharing"] = allowExternalSharing;
    object["requireApprovalForNewMembers"] = requireApprovalForNewMembers;
    object["allowMemberInvitations"] = allowMemberInvitations;
    // Absent optionals leave their key out instead of writing null.
    if (maxMembers) {
        object["maxMembers"] = *maxMembers;
    }
    if (expirationDate) {
        object["expirationDate"] = JsonCoding::date(*expirationDate);
    }
    object["passwordProtected"] = passwordProtected;
    if (sharePassword) {
        object["sharePassword"] = *sharePassword;
    }
    object["linkSharingEnabled"] = linkSharingEnabled;
    object["readOnlyLinkEnabled"] = readOnlyLinkEnabled;
    object["downloadEnabled"] = downloadEnabled;
    object["allowComments"] = allowComments;
    object["allowReactions"] = allowReactions;
    object["notificationSettings"] = notificationSettings.toJson();
    return object;
}

// The struct's defaults do not stand in for missing keys: a required key that is absent fails the
// read, even where a default exists, as with downloadEnabled.
ShareSettings ShareSettings::fromJson(const Json& value, const std::string& path) {
    const JsonObjectReader reader(value, path);
    ShareSettings settings;
    settings.isPublic = reader.requiredBool("isPublic");
    settings.allowExternalSharing = reader.requiredBool("allowExternalSharing");
    settings.requireApprovalForNewMembers = reader.requiredBool("requireApprovalForNewMembers");
    settings.allowMemberInvitations = reader.requiredBool("allowMemberInvitations");
    settings.maxMembers = reader.optionalInt64("maxMembers");
    settings.expirationDate = reader.optionalDate("expirationDate");
    settings.passwordProtected = reader.requiredBool("passwordProtected");
    // Read as plain text without checking its form; a malformed verifier still loads and then
    // matches no password.
    settings.sharePassword = reader.optionalString("sharePassword");
    settings.linkSharingEnabled = reader.requiredBool("linkSharingEnabled");
    settings.readOnlyLinkEnabled = reader.requiredBool("readOnlyLinkEnabled");
    settings.downloadEnabled = reader.requiredBool("downloadEnabled");
    settings.allowComments = reader.requiredBool("allowComments");
    settings.allowReactions = reader.requiredBool("allowReactions");
    settings.notificationSettings =
        NotificationSettings::fromJson(reader.required("notificationSettings"), reader.pathOf("notificationSettings"));
    return settings;
}

} // namespace velmora
