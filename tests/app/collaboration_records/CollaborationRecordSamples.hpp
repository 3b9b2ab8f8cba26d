/*
 * Builds fixed collaboration records for tests, each returned by value so that a test may change
 * its own copy. The larger records are assembled from the smaller ones, up to fullPinboard(),
 * which holds a user, settings, members, invitations, activities and statistics. IDs and dates are
 * constants, so two calls give equal records and a changed copy can be compared with a fresh one.
 * Some sparse records are written out, while those of the invitation, share and pinboard start
 * from the full record and clear fields, so a change to the full one reaches them too.
 */
#pragma once

#include "app/collaboration/CollaborationShare.hpp"
#include "app/collaboration/SharedPinboard.hpp"
#include "app/collaboration/User.hpp"

namespace velmora::testing::collaboration_samples {

// Fully filled records (every optional field present, nested sets with more than
// one member) and their sparse twins, so a round trip shows each field and each
// absent-key rule.

inline Uuid sampleUuid(int n) {
    // The last digit of n fills four places: sampleUuid(3) starts with 5A0C3333, and so does
    // sampleUuid(13). Use 0 to 9 to keep IDs distinct; n must not be negative, because the parse
    // result is dereferenced unchecked and needs a valid digit.
    return *Uuid::parse("5A0C" + std::string(4, static_cast<char>('0' + n % 10)) + "-1111-4222-8333-0123456789AB");
}

// The flags alternate, so two neighbours swapped in coding would show, and weekly differs from the
// default of daily.
inline NotificationSettings fullNotificationSettings() {
    return NotificationSettings{true, false, true, false, true, false, DigestFrequency::weekly};
}

// Each field differs from its default in ShareSettings, so one that is lost on a round trip and
// falls back to the default makes the comparison fail. Keep that when adding a field.
inline ShareSettings fullShareSettings() {
    ShareSettings settings;
    settings.isPublic = true;
    settings.allowExternalSharing = true;
    settings.requireApprovalForNewMembers = false;
    settings.allowMemberInvitations = false;
    settings.maxMembers = 12;
    // A quarter of a second is exact in binary, so the fraction can be compared for equality.
    settings.expirationDate = Date(790000000.25);
    settings.passwordProtected = true;
    // Assigned directly and not through setSharePassword(), which salts: each call would then
    // store another text, and two full records would no longer be equal.
    settings.sharePassword =
        "pbkdf2-sha256$600000$c2FsdHNhbHRzYWx0c2FsdA==$ZGlnZXN0ZGlnZXN0ZGlnZXN0ZGlnZXN0ZGlnZXN0ISE=";
    settings.linkSharingEnabled = true;
    settings.readOnlyLinkEnabled = true;
    settings.downloadEnabled = false;
    settings.allowComments = false;
    settings.allowReactions = false;
    settings.notificationSettings = fullNotificationSettings();
    return settings;
}

inline UserPreferences fullPreferences() {
    return UserPreferences{PinboardRole::editor, true, fullNotificationSettings(), true, fullShareSettings()};
}

// The second byte field holds 0xff, which is never valid in UTF-8, and 0x00, which ends a C
// string, so bytes handled as text would not come back whole.
inline User fullUser() {
    return User{sampleUuid(1),
                "ada@example.org",
                "Ada",
                Bytes{0x89, 0x50, 0x4e, 0x47},
                Bytes{0x04, 0xff, 0x00},
                {"device-b", "device-a"},
                Date(780000000.5),
                Date(781000000.0),
                fullPreferences(),
                UserStatus::suspended};
}

// Has its own ID, so it can stand beside fullUser() as a second person; fullMember() names both
// IDs.
inline User sparseUser() {
    return User{
        sampleUuid(2),     "bo@example.org",  "Bo", std::nullopt, std::nullopt, {}, Date(780000000.0), std::nullopt,
        UserPreferences{}, UserStatus::active};
}

inline PinboardMember fullMember() {
    return PinboardMember{
        sampleUuid(3),       sampleUuid(1), PinboardRole::admin, {Permission::read, Permission::manageMembers},
        Date(782000000.125), sampleUuid(2), Date(783000000.0),   false};
}

// The empty permission set is kept as given: nothing here fills it from the guest role. The
// closing flag is the opposite of fullMember()'s, so the pair covers both values.
inline PinboardMember sparseMember() {
    return PinboardMember{sampleUuid(4),     sampleUuid(2), PinboardRole::guest, {},
                          Date(782000000.0), std::nullopt,  std::nullopt,        true};
}

// The two dates are 604,800 seconds apart, which is seven days of 86,400 seconds.
inline PinboardInvitation fullInvitation() {
    return PinboardInvitation{sampleUuid(5),
                              sampleUuid(9),
                              "cy@example.org",
                              PinboardRole::contributor,
                              {Permission::write, Permission::exportData},
                              sampleUuid(1),
                              Date(784000000.0),
                              Date(784604800.0),
                              std::string("Join us"),
                              InvitationStatus::declined,
                              "tok_-AbCdEfGhIjKlMnOpQrStUvWxYz0123456789abcd"};
}

// Keeps the token, permissions and dates of the full invitation. The new ID matters because
// fullPinboard() holds both invitations side by side.
inline PinboardInvitation sparseInvitation() {
    PinboardInvitation invitation = fullInvitation();
    invitation.id = sampleUuid(6);
    invitation.message.reset();
    invitation.status = InvitationStatus::pending;
    return invitation;
}

inline CollaborationActivity fullActivity() {
    return CollaborationActivity{
        sampleUuid(7),       sampleUuid(1),
        sampleUuid(9),       ActivityAction::memberRoleChanged,
        Date(785000000.75),  {{"user", sampleUuid(2).uuidString()}, {"old_role", "viewer"}, {"new_role", "editor"}},
        {"clip-2", "clip-1"}};
}

// Only the details and the item list are empty; the record still names the same pinboard,
// sampleUuid(9), as fullActivity().
inline CollaborationActivity sparseActivity() {
    return CollaborationActivity{
        sampleUuid(8), sampleUuid(2), sampleUuid(9), ActivityAction::created, Date(785000000.0), {}, {}};
}

inline PinboardStatistics fullStatistics() {
    return PinboardStatistics{4,
                              2,
                              4096,
                              sampleUuid(1),
                              ClipboardContentType::richText,
                              {{ActivityAction::created, 3}, {ActivityAction::memberRemoved, 1}},
                              Date(786000000.0),
                              1,
                              2};
}

inline ShareToken fullShareToken() {
    return ShareToken{sampleUuid(3),
                      sampleUuid(9),
                      "share-token-text",
                      {Permission::read, Permission::exportData},
                      sampleUuid(1),
                      Date(787000000.0),
                      Date(788000000.0),
                      5,
                      2,
                      false};
}

// No permissions, and both optional fields absent. The flag at the end is true here and false in
// fullShareToken().
inline ShareToken sparseShareToken() {
    return ShareToken{sampleUuid(4),     sampleUuid(9), "t",          {}, sampleUuid(1),
                      Date(787000000.0), std::nullopt,  std::nullopt, 0,  true};
}

// The link ends in the same ID that the second field holds, so change them together. The share is
// active although the token inside it is not; tests of isActiveAt() start from that state.
inline CollaborationShare fullShare() {
    return CollaborationShare{sampleUuid(5),
                              "6B1D9A55-0000-4000-8000-00000000000A",
                              sampleUuid(9),
                              std::string("https://share.example.org/share/6B1D9A55-0000-4000-8000-00000000000A"),
                              {Permission::read},
                              sampleUuid(1),
                              Date(787000000.0),
                              Date(789000000.0),
                              3,
                              true,
                              fullShareToken()};
}

// Differs from fullShare() in the two optional fields alone and keeps its IDs, so the pair shows
// what their absence does.
inline CollaborationShare sparseShare() {
    CollaborationShare share = fullShare();
    share.url.reset();
    share.shareToken.reset();
    return share;
}

// Its ID is the one that the sample invitations, activities and shares refer to, so the nested
// records belong to this pinboard.
inline SharedPinboard fullPinboard() {
    SharedPinboard pinboard;
    pinboard.id = sampleUuid(9);
    pinboard.name = "Release notes";
    pinboard.description = "Snippets for the release";
    pinboard.icon = "pin.fill";
    pinboard.color = FolderColor::indigo;
    // Not in sorted order, so a list that came back sorted would differ.
    pinboard.itemIds = {"clip-3", "clip-1", "clip-2"};
    pinboard.createdAt = Date(779000000.5);
    pinboard.modifiedAt = Date(779500000.5);
    pinboard.createdBy = fullUser();
    pinboard.sortOrder = 7;
    pinboard.isShared = true;
    pinboard.shareSettings = fullShareSettings();
    pinboard.members = {fullMember(), sparseMember()};
    pinboard.invitations = {fullInvitation(), sparseInvitation()};
    pinboard.accessLevel = AccessLevel::admin;
    pinboard.encryptionKeyId = "pinboard-key-9";
    pinboard.syncVersion = 4;
    pinboard.lastSyncedAt = Date(779600000.0);
    pinboard.conflictResolutionPolicy = ConflictResolution::manualResolve;
    pinboard.activityFeed = {fullActivity(), sparseActivity()};
    pinboard.statistics = fullStatistics();
    return pinboard;
}

// Clears the optional fields and the lists but keeps the ID, name, dates, key ID and sync version
// of the full pinboard.
inline SharedPinboard sparsePinboard() {
    SharedPinboard pinboard = fullPinboard();
    pinboard.description.reset();
    pinboard.lastSyncedAt.reset();
    pinboard.createdBy = sparseUser();
    pinboard.shareSettings = ShareSettings{};
    pinboard.members.clear();
    pinboard.invitations.clear();
    pinboard.activityFeed.clear();
    pinboard.itemIds.clear();
    pinboard.statistics = PinboardStatistics::empty();
    return pinboard;
}

} // namespace velmora::testing::collaboration_samples
