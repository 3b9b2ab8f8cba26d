#pragma once

#include "app/collaboration/NotificationSettings.hpp"
#include "app/model/json/RawValue.hpp"
#include "app/model/json/Json.hpp"
#include "platform/foundation/Dates.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// A pinboard's policy for concurrent edits.
enum class ConflictResolution { lastWriteWins, firstWriteWins, mergeChanges, manualResolve };

inline constexpr std::array<ConflictResolution, 4> allConflictResolutions{
    ConflictResolution::lastWriteWins, ConflictResolution::firstWriteWins, ConflictResolution::mergeChanges,
    ConflictResolution::manualResolve};

// "last_write_wins", "first_write_wins", "merge_changes", "manual_resolve".
std::string_view rawValue(ConflictResolution policy);
template <>
std::optional<ConflictResolution> fromRawValue<ConflictResolution>(std::string_view raw);

// The sharing options of a pinboard. A value made without arguments is the
// default share settings.
struct ShareSettings {
    bool isPublic = false;
    bool allowExternalSharing = false;
    bool requireApprovalForNewMembers = true;
    bool allowMemberInvitations = true;
    // The pinboard's own member limit; absent: none of its own.
    std::optional<std::int64_t> maxMembers;
    // When the pinboard's share links expire; absent: never.
    std::optional<Date> expirationDate;
    bool passwordProtected = false;
    // The share password's verifier (SharePasswordVerifier), never the password.
    std::optional<std::string> sharePassword;
    bool linkSharingEnabled = false;
    bool readOnlyLinkEnabled = false;
    bool downloadEnabled = true;
    bool allowComments = true;
    bool allowReactions = true;
    NotificationSettings notificationSettings;

    // Sets `sharePassword` to a fresh verifier of `password`; an empty entry
    // leaves it absent. The password itself is not kept.
    void setSharePassword(std::string_view password);
    // Whether `password` is the one whose verifier is stored; false when none is.
    bool sharePasswordMatches(std::string_view password) const;

    // The ten Booleans and "notificationSettings", plus the three optional keys when present.
    Json toJson() const;
    // Throws DecodingError; "maxMembers", "expirationDate" and "sharePassword" may be missing or null.
    static ShareSettings fromJson(const Json& value, const std::string& path = "");

    bool operator==(const ShareSettings&) const = default;
};

} // namespace velmora
