/*
 * Checks how invitations are filled in, what the settings default to, how share passwords are
 * kept, when a share is active or equal to another, and how activity actions map to text.
 * Invitations mostly come from invite(), which fixes the inputs a test does not care about, and
 * shares start as copies of fullShare() with one thing changed. The time zone is the one piece of
 * process-wide state touched, and WithTimeZone puts it back.
 */
#include "app/collaboration/CollaborationShare.hpp"
#include "app/collaboration/PinboardInvitation.hpp"
#include "app/collaboration/SharePasswordVerifier.hpp"
#include "app/collaboration/ShareSettings.hpp"
#include "app/collaboration/SharedPinboard.hpp"
#include "app/collaboration/UserPreferences.hpp"

#include "CollaborationRecordSamples.hpp"

#include <gtest/gtest.h>

#include "app/model/json/JsonCoding.hpp"

#include <cstdlib>
#include <ctime>
#include <functional>
#include <set>
#include <string>

namespace velmora {
namespace invitation_and_share_tests {

using namespace testing::collaboration_samples;
using P = Permission;

// Makes an invitation at the fixed time 800000000. choose, if given, edits the options first;
// without it they keep their defaults.
PinboardInvitation invite(PinboardRole role,
                          const std::function<void(PinboardInvitation::Options&)>& choose = nullptr) {
    PinboardInvitation::Options options;
    if (choose) choose(options);
    return PinboardInvitation::make(sampleUuid(9), "dee@example.org", role, sampleUuid(1), std::move(options),
                                    Date(800000000.0));
}

TEST(PinboardInvitationMaking, PermissionsFallBackToTheRoleOnlyWhenNoneAreGiven) {
    EXPECT_EQ(invite(PinboardRole::viewer).permissions, (std::set<Permission>{P::read, P::exportData}));
    // An empty set counts as none given, so the viewer's own permissions are used.
    EXPECT_EQ(invite(PinboardRole::viewer, [](auto& o) { o.permissions = std::set<Permission>{}; }).permissions,
              (std::set<Permission>{P::read, P::exportData}));
    EXPECT_EQ(invite(PinboardRole::guest).permissions, (std::set<Permission>{P::read}));
    // A set that is given replaces the role's permissions and is not merged with them: this owner
    // may only write.
    EXPECT_EQ(invite(PinboardRole::owner, [](auto& o) { o.permissions = std::set<Permission>{P::write}; }).permissions,
              (std::set<Permission>{P::write}));
}

TEST(PinboardInvitationMaking, FillsTheRestFromTheTimeOfMaking) {
    const PinboardInvitation fresh = invite(PinboardRole::editor, [](auto& o) { o.message = "hello"; });
    EXPECT_EQ(fresh.status, InvitationStatus::pending);
    EXPECT_EQ(fresh.invitedAt, Date(800000000.0));
    EXPECT_EQ(fresh.message, "hello");
    EXPECT_EQ(fresh.pinboardId, sampleUuid(9));
    // Without an ID in the options, each invitation gets one of its own.
    EXPECT_NE(fresh.id, invite(PinboardRole::editor).id);

    const Uuid chosen = sampleUuid(4);
    // Given values are taken as they stand, even an end at 5 that lies before the start at 10.
    const PinboardInvitation past = invite(PinboardRole::editor, [&](auto& o) {
        o.id = chosen;
        o.invitedAt = Date(10.0);
        o.expiresAt = Date(5.0);
    });
    EXPECT_EQ(past.id, chosen);
    EXPECT_EQ(past.invitedAt, Date(10.0));
    EXPECT_EQ(past.expiresAt, Date(5.0));
}

// Runs with a time zone that has a daylight-saving change, restoring the old one.
class WithTimeZone {
public:
    // The old value is copied before setenv(), which may invalidate the pointer from getenv().
    // tzset() makes the C library read TZ again. The environment belongs to the whole process, so
    // no other thread should be using it meanwhile.
    explicit WithTimeZone(const char* zone) {
        const char* old = std::getenv("TZ");
        if (old != nullptr) saved_ = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    // A variable that was not set before is removed rather than set to empty text, since the two
    // can mean different zones.
    ~WithTimeZone() {
        if (saved_) {
            setenv("TZ", saved_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

private:
    // Empty means that TZ was not set.
    std::optional<std::string> saved_;
};

TEST(PinboardInvitationMaking, EndsSevenCalendarDaysAfterItWasMade) {
    {
        // The inner block ends this zone's life before the next one starts, so each restores the
        // value it found.
        const WithTimeZone utc("UTC");
        const PinboardInvitation fresh = invite(PinboardRole::viewer, [](auto& o) { o.invitedAt = Date(800000000.5); });
        // UTC has no clock change, so seven days are exactly 7 × 86,400 = 604,800 seconds, and the
        // half second is carried along.
        EXPECT_EQ(fresh.expiresAt, Date(800000000.5 + 604800.0));
    }
    {
        // 2024-03-05 12:00 in Berlin; the clocks go forward on 2024-03-31, so a
        // week from 2024-03-28 12:00 local is an hour short of 604,800 seconds.
        const WithTimeZone berlin("Europe/Berlin");
        const Date beforeChange = Date::fromTimeIntervalSince1970(1711623600.0); // 2024-03-28T11:00:00Z
        // Noon on 28 March is 11:00 UTC, but noon on 4 April is 10:00 UTC, so only 601,200 seconds
        // pass.
        EXPECT_EQ(PinboardInvitation::sevenCalendarDaysAfter(beforeChange),
                  beforeChange.addingTimeInterval(604800.0 - 3600.0));
    }
}

TEST(PinboardInvitationMaking, TokensAreFreshUrlSafeTextOf43Characters) {
    std::set<std::string> seen;
    for (int round = 0; round < 64; ++round) {
        const std::string token = PinboardInvitation::generateSecureToken();
        EXPECT_EQ(token.size(), 43u);
        // No character lies outside the set, so "+", "/" and "=" cannot occur and the token needs
        // no escaping in a URL.
        EXPECT_EQ(token.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
                  std::string::npos)
            << token;
        seen.insert(token);
    }
    // The set drops duplicates, so 64 entries mean that no token came twice.
    EXPECT_EQ(seen.size(), 64u);
    EXPECT_NE(invite(PinboardRole::viewer).token, invite(PinboardRole::viewer).token);
}

TEST(ShareSettingsDefaults, TheThreeNamedDefaultsHoldTheirTables) {
    const ShareSettings settings;
    EXPECT_FALSE(settings.isPublic);
    EXPECT_FALSE(settings.allowExternalSharing);
    EXPECT_TRUE(settings.requireApprovalForNewMembers);
    EXPECT_TRUE(settings.allowMemberInvitations);
    EXPECT_EQ(settings.maxMembers, std::nullopt);
    EXPECT_EQ(settings.expirationDate, std::nullopt);
    EXPECT_FALSE(settings.passwordProtected);
    EXPECT_EQ(settings.sharePassword, std::nullopt);
    EXPECT_FALSE(settings.linkSharingEnabled);
    EXPECT_FALSE(settings.readOnlyLinkEnabled);
    EXPECT_TRUE(settings.downloadEnabled);
    EXPECT_TRUE(settings.allowComments);
    EXPECT_TRUE(settings.allowReactions);
    // Spelled out by position, so a new or moved field in NotificationSettings has to be followed
    // here.
    EXPECT_EQ(settings.notificationSettings,
              (NotificationSettings{true, true, true, true, true, true, DigestFrequency::daily}));

    const UserPreferences preferences;
    EXPECT_EQ(preferences,
              (UserPreferences{PinboardRole::viewer, false, NotificationSettings{}, false, ShareSettings{}}));
    EXPECT_EQ(preferences.defaultShareSettings, ShareSettings{});

    const PinboardStatistics empty = PinboardStatistics::empty();
    EXPECT_EQ(empty, (PinboardStatistics{0, 0, 0, std::nullopt, std::nullopt, {}, std::nullopt, 0, 0}));

    SharedPinboard pinboard;
    EXPECT_EQ(pinboard.shareSettings, ShareSettings{});

    // The lookup is exact: text in another case gives no value rather than a default.
    EXPECT_EQ(fromRawValue<ConflictResolution>("merge_changes"), ConflictResolution::mergeChanges);
    EXPECT_EQ(fromRawValue<ConflictResolution>("MERGE_CHANGES"), std::nullopt);
    EXPECT_EQ(fromRawValue<ConflictResolution>(""), std::nullopt);
}

TEST(SharePassword, OnlyAVerifierIsKeptAndItMatchesOnlyThePassword) {
    ShareSettings settings;
    // Empty text stores no verifier, and without one nothing matches, the empty password included.
    settings.setSharePassword("");
    EXPECT_EQ(settings.sharePassword, std::nullopt);
    EXPECT_FALSE(settings.sharePasswordMatches(""));

    settings.setSharePassword("correct horse");
    ASSERT_TRUE(settings.sharePassword.has_value());
    EXPECT_EQ(settings.sharePassword->find("correct horse"), std::string::npos);
    // The JSON is searched as well, since that is the form in which the settings leave the object.
    EXPECT_EQ(settings.toJson().dump().find("correct horse"), std::string::npos);
    EXPECT_TRUE(settings.sharePasswordMatches("correct horse"));
    EXPECT_FALSE(settings.sharePasswordMatches("correct horsE"));
    EXPECT_FALSE(settings.sharePasswordMatches(""));

    // Salted: the same password gives another verifier each time.
    ShareSettings again;
    again.setSharePassword("correct horse");
    EXPECT_NE(again.sharePassword, settings.sharePassword);

    // A stored value that is not a verifier of ours matches nothing, not even
    // itself taken as a password.
    for (const std::string& stored : {std::string("correct horse"), std::string("pbkdf2-sha256$600000$$"),
                                      std::string("pbkdf2-sha256$99999999$c2FsdHNhbHRzYWx0c2FsdA==$AAAA")}) {
        SCOPED_TRACE(stored);
        EXPECT_FALSE(SharePasswordVerifier::matches(stored, stored));
        EXPECT_FALSE(SharePasswordVerifier::matches(stored, "correct horse"));
    }
}

TEST(CollaborationShareRules, ActiveOnlyBeforeTheEndAndWhileNotRevoked) {
    CollaborationShare share = fullShare();
    // The end itself is excluded: a millisecond before it the share is active, at that very moment
    // it no longer is.
    EXPECT_TRUE(share.isActiveAt(share.expirationDate.addingTimeInterval(-0.001)));
    EXPECT_FALSE(share.isActiveAt(share.expirationDate));
    // Revoking wins over the date: 1,000 seconds before the end the share is still inactive.
    share.isActive = false;
    EXPECT_FALSE(share.isActiveAt(share.expirationDate.addingTimeInterval(-1000.0)));
}

TEST(CollaborationShareRules, EqualityComparesTheTokenByIdAndTheUrlByPresence) {
    CollaborationShare used = fullShare();
    // Changes inside the token go unnoticed as long as its ID stays the same.
    used.shareToken->usageCount += 10;
    used.shareToken->isActive = !used.shareToken->isActive;
    EXPECT_EQ(used, fullShare());
    // Equal shares must hash alike, or hashed containers would fail to find them; the hash must
    // therefore ignore these token fields too.
    EXPECT_EQ(used.hashValue(), fullShare().hashValue());

    CollaborationShare otherToken = fullShare();
    otherToken.shareToken->id = sampleUuid(8);
    EXPECT_NE(otherToken, fullShare());

    CollaborationShare noToken = fullShare();
    noToken.shareToken.reset();
    EXPECT_NE(noToken, fullShare());

    CollaborationShare noUrl = fullShare();
    noUrl.url.reset();
    EXPECT_NE(noUrl, fullShare());

    CollaborationShare used2 = fullShare();
    // The share's own count takes part in equality, unlike the count inside its token.
    used2.usageCount += 1;
    EXPECT_NE(used2, fullShare());
}

TEST(ActivityActions, NamesAndSymbolsFollowTheTable) {
    EXPECT_EQ(allActivityActions.size(), 17u);
    EXPECT_EQ(allActivityActions.front(), ActivityAction::created);
    EXPECT_EQ(allActivityActions.back(), ActivityAction::reactionAdded);
    EXPECT_EQ(fromRawValue<ActivityAction>("member_role_changed"), ActivityAction::memberRoleChanged);
    EXPECT_EQ(displayName(ActivityAction::memberRoleChanged), "Role Changed");
    // Raw values use underscores, so the enumerator's spelling is not accepted.
    EXPECT_EQ(fromRawValue<ActivityAction>("memberRoleChanged"), std::nullopt);
    EXPECT_EQ(icon(ActivityAction::unshared), "xmark.circle");
    // Two actions share this symbol, so an action cannot be recovered from its icon.
    EXPECT_EQ(icon(ActivityAction::invitationDeclined), "xmark.circle");
    EXPECT_EQ(displayName(ActivityAction::invitationSent), "Invitation Sent");
    EXPECT_EQ(icon(ActivityAction::settingsChanged), "gearshape");
    for (ActivityAction action : allActivityActions) {
        // Also fails if two actions had the same raw value, since the lookup could return only one
        // of them.
        EXPECT_EQ(fromRawValue<ActivityAction>(rawValue(action)), action);
    }
}

} // namespace invitation_and_share_tests
} // namespace velmora
