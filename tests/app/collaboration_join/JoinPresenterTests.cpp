/*
 * Checks the wording and button rules behind the join window by calling its static functions with
 * values built by hand. No manager or widget takes part, and the current time goes in as an
 * argument where a rule depends on it, so results do not vary with the day of the run. The
 * expected texts are spelled out in full, so a change of wording has to be made here too.
 * Table-driven cases name themselves in the failure trace.
 */
#include "app/collaboration/InvitationCardContent.hpp"
#include "app/collaboration/JoinPinboardModel.hpp"
#include "app/collaboration/MemberTexts.hpp"
#include "app/collaboration/PermissionsPreviewContent.hpp"
#include "app/collaboration/ProcessingOverlayContent.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace velmora {
namespace join_presenter_tests {

// Fills in only the fields these tests read and leaves the rest at their defaults. Each call draws
// a new random id, so comparing ids is enough to tell which invitation came back.
PinboardInvitation invitationWith(InvitationStatus status, Date expiresAt, PinboardRole role = PinboardRole::viewer) {
    PinboardInvitation invitation;
    invitation.id = Uuid::random();
    invitation.email = "ada@example.org";
    invitation.role = role;
    invitation.status = status;
    invitation.expiresAt = expiresAt;
    return invitation;
}

TEST(JoinPresenters, RoleTextsAndPermissionLabels) {
    const std::vector<std::pair<PinboardRole, std::string>> roles = {
        {PinboardRole::owner, "Owner"},   {PinboardRole::admin, "Administrator"},
        {PinboardRole::editor, "Editor"}, {PinboardRole::contributor, "Contributor"},
        {PinboardRole::viewer, "Viewer"}, {PinboardRole::guest, "Guest"}};
    // Wrapping the result in std::string makes this a comparison of characters, not of pointers,
    // whatever string type the function returns.
    for (const auto& [role, text] : roles) EXPECT_EQ(std::string(MemberTexts::roleTitle(role)), text);
    const std::vector<std::pair<Permission, std::string>> labels = {
        {Permission::read, "View Content"},
        {Permission::write, "Add/Edit Content"},
        {Permission::delete_, "Delete Content"},
        {Permission::manageMembers, "Manage Members"},
        {Permission::manageSettings, "Manage Settings"},
        {Permission::exportData, "Export Data"},
        {Permission::viewActivity, "View Activity"},
        {Permission::manageInvitations, "Manage Invitations"}};
    for (const auto& [permission, label] : labels)
        EXPECT_EQ(std::string(MemberTexts::permissionLabel(permission)), label);
}

TEST(JoinPresenters, InvitationCardNamesSenderRoleAndKeepsAPastExpiry) {
    // The expiry must come back as the same date: of() is handed no current time, and a date gone
    // by is neither dropped nor replaced.
    const Date past(700000000);
    const auto invitation = invitationWith(InvitationStatus::pending, past, PinboardRole::owner);
    const auto card = InvitationCardContent::of(invitation);
    EXPECT_EQ(card.invitationId, invitation.id);
    EXPECT_EQ(card.fromText, "Invitation from ada@example.org");
    EXPECT_EQ(card.roleText, "Role: Owner");
    EXPECT_EQ(card.expiresAt, past);
}

TEST(JoinPresenters, PermissionsPreviewShowsEachPermissionOnce) {
    EXPECT_TRUE(PermissionsPreviewContent::of({}).tags.empty());
    // The set removes duplicates, so the count of eight below also shows that allPermissions holds
    // eight different values. Adding a permission means changing both counts here and the label
    // table above.
    const std::set<Permission> all(allPermissions.begin(), allPermissions.end());
    const auto preview = PermissionsPreviewContent::of(all);
    ASSERT_EQ(preview.tags.size(), 8u);
    std::set<std::string> labels;
    for (const auto& tag : preview.tags) {
        EXPECT_EQ(tag.label, std::string(MemberTexts::permissionLabel(tag.permission)));
        labels.insert(tag.label);
    }
    // With eight tags, one permission shown twice would leave at most seven different labels.
    EXPECT_EQ(labels.size(), 8u);
}

TEST(JoinPresenters, OverlayPanelFillFollowsTheColourScheme) {
    using Overlay = ProcessingOverlayContent;
    const auto dark = Overlay::of("Joining pinboard...", Overlay::ColorScheme::dark);
    const auto light = Overlay::of("Validating invitation...", Overlay::ColorScheme::light);
    EXPECT_EQ(dark.message, "Joining pinboard...");
    // The second argument needs its own parentheses, because the preprocessor would otherwise
    // split the macro arguments at the commas inside the braces.
    EXPECT_EQ(dark.opaquePanelFill, (Overlay::Rgb{0.12, 0.12, 0.12}));
    EXPECT_EQ(light.opaquePanelFill, (Overlay::Rgb{0.946, 0.95, 0.954}));
}

TEST(JoinPresenters, PendingInvitationsAreOpenOnesInListOrder) {
    const Date now(800000000);
    const auto first = invitationWith(InvitationStatus::pending, now.addingTimeInterval(60));
    // An expiry equal to now already counts as expired, so an open invitation must end strictly
    // later. The one ending a single second after now is still open.
    const auto expiredByDate = invitationWith(InvitationStatus::pending, now);
    const auto accepted = invitationWith(InvitationStatus::accepted, now.addingTimeInterval(60));
    const auto cancelled = invitationWith(InvitationStatus::cancelled, now.addingTimeInterval(60));
    const auto second = invitationWith(InvitationStatus::pending, now.addingTimeInterval(1));
    // The rejected entries sit between the two open ones, and the first expires later (60 seconds
    // against 1). Sorting by expiry would therefore swap the results, while plain filtering keeps
    // them as listed.
    const auto open = JoinPinboardModel::pendingInvitations({first, expiredByDate, accepted, cancelled, second}, now);
    ASSERT_EQ(open.size(), 2u);
    EXPECT_EQ(open[0].id, first.id);
    EXPECT_EQ(open[1].id, second.id);
    EXPECT_TRUE(JoinPinboardModel::pendingInvitations({expiredByDate, accepted}, now).empty());
}

TEST(JoinPresenters, ContinueAndJoinButtonRules) {
    struct ContinueCase {
        const char* field;
        bool processing;
        bool enabled;
    };
    // Blanks, newlines and tabs alone count as nothing entered. The button does not judge the
    // code's form: "code" has four characters, too few for extractToken, yet only the running
    // action disables it.
    for (const ContinueCase& c : std::vector<ContinueCase>{
             {"", false, false}, {" \n\t", false, false}, {" code ", false, true}, {"code", true, false}}) {
        SCOPED_TRACE(c.field);
        EXPECT_EQ(JoinPinboardModel::continueEnabled(c.field, c.processing), c.enabled);
    }

    struct JoinCase {
        const char* name;
        bool isProtected;
        bool member;
        const char* password;
        bool processing;
        bool enabled;
    };
    // Membership and a running action each disable the button whatever the password. A protected
    // pinboard needs a password that is not empty, but two blanks are enough, since the password
    // is not trimmed as the code is.
    for (const JoinCase& c :
         std::vector<JoinCase>{{"open pinboard", false, false, "", false, true},
                               {"open pinboard while processing", false, false, "", true, false},
                               {"already a member", false, true, "", false, false},
                               {"protected without password", true, false, "", false, false},
                               {"protected with blanks", true, false, "  ", false, true},
                               {"protected with password", true, false, "pw", false, true},
                               {"protected member with password", true, true, "pw", false, false}}) {
        SCOPED_TRACE(c.name);
        InvitationDetails details;
        details.pinboard.shareSettings.passwordProtected = c.isProtected;
        details.isCurrentUserMember = c.member;
        EXPECT_EQ(JoinPinboardModel::joinEnabled(details, c.password, c.processing), c.enabled);
    }
}

} // namespace join_presenter_tests
} // namespace velmora
