/*
 * Takes the join window's model through whole flows against a live invitation manager and an
 * in-memory cloud. A code comes in through the prefilled text, the field or a pending card; the
 * model validates it and moves from entering through validating to reviewing, or to error.
 * Accepting moves it to joining, and success is told to the host, which the fixture notes in
 * joined. Tests that check a state in between spawn the task and drain later, while act() is used
 * where the end result is enough.
 */
#include "app/collaboration/JoinPinboardModel.hpp"
#include "tests/app/collaboration_join/JoinTestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace velmora {
namespace join_flow_tests {

using join_test_support::JoinFlowFixture;
using State = JoinPinboardModel::State;

class JoinFlow : public JoinFlowFixture {
protected:
    // A protected pinboard Ada holds as its creator, and her pending invitation to it.
    SharedPinboard protectedBoard() {
        SharedPinboard board = pinboardBy(ada, "Recipes");
        // Description, icon and colour get values of their own, so the screen can be checked field
        // by field for showing this pinboard's data.
        board.description = "Family recipes";
        board.icon = "leaf";
        board.color = FolderColor::green;
        board.shareSettings.passwordProtected = true;
        board.shareSettings.setSharePassword("open sesame");
        return holdPinboard(board);
    }
};

TEST_F(JoinFlow, PrefilledLinkIsValidatedShownAndJoinedWithItsPassword) {
    const SharedPinboard board = protectedBoard();
    const PinboardInvitation invitation = storeInvitation(board, PinboardRole::editor);
    // The token arrives wrapped in a link, with spaces and a line break around it, so validation
    // has to trim the text and take the token out of the link.
    const std::string link = "velmora://invitation?token=" + signedToken(invitation);
    auto model = makeModel("  " + link + "\n");

    // Not drained yet: the state and overlay must show validation as soon as the window appears.
    auto appearing = spawn(main, model->appeared());
    EXPECT_EQ(model->state(), State::validating);
    EXPECT_EQ(model->tokenInput().overlayMessage, std::optional<std::string>("Validating invitation..."));
    EXPECT_FALSE(model->tokenInput().continueEnabled);
    drain();
    appearing.result();
    EXPECT_TRUE(model->didAutoSubmitPrefilledToken());
    EXPECT_EQ(model->invitationToken(), "  " + link + "\n"); // the field keeps it untrimmed
    ASSERT_EQ(model->state(), State::reviewing);

    auto screen = model->invitationScreen();
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->name, "Recipes");
    EXPECT_EQ(screen->description, std::optional<std::string>("Family recipes"));
    EXPECT_EQ(screen->icon, "leaf");
    EXPECT_EQ(screen->color, FolderColor::green);
    // The inviter's name cannot be resolved in this setup, so the screen falls back to this text.
    EXPECT_EQ(screen->invitedByText, "Invited by Unknown User");
    EXPECT_EQ(screen->memberCountText, std::to_string(board.members.size()) + " members");
    EXPECT_EQ(screen->roleText, "Role: Editor");
    EXPECT_TRUE(screen->showsPasswordSection);
    // Ada created the pinboard, yet the note stays away: having created it does not count as being
    // a member.
    EXPECT_FALSE(screen->showsAlreadyMemberNote);
    EXPECT_EQ(screen->permissions, PermissionsPreviewContent::of(defaultPermissions(PinboardRole::editor)));
    EXPECT_FALSE(screen->joinEnabled) << "a protected pinboard needs a password first";

    // A wrong password: the service refuses and the screen stays with the password as typed.
    model->setPassword("guess");
    // Any typed password enables the button. Whether it is the right one is decided by the service
    // on joining.
    EXPECT_TRUE(model->invitationScreen()->joinEnabled);
    act(model->acceptInvitation(model->invitationDetails()->invitation));
    // This is how the service words a wrong password; Ada is signed in here.
    EXPECT_EQ(model->errorMessage(), std::optional<std::string>("Failed to join pinboard: User not authenticated"));
    EXPECT_EQ(model->state(), State::reviewing);
    EXPECT_EQ(model->password(), "guess");
    EXPECT_TRUE(joined.empty());

    model->dismissError();
    model->setPassword("open sesame");
    // The same invitation is accepted again with the right password, which shows that the refusal
    // did not use it up.
    auto joining = spawn(main, model->acceptInvitation(model->invitationDetails()->invitation));
    EXPECT_EQ(model->state(), State::joining);
    EXPECT_EQ(model->invitationScreen()->overlayMessage, std::optional<std::string>("Joining pinboard..."));
    EXPECT_FALSE(model->invitationScreen()->joinEnabled);
    drain();
    joining.result();

    EXPECT_EQ(joined, std::vector<Uuid>{board.id});
    EXPECT_FALSE(model->isProcessing());
    EXPECT_FALSE(model->errorMessage());
    EXPECT_EQ(model->screen(), JoinPinboardModel::Screen::invitationDetails) << "the host decides what follows";
    const auto stored = storedPinboard(board.id);
    ASSERT_TRUE(stored);
    // Joining has to reach the stored pinboard, with the role taken from the invitation.
    EXPECT_TRUE(std::ranges::any_of(stored->members, [&](const PinboardMember& m) {
        return m.userId == ada.id && m.role == PinboardRole::editor && m.isActive;
    }));
    const auto record = storedInvitation(invitation.id);
    ASSERT_TRUE(record);
    // Checked before the pointer is followed below, since a record without a text status would
    // give null.
    ASSERT_NE(record->valueAs<std::string>("status"), nullptr);
    EXPECT_EQ(*record->valueAs<std::string>("status"), "accepted");
}

TEST_F(JoinFlow, PrefilledTokenIsSubmittedOnceAndBlankOnesNever) {
    const PinboardInvitation invitation = storeInvitation(holdPinboard(pinboardBy(ada)));
    auto model = makeModel(signedToken(invitation));
    act(model->appeared());
    // A window can appear more than once. The second time must not submit the token again, so the
    // audit count stays at one.
    act(model->appeared());
    EXPECT_EQ(auditCount("process_invitation_token"), 1u);
    EXPECT_EQ(model->state(), State::reviewing);

    // No prefilled text and text of nothing but whitespace are treated alike: nothing is submitted
    // and the field stays empty.
    for (const std::optional<std::string>& prefilled : {std::optional<std::string>{}, std::optional<std::string>(" \n\t")}) {
        auto blank = makeModel(prefilled);
        act(blank->appeared());
        EXPECT_FALSE(blank->didAutoSubmitPrefilledToken());
        EXPECT_EQ(blank->state(), State::entering);
        EXPECT_EQ(blank->invitationToken(), "");
    }
    EXPECT_EQ(auditCount("process_invitation_token"), 1u);
}

TEST_F(JoinFlow, ServiceRefusalsShowTheirDescriptions) {
    const SharedPinboard held = holdPinboard(pinboardBy(ada));
    struct Case {
        const char* name;
        // A function rather than a text, so that each case prepares its records and switches when
        // its turn comes and not while the table is built.
        std::function<std::string()> token;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"expired invitation",
         [&] {
             PinboardInvitation lapsed = storeInvitation(held);
             lapsed.expiresAt = now().addingTimeInterval(-1);
             // Puts the invitation again under the same id, now with an expiry one second in the
             // past. As the manager reads a sealed token, the clear one is removed from the
             // record.
             database->putRecord([&] {
                 CKRecord record = PinboardCloudRecords::toCloudKitRecord(lapsed);
                 record.remove("token");
                 record.set("encryptedToken", invitation_test_support::TokenOpener::seal(lapsed.token));
                 return record;
             }());
             return signedToken(lapsed);
         },
         "Invalid invitation: This invitation has expired"},
        {"forged signature",
         [&] {
             std::string token = signedToken(storeInvitation(held));
             // Changes one character near the end of the signed text: 'A' becomes 'B' and anything
             // else becomes 'A', so the result is certain to differ from the original.
             token[token.size() - 3] = token[token.size() - 3] == 'A' ? 'B' : 'A';
             return token;
         },
         "Invalid invitation: Invalid invitation token signature"},
        {"unsigned code", [] { return std::string(43, 'k'); }, "Invalid invitation: Invalid invitation token format"},
        {"pinboard the manager does not hold",
         [&] { return signedToken(storeInvitation(pinboardBy(bo, "Elsewhere"))); },
         "Invalid invitation: Pinboard not found"},
        {"collaboration switched off",
         [&] {
             // Nothing turns this back on, so the case has to stay last in the table.
             variables["ENABLE_CLOUDKIT"] = "0";
             return signedToken(storeInvitation(held));
         },
         "Invalid invitation: Collaboration features are disabled"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto model = makeModel();
        const std::string typed = "  " + c.token() + " ";
        model->setInvitationToken(typed);
        act(model->processInvitationToken());
        EXPECT_EQ(model->errorMessage(), std::optional<std::string>(c.message));
        EXPECT_EQ(model->state(), State::error);
        EXPECT_FALSE(model->isProcessing());
        // An error leaves the field exactly as typed, spaces included, so the user can correct it.
        EXPECT_EQ(model->invitationToken(), typed);
        model->dismissError();
        EXPECT_EQ(model->state(), State::entering);
    }
}

TEST_F(JoinFlow, MalformedTextNeverReachesTheInvitationManager) {
    auto model = makeModel();
    // Three ways to fail before the service is asked: plain text that is no code, the right kind
    // of link with too short a token, and a token of sufficient length inside a link of another
    // kind.
    const std::vector<std::string> refused = {"not a code", "velmora://invitation?token=short",
                                              "http://x.example/?token=" + std::string(43, 'a')};
    for (const std::string& text : refused) {
        SCOPED_TRACE(text);
        model->setInvitationToken(text);
        act(model->processInvitationToken());
        EXPECT_EQ(model->errorMessage(), std::optional<std::string>(JoinPinboardModel::invalidCodeMessage));
        EXPECT_FALSE(model->isProcessing());
        model->dismissError();
    }
    // Blank text does nothing at all, and says nothing.
    model->setInvitationToken(" \n ");
    EXPECT_FALSE(model->tokenInput().continueEnabled);
    act(model->processInvitationToken());
    EXPECT_FALSE(model->errorMessage());

    // Attempts are counted in the defaults under keys that start with this prefix. Finding none
    // shows that malformed text does not use up any of the user's attempts.
    EXPECT_TRUE(std::ranges::none_of(defaults->dictionaryRepresentation(), [](const auto& entry) {
        return entry.first.rfind(InvitationTokens::validationAttemptKeyPrefix, 0) == 0;
    })) << "no validation attempt was counted";
    EXPECT_EQ(auditCount("process_invitation_token"), 0u);
}

TEST_F(JoinFlow, PendingInvitationCardOpensItsStoredTokenAndLeavesTheField) {
    const PinboardInvitation invitation = storeInvitation(holdPinboard(pinboardBy(ada)));
    PinboardInvitation received = invitation;
    // The received copy carries a signed token of its own, which is what the card is opened with.
    received.token = signedToken(invitation);
    invitations().setReceivedInvitations({received});

    auto model = makeModel();
    model->setInvitationToken("something else");
    const auto cards = model->tokenInput().pendingCards;
    ASSERT_EQ(cards.size(), 1u);
    EXPECT_EQ(cards[0].invitationId, invitation.id);
    // A card's id finds its invitation, stored token and all; an unknown id finds nothing.
    const auto found = model->pendingInvitation(cards[0].invitationId);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->token, received.token);
    EXPECT_FALSE(model->pendingInvitation(Uuid::random()));
    // Opening a card works from the invitation's token and must not write it into the field, where
    // other text is waiting.
    act(model->processExistingInvitation(received));
    EXPECT_EQ(model->state(), State::reviewing);
    EXPECT_EQ(model->invitationToken(), "something else");

    // A stored token that fails is reported as a failed load.
    PinboardInvitation broken = received;
    // 14 characters and 30 more make a text of 44, long enough for a code but without a signature.
    // The message begins differently from the one for typed codes, because the user picked a card
    // and typed nothing.
    broken.token = "no-such-token-" + std::string(30, 'x');
    model->back();
    act(model->processExistingInvitation(broken));
    EXPECT_EQ(model->errorMessage(),
              std::optional<std::string>("Failed to load invitation: Invalid invitation token format"));
    EXPECT_EQ(model->state(), State::error);
    // The heading stays over an empty list when nothing received is still open.
    PinboardInvitation lapsed = received;
    // An expiry equal to the present moment already counts as over.
    lapsed.expiresAt = now();
    PinboardInvitation answered = received;
    answered.status = InvitationStatus::declined;
    invitations().setReceivedInvitations({lapsed, answered});
    // The heading depends on whether anything was received, the cards on what is still open. Two
    // closed invitations therefore give a heading with no cards, and an empty list removes the
    // heading too.
    EXPECT_TRUE(model->tokenInput().showsPendingSection);
    EXPECT_TRUE(model->tokenInput().pendingCards.empty());
    EXPECT_FALSE(model->pendingInvitation(invitation.id)) << "an invitation no longer open is not opened";
    invitations().setReceivedInvitations({});
    EXPECT_FALSE(model->tokenInput().showsPendingSection);
}

TEST_F(JoinFlow, BackKeepsThePasswordForTheNextInvitation) {
    SharedPinboard open = pinboardBy(ada, "Open");
    holdPinboard(open);
    SharedPinboard board = pinboardBy(ada, "Locked");
    board.shareSettings.passwordProtected = true;
    board.shareSettings.setSharePassword("pw");
    holdPinboard(board);
    const PinboardInvitation toOpen = storeInvitation(open);
    const PinboardInvitation toLocked = storeInvitation(board);

    auto model = makeModel();
    model->setInvitationToken(signedToken(toLocked));
    act(model->processInvitationToken());
    model->setPassword("pw");
    model->togglePasswordVisibility();
    EXPECT_FALSE(model->invitationScreen()->passwordMasked);
    EXPECT_EQ(model->invitationScreen()->passwordToggleSymbol, "eye.slash");
    // Going back drops the invitation's details, but the typed password and its visibility stay
    // for the next one.
    model->back();
    EXPECT_EQ(model->state(), State::entering);
    EXPECT_FALSE(model->invitationDetails());
    EXPECT_EQ(model->password(), "pw");
    EXPECT_TRUE(model->showingPassword());

    // An unprotected pinboard shows no password section, and the password it is
    // sent with is ignored by the service.
    model->setInvitationToken(signedToken(toOpen));
    act(model->processInvitationToken());
    EXPECT_FALSE(model->invitationScreen()->showsPasswordSection);
    act(model->acceptInvitation(model->invitationDetails()->invitation));
    // The password left over from the locked pinboard is still in the model, and the join goes
    // through all the same.
    EXPECT_EQ(joined, std::vector<Uuid>{open.id});
}

TEST_F(JoinFlow, AMemberAlreadyCannotJoinAgain) {
    SharedPinboard board = pinboardBy(bo, "Team");
    // Ada is put on the member list before the invitation is opened, which is what the note and
    // the disabled button react to.
    board.members.push_back(memberFor(ada, PinboardRole::viewer));
    holdPinboard(board);
    auto model = makeModel();
    model->setInvitationToken(signedToken(storeInvitation(board)));
    act(model->processInvitationToken());
    const auto screen = model->invitationScreen();
    ASSERT_TRUE(screen);
    EXPECT_TRUE(screen->showsAlreadyMemberNote);
    EXPECT_FALSE(screen->joinEnabled);
    // The count comes from the member list, where Ada is the one entry; Bo, as the creator, is not
    // on it.
    EXPECT_EQ(screen->memberCountText, "1 members");
}

TEST_F(JoinFlow, AJoinStartedBeforeTheWindowWentStillEnds) {
    const SharedPinboard board = holdPinboard(pinboardBy(ada));
    const PinboardInvitation invitation = storeInvitation(board);
    auto model = makeModel();
    model->setInvitationToken(signedToken(invitation));
    act(model->processInvitationToken());
    // The join is started but not drained, so it is still pending when the model is let go below.
    auto joining = spawn(main, model->acceptInvitation(model->invitationDetails()->invitation));
    // Watches the model without keeping it alive.
    std::weak_ptr<JoinPinboardModel> weak = model;
    model.reset(); // the window closed
    drain();
    joining.result();
    EXPECT_EQ(joined, std::vector<Uuid>{board.id});
    // The running join may hold the model for as long as it needs it, but once it has ended
    // nothing may, or each closed window would leave a model behind.
    EXPECT_TRUE(weak.expired());
}

TEST_F(JoinFlow, CancelCallsTheHostAndObserversHearEveryChange) {
    auto model = makeModel();
    int changes = 0;
    auto token = model->observeChanges([&] { ++changes; });
    model->setInvitationToken("x");
    model->setPassword("y");
    // The third change comes from the invitation manager and not from the model's own setters, so
    // the model has to pass it on to its observers. Setting an empty list counts as well.
    invitations().setReceivedInvitations({});
    EXPECT_EQ(changes, 3);
    model->cancel();
    // Cancelling calls the host's close callback exactly once.
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(model->collaborationManager(), manager);
}

} // namespace join_flow_tests
} // namespace velmora
