/*
 * Drives the model behind the invitation sheet through typing, sending and closing, with a real
 * manager beneath it. Input goes in through setters, sendInvitation() passes it to the manager,
 * and the outcome lands in the model's state. Static functions turn that state into the button,
 * the texts and the alerts, so some tests build a state by hand and need no model. Acknowledging a
 * success closes the sheet, whereas acknowledging an error keeps it open with the input intact.
 */
#include "app/collaboration/InviteMemberModel.hpp"
#include "tests/app/collaboration_members/MembersFixture.hpp"

#include <functional>

namespace velmora::testing::collaboration_members {
namespace invite_member_model_tests {

class InviteMemberModelTest : public MembersFixture {
protected:
    // The manager is passed as a plain pointer and may be null, which stands for having no
    // collaboration service. The callback captures this test object, so a model must not close its
    // sheet after the test has ended.
    std::shared_ptr<InviteMemberModel> sheet(const SharedPinboard& pinboard, CollaborationManager* over) {
        return InviteMemberModel::make(pinboard, over, [this] { ++dismissals; });
    }
    int dismissals = 0;
};

// The address loses the white space around it, but a message is either sent exactly as typed or
// not at all. "  Welcome aboard\n" keeps its spaces and line break, while " \n\t " holds no text
// and is sent as no message.
TEST_F(InviteMemberModelTest, SendsTheTrimmedAddressWithTheRoleAndOnlyAMessageThatHoldsText) {
    struct Case {
        std::string typedEmail;
        std::string typedMessage;
        std::string sentEmail;
        std::optional<std::string> sentMessage;
    };
    const std::vector<Case> cases{
        {"  bo@example.org \n", "", "bo@example.org", std::nullopt},
        {"cy@example.org", " \n\t ", "cy@example.org", std::nullopt},
        {"\tdee@example.org", "  Welcome aboard\n", "dee@example.org", "  Welcome aboard\n"},
    };
    signIn(ada);
    const SharedPinboard pinboard = pinboardBy(ada);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sentEmail);
        // Each case opens a new sheet and expects exactly one dismissal, so the count starts
        // again.
        dismissals = 0;
        auto model = sheet(pinboard, manager.get());
        model->setEmail(c.typedEmail);
        model->setMessage(c.typedMessage);
        model->setSelectedRole(PinboardRole::editor);

        run(model->sendInvitation());

        ASSERT_FALSE(manager->sentInvitations().empty());
        // One manager serves all the cases, so its list grows from case to case and the newest
        // invitation is at the back.
        const PinboardInvitation& sent = manager->sentInvitations().back();
        EXPECT_EQ(sent.email, c.sentEmail);
        EXPECT_EQ(sent.message, c.sentMessage);
        EXPECT_EQ(sent.role, PinboardRole::editor);
        EXPECT_EQ(sent.pinboardId, pinboard.id);
        EXPECT_FALSE(model->state().isSending);
        EXPECT_FALSE(model->state().showError);
        const auto success = InviteMemberModel::successAlert(model->state());
        EXPECT_TRUE(success.isShown);
        EXPECT_EQ(success.title, "Invitation Sent");
        EXPECT_EQ(success.message, "The invitation was sent successfully.");

        model->acknowledgeSuccess();
        // One dismissal in total across sending and acknowledging: a sheet that also closed itself
        // on sending would count two.
        EXPECT_EQ(dismissals, 1);
        EXPECT_FALSE(model->state().showSuccess);
    }
}

TEST_F(InviteMemberModelTest, OpensOnViewerAndTheDescriptionFollowsThePicker) {
    auto model = sheet(pinboardBy(ada), manager.get());
    EXPECT_EQ(model->state().selectedRole, PinboardRole::viewer);
    EXPECT_EQ(InviteMemberModel::rolePermissionsText(model->state()), "Can view content but not make changes");
    // Created after the sheet has opened, so that it counts just the role change that follows.
    Announcements told(*model);
    model->setSelectedRole(PinboardRole::admin);
    EXPECT_EQ(told.count, 1);
    EXPECT_EQ(InviteMemberModel::rolePermissionsText(model->state()), "Can manage members and all content");
}

// The button asks for an address that isn't blank, not for a valid one: " a" is enough, and the
// manager judges the form when sending. During a send the progress sign takes the place of the
// title, which is then empty.
TEST_F(InviteMemberModelTest, TheSendButtonWantsANonBlankAddressAndNoSendUnderWay) {
    struct Case {
        std::string email;
        bool isSending;
        bool enabled;
        bool progress;
    };
    const std::vector<Case> cases{
        {"", false, false, false},
        {"  \n\t", false, false, false},
        {" a", false, true, false},
        {"bo@example.org", true, false, true},
    };
    for (const auto& c : cases) {
        InviteMemberModel::State state;
        state.email = c.email;
        state.isSending = c.isSending;
        const auto button = InviteMemberModel::sendButton(state);
        EXPECT_EQ(button.isEnabled, c.enabled) << '"' << c.email << '"';
        EXPECT_EQ(button.showsProgress, c.progress) << '"' << c.email << '"';
        EXPECT_EQ(button.title, c.progress ? "" : "Send Invitation");
    }
}

TEST_F(InviteMemberModelTest, ABlankAddressIsRefusedBeforeAnythingIsSent) {
    // With a signed-in owner, the blank address is the one thing left to refuse.
    signIn(ada);
    auto model = sheet(pinboardBy(ada), manager.get());
    model->setEmail(" \n ");
    run(model->sendInvitation());
    EXPECT_TRUE(manager->sentInvitations().empty());
    EXPECT_FALSE(model->state().isSending);
    const auto alert = InviteMemberModel::errorAlert(model->state());
    EXPECT_TRUE(alert.isShown);
    EXPECT_EQ(alert.title, "Unable to Send Invitation");
    EXPECT_EQ(alert.message, "Email cannot be empty.");
}

TEST_F(InviteMemberModelTest, TheServicesRefusalsReachTheAlertAndTheInputStaysForAnotherTry) {
    struct Case {
        const char* name;
        std::function<CollaborationManager*()> arrange;
        std::string email;
        std::string message;
    };
    // Declared outside the loop because the cases hand out a plain pointer to this manager, which
    // must stay alive while the model uses it.
    std::shared_ptr<CollaborationManager> withoutCloud;
    const std::vector<Case> cases{
        {"nobody signed in", [&] { return manager.get(); }, "bo@example.org", "User not initialized"},
        {"not the inviter's to grant",
         [&] {
             // bo is a mere viewer on ada's pinboard, as set up below the table, and a viewer may
             // not invite.
             signIn(bo);
             return manager.get();
         },
         "cy@example.org", "Insufficient permissions"},
        {"an address that is none",
         [&] {
             signIn(ada);
             return manager.get();
         },
         "not an address", "Invalid input: Invalid email address"},
        {"a member already",
         [&] {
             signIn(ada);
             // Caching bo gives the manager a user that ties this address to the id in the
             // pinboard's member list.
             manager->cacheUser(bo);
             return manager.get();
         },
         "bo@example.org", "User is already a member"},
        {"invitations off by policy",
         [&] {
             signIn(ada);
             policy.isEnabled = true;
             policy.allowSharing = false;
             return manager.get();
         },
         "cy@example.org", "Invitations are disabled by admin policy"},
        {"no cloud container",
         [&] {
             withoutCloud = make(std::nullopt);
             withoutCloud->setCurrentUser(ada);
             withoutCloud->setCollaborationEnabled(true);
             return withoutCloud.get();
         },
         "cy@example.org", "CloudKit is not available"},
        {"no collaboration service", [] { return nullptr; }, "cy@example.org", "CloudKit is not available"},
    };
    SharedPinboard pinboard = pinboardBy(ada);
    pinboard.members.push_back(memberFor(bo, PinboardRole::viewer));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The user and the policy are reset before arrange() runs, since the cases change both.
        // Without this, the closed policy of one case would decide the outcome of the next ones,
        // and the order of the table would matter.
        manager->setCurrentUser(std::nullopt);
        policy = AdminPolicy();
        auto model = sheet(pinboard, c.arrange());
        model->setEmail(c.email);
        model->setSelectedRole(PinboardRole::contributor);
        model->setMessage("Hello");

        run(model->sendInvitation());

        EXPECT_FALSE(model->state().isSending);
        EXPECT_FALSE(model->state().showSuccess);
        const auto alert = InviteMemberModel::errorAlert(model->state());
        EXPECT_TRUE(alert.isShown);
        EXPECT_EQ(alert.message, c.message);

        // Acknowledging clears the flag and the text of the error, nothing else. Address, role and
        // message stay, so the button is enabled again at once.
        model->acknowledgeError();
        EXPECT_FALSE(model->state().showError);
        EXPECT_FALSE(model->state().errorMessage.has_value());
        EXPECT_EQ(model->state().email, c.email);
        EXPECT_EQ(model->state().selectedRole, PinboardRole::contributor);
        EXPECT_EQ(model->state().message, "Hello");
        EXPECT_TRUE(InviteMemberModel::sendButton(model->state()).isEnabled);
        // The count is not reset in this loop, so zero here means that no case so far has closed
        // its sheet.
        EXPECT_EQ(dismissals, 0);
    }
    EXPECT_TRUE(manager->sentInvitations().empty());
}

// The error flag and its text are separate fields, so the alert needs words of its own for a state
// where just the flag is set.
TEST_F(InviteMemberModelTest, TheErrorAlertFallsBackToUnknownErrorWithoutAMessage) {
    InviteMemberModel::State state;
    state.showError = true;
    EXPECT_EQ(InviteMemberModel::errorAlert(state).message, "Unknown error");
}

} // namespace invite_member_model_tests
} // namespace velmora::testing::collaboration_members
