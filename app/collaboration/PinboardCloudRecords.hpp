#pragma once

#include "app/cloudkit/CloudKitRecord.hpp"
#include "app/collaboration/PinboardInvitation.hpp"
#include "app/collaboration/SharedPinboard.hpp"
#include "app/collaboration/User.hpp"

#include <optional>

namespace velmora {

// The cloud database's forms of a shared pinboard and of an invitation.
//
// A pinboard is a "SharedPinboard" record in the zone "SharedPinboards", named by
// its id; it stores its plain fields one by one and its share settings, members
// and invitations as JSON bytes. Its access level, activity feed and statistics
// are not stored. An invitation is a "PinboardInvitation" record in the default
// zone, named by its id.
//
// Reading never throws: a record that lacks a required field or holds one of the
// wrong kind gives nothing, and the caller skips it; JSON bytes that do not
// decode fall back to a fixed default.
namespace PinboardCloudRecords {

inline constexpr const char* pinboardRecordType = "SharedPinboard";
inline constexpr const char* invitationRecordType = "PinboardInvitation";
inline constexpr const char* userRecordType = "User";
inline constexpr const char* pinboardZoneName = "SharedPinboards";
// The private database's default zone, where invitations live.
inline constexpr const char* defaultZoneName = "_defaultZone";
// The e-mail address of the creator a pinboard read from its record is given
// (the record keeps only the creator's id). It can reach nobody.
inline constexpr const char* placeholderCreatorEmail = "unknown@velmora.invalid";
inline constexpr const char* placeholderCreatorName = "Unknown User";

CKRecordZoneID pinboardZoneID();
CKRecordZoneID invitationZoneID();

// A fresh record, with no change tag of an earlier fetch.
CKRecord toCloudKitRecord(const SharedPinboard& pinboard);
// `defaultUser` does not enter the result: the creator is always the
// placeholder creator with the stored id, joined at `now`.
std::optional<SharedPinboard> sharedPinboard(const CKRecord& record, const User& defaultUser, Date now);

// The record the collaboration manager saves for an invitation; "permissions"
// is left unset when the set cannot be coded.
CKRecord toCloudKitRecord(const PinboardInvitation& invitation);
std::optional<PinboardInvitation> pinboardInvitation(const CKRecord& record);

// The current user's record in the default zone, named by the user's id:
// "email", "name", "publicKey" (unset without one), "deviceIds" and "lastSeen",
// which is the time of the sync, not the user's own last-seen date. Nothing
// reads it back.
CKRecord toCloudKitRecord(const User& user, Date syncTime);

} // namespace PinboardCloudRecords

} // namespace velmora
