/*
 * Checks what a pinboard row and an invitation row show, and what happens when an invitation is
 * answered. The content tests are pure: they build a pinboard or invitation, derive the row's
 * content with an explicit current time where one is needed, and compare texts, tints and menu
 * entries. The action tests run the invitation row against a real invitation manager and follow
 * one answer from its start, through the progress state, to success or to a failure the user can
 * retry.
 */
#include "app/collaboration/InvitationRowModel.hpp"
#include "app/collaboration/PinboardRowContent.hpp"
#include "tests/app/collaboration_browser/BrowserFixture.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmora {
namespace pinboard_row_tests {

using testing::collaboration_browser::BrowserFixture;
using Kind = PinboardRowContent::MenuEntry::Kind;

TEST(PinboardRowContentTest, BadgeAndMenuFollowTheAccessLevel) {
    struct Case {
        AccessLevel level;
        PinboardRowContent::Badge badge;
        std::vector<Kind> menu;
    };
    // The menu shrinks as the level falls: an owner gets everything, an admin loses delete and the
    // divider before it, an editor also loses member management, and viewer and restricted keep
    // only open and copy link. A divider stands between groups, so no list begins or ends with
    // one.
    const std::vector<Case> cases{
        {AccessLevel::owner,
         {"Owner", "crown", PinboardTint::purple},
         {Kind::open, Kind::share, Kind::manageMembers, Kind::divider, Kind::copyLink, Kind::divider,
          Kind::deleteBoard}},
        {AccessLevel::admin,
         {"Administrator", "key", PinboardTint::orange},
         {Kind::open, Kind::share, Kind::manageMembers, Kind::divider, Kind::copyLink}},
        {AccessLevel::editor, {"Editor", "pencil", PinboardTint::blue}, {Kind::open, Kind::share, Kind::divider, Kind::copyLink}},
        {AccessLevel::viewer, {"Viewer", "eye", PinboardTint::green}, {Kind::open, Kind::divider, Kind::copyLink}},
        {AccessLevel::restricted, {"Restricted", "lock", PinboardTint::gray}, {Kind::open, Kind::divider, Kind::copyLink}},
    };
    for (const auto& c : cases) {
        SharedPinboard pinboard;
        pinboard.accessLevel = c.level;
        const auto row = PinboardRowContent::make(pinboard);
        EXPECT_EQ(row.badge, c.badge) << rawValue(c.level);
        std::vector<Kind> kinds;
        for (const auto& entry : row.contextMenu) kinds.push_back(entry.kind);
        EXPECT_EQ(kinds, c.menu) << rawValue(c.level);
    }
}

TEST(PinboardRowContentTest, MenuEntriesCarryTheirTitlesAndOnlyDeleteIsDestructive) {
    std::vector<std::string> titles;
    for (const auto& entry : PinboardRowContent::contextMenuFor(AccessLevel::owner)) {
        titles.push_back(entry.title);
        // Compares both ways, so an entry other than delete marked destructive fails just as an
        // unmarked delete does.
        EXPECT_EQ(entry.destructive, entry.kind == Kind::deleteBoard) << entry.title;
    }
    // The two empty titles belong to the dividers, which keep their places in the list.
    EXPECT_EQ(titles, (std::vector<std::string>{"Open", "Share", "Manage Members", "", "Copy Link", "", "Delete"}));
}

TEST(PinboardRowContentTest, ShowsTheStatisticsCountersAndOptionalParts) {
    SharedPinboard pinboard;
    pinboard.name = "Recipes";
    pinboard.icon = "folder";
    pinboard.color = FolderColor::green;
    pinboard.statistics.totalMembers = 3;
    pinboard.statistics.totalItems = 12;
    // The list lengths contradict the counters on purpose of the check: 5 members against a
    // counter of 3, and 1 item against 12. The row has to show 3 and 12.
    pinboard.members.resize(5);
    pinboard.itemIds = {"a"};
    auto row = PinboardRowContent::make(pinboard);
    EXPECT_EQ(row.memberCountText, "3");
    EXPECT_EQ(row.itemCountText, "12");
    EXPECT_EQ(row.icon, "folder");
    EXPECT_EQ(row.color, FolderColor::green);
    EXPECT_FALSE(row.lastActivity);
    EXPECT_FALSE(row.sharedSymbol);
    EXPECT_EQ(row.pinboard, pinboard);

    pinboard.isShared = true;
    pinboard.statistics.lastActivity = Date(1000);
    // The content is made again after the change; the shared symbol and the last activity appear
    // only once the pinboard has them.
    row = PinboardRowContent::make(pinboard);
    EXPECT_EQ(row.sharedSymbol, "person.2");
    EXPECT_EQ(row.lastActivity, Date(1000));
}

TEST(PinboardRowContentTest, EveryMenuEntryDoesSomethingOrSaysWhyNot) {
    using Action = PinboardRowContent::MenuAction::Kind;
    const std::vector<std::pair<Kind, PinboardRowContent::MenuAction>> cases{
        {Kind::open, {Action::select, ""}},
        {Kind::share, {Action::openShare, ""}},
        {Kind::manageMembers, {Action::openMemberManagement, ""}},
        {Kind::copyLink, {Action::notice, PinboardRowContent::copyLinkUnavailableText}},
        {Kind::deleteBoard, {Action::notice, PinboardRowContent::deleteFromDetailText}},
        {Kind::divider, {Action::none, ""}},
    };
    for (const auto& [entry, action] : cases) {
        EXPECT_EQ(PinboardRowContent::actionFor(entry), action) << static_cast<int>(entry);
    }
    for (const auto& entry : PinboardRowContent::contextMenuFor(AccessLevel::owner)) {
        const auto action = PinboardRowContent::actionFor(entry.kind);
        EXPECT_EQ(action.kind == Action::none, entry.kind == Kind::divider) << entry.title;
        // A notice has to carry text, and an action of another kind must not carry any, so a view
        // can rely on the kind alone.
        EXPECT_EQ(action.kind == Action::notice, !action.notice.empty()) << entry.title;
    }
}

TEST(PinboardRowContentTest, RelativeTextsGiveTheTwoLargestUnitsEitherSideOfNow) {
    const Date now(800000000);
    // Fractions and smaller units are cut off, not rounded: 12.9 gives 12 sec, and 2 days, 3 hours
    // and 59 minutes give 2 days, 3 hr. At most two units remain, so 5 hours, 1 minute and 30
    // seconds lose the seconds. The sign is dropped, so past and future read alike, and a unit of
    // zero is left out unless the whole offset is zero.
    const std::vector<std::pair<double, std::string>> cases{
        {0, "0 sec"},
        {12.9, "12 sec"},
        {-12.9, "12 sec"},
        {60, "1 min"},
        {4 * 60 + 9, "4 min, 9 sec"},
        {3600, "1 hr"},
        {5 * 3600 + 60 + 30, "5 hr, 1 min"},
        {-(5 * 3600 + 60), "5 hr, 1 min"},
        {86400, "1 day"},
        {86400 + 7200, "1 day, 2 hr"},
        {2 * 86400 + 3 * 3600 + 59 * 60, "2 days, 3 hr"},
        {-30 * 86400, "30 days"},
    };
    for (const auto& [offset, text] : cases) {
        EXPECT_EQ(PinboardRowContent::relativeText(now.addingTimeInterval(offset), now), text) << offset;
    }
}

TEST(InvitationRowContentTest, AnswerableOnlyWhilePendingBeforeItsEnd) {
    const Date now(800000000);
    struct Case {
        const char* title;
        InvitationStatus status;
        double endsIn;
        bool processing;
        std::string expiryText;
        PinboardTint tint;
        InvitationRowModel::AnswerArea area;
    };
    using Area = InvitationRowModel::AnswerArea;
    // An end equal to now already counts as expired. Expired is also the text for an answered
    // invitation with 60 seconds left, as only pending ones can still expire. A running answer
    // takes precedence over the status: the accepted, busy case shows progress where a declined
    // one that is not busy shows nothing.
    const std::vector<Case> cases{
        {"pending", InvitationStatus::pending, 60, false, "Expires ", PinboardTint::orange, Area::buttons},
        {"pending, busy", InvitationStatus::pending, 60, true, "Expires ", PinboardTint::orange, Area::progress},
        {"ends now", InvitationStatus::pending, 0, false, "Expired", PinboardTint::red, Area::none},
        {"ended", InvitationStatus::pending, -5, false, "Expired", PinboardTint::red, Area::none},
        {"declined", InvitationStatus::declined, 60, false, "Expired", PinboardTint::red, Area::none},
        {"accepted, busy", InvitationStatus::accepted, 60, true, "Expired", PinboardTint::red, Area::progress},
    };
    for (const auto& c : cases) {
        PinboardInvitation invitation;
        invitation.status = c.status;
        invitation.expiresAt = now.addingTimeInterval(c.endsIn);
        const auto content = InvitationRowModel::content(invitation, c.processing, now);
        EXPECT_EQ(content.expiryText, c.expiryText) << c.title;
        EXPECT_EQ(content.expiryTint, c.tint) << c.title;
        EXPECT_EQ(content.answerArea, c.area) << c.title;
        // The date comes along only with the text Expires, whose trailing space leaves room for
        // it; an expired row gives no date.
        EXPECT_EQ(content.expiresAt.has_value(), c.expiryText == "Expires ") << c.title;
    }
}

TEST(InvitationRowContentTest, NamesTheRoleAndShowsTheMessageWhenThereIsOne) {
    const std::vector<std::pair<PinboardRole, std::string>> roles{
        {PinboardRole::owner, "Role: Owner"},         {PinboardRole::admin, "Role: Administrator"},
        {PinboardRole::editor, "Role: Editor"},       {PinboardRole::contributor, "Role: Contributor"},
        {PinboardRole::viewer, "Role: Viewer"},       {PinboardRole::guest, "Role: Guest"}};
    for (const auto& [role, text] : roles) {
        PinboardInvitation invitation;
        invitation.role = role;
        // The role text does not depend on the invitation's state, so the zero date serves as the
        // current time here.
        const auto content = InvitationRowModel::content(invitation, false, Date(0));
        EXPECT_EQ(content.roleText, text);
        EXPECT_EQ(content.title, "Invitation to join");
        EXPECT_FALSE(content.message);
    }
    PinboardInvitation invitation;
    invitation.message = "Join us";
    EXPECT_EQ(InvitationRowModel::content(invitation, false, Date(0)).message, "Join us");
}

class InvitationRowActions : public BrowserFixture {};

TEST_F(InvitationRowActions, AFailedAnswerBringsTheButtonsBack) {
    signIn(ada);
    auto invitations = makeInvitations(false); // switch off, no container
    const auto pinboard = sharedWithAda("Theirs");
    const auto invitation = invitationFor(ada, pinboard);
    invitations->setReceivedInvitations({invitation});

    using Answer = Task<void> (InvitationRowModel::*)();
    // Both answers go through the same steps by way of member pointers; only the sentence in front
    // of the shared reason differs.
    const std::vector<std::pair<Answer, std::string>> answers{
        {&InvitationRowModel::acceptInvitation, "Could not accept the invitation: Collaboration features are disabled"},
        {&InvitationRowModel::declineInvitation,
         "Could not decline the invitation: Collaboration features are disabled"}};
    for (const auto& [answer, sentence] : answers) {
        InvitationRowModel row(invitation, *invitations);
        auto task = (row.*answer)();
        // The task has not been handed to run yet, so the call itself must have marked the row as
        // busy. That way the buttons give way to progress at once.
        EXPECT_TRUE(row.isProcessing());
        EXPECT_EQ(row.content(now()).answerArea, InvitationRowModel::AnswerArea::progress);
        run(std::move(task));
        EXPECT_FALSE(row.isProcessing());
        EXPECT_EQ(row.content(now()).answerArea, InvitationRowModel::AnswerArea::buttons);
        // The bare reason is kept apart from the full sentence meant for the alert.
        EXPECT_EQ(row.lastFailure(), "Collaboration features are disabled");
        EXPECT_EQ(row.failureMessage(), sentence);
        // A failed answer must not drop the invitation, or there would be nothing left to try
        // again.
        EXPECT_EQ(invitations->receivedInvitations().size(), 1u);

        // The alert's OK takes the sentence away; the next answer starts without one.
        row.clearFailureMessage();
        EXPECT_FALSE(row.failureMessage());
        run((row.*answer)());
        ASSERT_TRUE(row.failureMessage());
        // The message of the answer before is still set at this point; starting the next one
        // clears it before the task runs.
        auto again = (row.*answer)();
        EXPECT_FALSE(row.failureMessage()) << sentence;
        // Finishes the started answer before the row goes out of scope at the end of the loop
        // body.
        run(std::move(again));
    }
}

TEST_F(InvitationRowActions, AcceptingGivesNoPasswordSoAProtectedPinboardRefuses) {
    signIn(ada);
    switchInvitationsOn();
    auto invitations = makeInvitations(true);
    auto pinboard = sharedWithAda("Locked");
    // Changed on the local copy, so the seed has to come after it for the manager to know about
    // the protection.
    pinboard.shareSettings.passwordProtected = true;
    seed({pinboard});
    const auto invitation = invitationFor(ada, pinboard);
    invitations->setReceivedInvitations({invitation});

    InvitationRowModel row(invitation, *invitations);
    run(row.acceptInvitation());
    // The refusal for the absent password arrives as the not authenticated case, although Ada is
    // signed in.
    EXPECT_EQ(row.lastFailure(), InvitationError::describe(InvitationError::Case::userNotAuthenticated));
    EXPECT_FALSE(row.isProcessing());
    EXPECT_EQ(invitations->receivedInvitations().size(), 1u);
}

TEST_F(InvitationRowActions, ADeclineTheManagerTakesDropsTheInvitation) {
    signIn(ada);
    switchInvitationsOn();
    auto invitations = makeInvitations(true);
    const auto pinboard = sharedWithAda("Theirs");
    const auto invitation = invitationFor(ada, pinboard);
    // Stores the invitation with the manager as well; the received list set next is only the
    // invitation manager's own view of it.
    run(manager->saveInvitationToCloudKit(invitation));
    invitations->setReceivedInvitations({invitation});

    InvitationRowModel row(invitation, *invitations);
    int told = 0;
    // The token stays in scope until the test ends, so that the observation covers the whole
    // decline.
    auto token = row.observeChanges([&] { ++told; });
    run(row.declineInvitation());
    EXPECT_FALSE(row.lastFailure());
    EXPECT_FALSE(row.failureMessage());
    EXPECT_FALSE(row.isProcessing());
    // One successful decline announces exactly twice, so an added or a merged notice fails here.
    EXPECT_EQ(told, 2);
    EXPECT_TRUE(invitations->receivedInvitations().empty());
}

} // namespace pinboard_row_tests
} // namespace velmora
