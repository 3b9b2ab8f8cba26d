// The account model's phases: what every assignment of the phase clears, which transitions the
// restore, the ended session and the live session make from each phase, and the e-mail field's
// rule for the synchronised Secret Key.
#include "tests/app/account_support/AccountModelFixture.hpp"

#include "app/account/AccountIdentitySection.hpp"
#include "app/account/AccountMessages.hpp"
#include "app/crypto/LockBoundaryEvent.hpp"
#include "app/desktop/AppNotifications.hpp"
#include "app/sync/FirstRunAccountSync.hpp"
#include "core/account/keys/BiometricSetupOfferLedger.hpp"
#include "core/account/profile/PendingAccountDeletionStore.hpp"
#include "core/account/profile/PendingDeletionObservation.hpp"

#include <functional>
#include <thread>

#include <gtest/gtest.h>

namespace velmora {
namespace {

using testing::AccountViewModelOverService;
using Phase = AccountViewModel::Phase;
using Kind = AccountViewModel::Phase::Kind;

// The list that the transition tests walk through. A new phase kind has to be added here by hand,
// or those loops pass without trying it. The vector is built on the first call and lives until the
// program ends, so the returned reference stays valid.
const std::vector<Phase>& everyPhase() {
    static const std::vector<Phase> phases{Phase::locked("ada@velmora.test"),
                                           Phase::needsMasterPassword("ada@velmora.test"),
                                           Phase::signedOut(),
                                           Phase::working(),
                                           Phase::unlocked(),
                                           Phase::recoveryRequest(),
                                           Phase::recoveryRedeem(),
                                           Phase::needsVaultKey()};
    return phases;
}

std::string nameOf(Kind kind) { return AccountViewModel::Phase::name(kind); }

// The address is compared exactly here, so "a" and "A" make two different phases. The e-mail
// field's own rule, tested further down, ignores case and surrounding white space; the two
// comparisons must not be mixed up.
TEST(AccountPhase, PhasesCompareByKindAndTheAddressOnlyWhereTheyCarryOne) {
    EXPECT_EQ(Phase::locked("a@x.test"), Phase::locked("a@x.test"));
    EXPECT_NE(Phase::locked("a@x.test"), Phase::locked("A@x.test"));
    EXPECT_NE(Phase::locked("a@x.test"), Phase::needsMasterPassword("a@x.test"));
    EXPECT_NE(Phase::needsMasterPassword("a@x.test"), Phase::needsMasterPassword("b@x.test"));
    EXPECT_EQ(Phase::unlocked(), Phase::unlocked());
    EXPECT_NE(Phase::unlocked(), Phase::needsVaultKey());
}

using PhaseObserver = AccountViewModelOverService;

// For each phase: which groups of fields its assignment clears.
TEST_F(PhaseObserver, EachAssignmentClearsTheFieldsItsPhaseCannotShow) {
    // One phase and the three groups of fields its assignment may clear. A false flag is checked
    // too: the group must then survive, so clearing too much fails just as clearing too little
    // does.
    struct Row {
        Phase phase;
        // Kept by locked, working, unlocked and needsVaultKey, and cleared by the other four.
        // needsMasterPassword is the one phase with an account address that loses these facts.
        bool clearsVaultFacts;    // passwordless mark, e-mailed codes, pending deletion
        // The four phases that stand for a session clear the notice. It survives signedOut, where
        // the user has to read it, and also working and both recovery phases.
        bool clearsSignedOutNote; // the notice why this computer was signed out
        // Only unlocked keeps this group. Even working clears it, so a revealed key does not stay
        // up while an operation runs.
        bool clearsKeyScreens;    // revealed Secret Key, biometric offer, cloud keychain fields, password notice
    };
    const std::vector<Row> rows{
        {Phase::locked("ada@velmora.test"), false, true, true},
        {Phase::needsMasterPassword("ada@velmora.test"), true, true, true},
        {Phase::signedOut(), true, false, true},
        {Phase::working(), false, false, true},
        {Phase::unlocked(), false, true, false},
        {Phase::recoveryRequest(), true, false, true},
        {Phase::recoveryRedeem(), true, false, true},
        {Phase::needsVaultKey(), false, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(nameOf(row.phase.kind));
        AccountViewModelArrangement arrange(*model);
        // Filled again for each row because the row before may have emptied the fields. Without
        // this, a check for a cleared field could pass although the assignment did nothing.
        arrange.fillObservedFields();
        // Both counters are read after the filling and before the assignment. The model is the
        // same through the whole loop, so only the difference made by this one assignment can be
        // checked, not an absolute value.
        const std::uint64_t before = model->screen().phaseTransitions();
        const std::uint64_t epoch = model->secretKey().secretKeyRevealEpoch();
        arrange.setPhase(row.phase);
        EXPECT_EQ(model->phase.get(), row.phase);
        EXPECT_EQ(model->screen().phaseTransitions(), before + 1);

        // The filling leaves the mark set, so it reads true exactly where the group is kept.
        // Checks that ask whether a value is present negate the flag; those that compare with an
        // empty or idle value use it as it is.
        EXPECT_EQ(model->screen().isConfirmedPasswordless.get(), !row.clearsVaultFacts);
        // Cleared means equal to a default-constructed state, so the e-mailed code and whatever
        // else this state holds go together.
        EXPECT_EQ(model->reauth().passwordlessReauth.get() == AccountReauthModel::PasswordlessReauthState{},
                  row.clearsVaultFacts);
        EXPECT_EQ(model->deletion().pendingDeletionDate.get().has_value(), !row.clearsVaultFacts);
        EXPECT_EQ(model->deletion().pendingDeletionError.get().has_value(), !row.clearsVaultFacts);
        EXPECT_EQ(model->deletion().pendingDeletionShowsWebFallback.get(), !row.clearsVaultFacts);
        // The code steps have no empty value; going back to idle is how they are cleared. Both the
        // keys code and the deletion code must return there, or a later account could meet a
        // half-finished step.
        EXPECT_EQ(model->masterPassword().keysCodeStep.get() == AccountCodeStep::idle(), row.clearsVaultFacts);
        EXPECT_EQ(model->deletion().deleteCodeStep.get() == AccountCodeStep::idle(), row.clearsVaultFacts);
        EXPECT_EQ(model->deletion().deleteCode.get().empty(), row.clearsVaultFacts);
        EXPECT_EQ(model->deletion().deleteCodeBusy.get(), !row.clearsVaultFacts);

        EXPECT_EQ(model->signedOutNotice.get().has_value(), !row.clearsSignedOutNote);

        // Only the unlocked phase keeps the word that the master password was changed.
        EXPECT_EQ(model->masterPassword().masterPasswordNotice.get().has_value(), !row.clearsKeyScreens);
        EXPECT_EQ(model->secretKey().revealedSecretKey.get().has_value(), !row.clearsKeyScreens);
        EXPECT_EQ(model->secretKey().canShowSecretKey.get(), !row.clearsKeyScreens);
        EXPECT_EQ(model->secretKey().secretKeyRevealError.get().has_value(), !row.clearsKeyScreens);
        // The epoch moves by exactly one when the revealed key is cleared and stays put on
        // unlocked. Clearing twice within one assignment would fail here although the fields
        // looked right.
        EXPECT_EQ(model->secretKey().secretKeyRevealEpoch(), row.clearsKeyScreens ? epoch + 1 : epoch);
        EXPECT_EQ(model->biometricUnlock().biometricSetupOffer.get().has_value(), !row.clearsKeyScreens);
        EXPECT_EQ(model->keyBackup().iCloudKeyBackupError.get().has_value(), !row.clearsKeyScreens);
        EXPECT_EQ(model->keyBackup().iCloudKeyBackupOffersRetry.get(), !row.clearsKeyScreens);
        EXPECT_EQ(model->secretKey().secretKeyICloudSyncEnabled.get(), !row.clearsKeyScreens);
        EXPECT_EQ(model->secretKey().secretKeyICloudSyncAvailability.get().has_value(), !row.clearsKeyScreens);
        EXPECT_EQ(model->secretKey().secretKeyICloudSyncBusy.get(), !row.clearsKeyScreens);
        EXPECT_EQ(model->secretKey().secretKeyICloudSyncError.get().has_value(), !row.clearsKeyScreens);
    }
}

// The clearing hangs on the assignment, not on a change of value. If equal phases were skipped, a
// key revealed in the meantime would stay on the screen after a second lock.
TEST_F(PhaseObserver, AssigningThePhaseItHoldsStillCountsAndRunsTheObserver) {
    AccountViewModelArrangement arrange(*model);
    arrange.setPhase(Phase::locked("ada@velmora.test"));
    // Comes after the first assignment, which would have cleared the fields again. The second
    // assignment then has something to clear.
    arrange.fillObservedFields();
    const std::uint64_t before = model->screen().phaseTransitions();
    arrange.setPhase(Phase::locked("ada@velmora.test"));
    EXPECT_EQ(model->screen().phaseTransitions(), before + 1);
    EXPECT_FALSE(model->secretKey().revealedSecretKey.get().has_value());
    EXPECT_FALSE(model->signedOutNotice.get().has_value());
}

// The choice is a stored flag that must wait through the other seven phases and is used up by
// unlocked. It reads false right after that assignment, without the main queue being run first.
TEST_F(PhaseObserver, OnlyTheUnlockedPhaseCarriesOutTheFirstRunSyncChoice) {
    defaults->set(FirstRunAccountSync::accountChosenAtFirstRunKey, true);
    AccountViewModelArrangement arrange(*model);
    for (const Phase& phase : everyPhase()) {
        // unlocked is left out of the loop because it sits in the middle of the list and would use
        // up the flag, and the phases after it would then fail.
        if (phase.is(Kind::unlocked)) continue;
        arrange.setPhase(phase);
        EXPECT_TRUE(defaults->boolForKey(FirstRunAccountSync::accountChosenAtFirstRunKey)) << nameOf(phase.kind);
    }
    arrange.setPhase(Phase::unlocked());
    EXPECT_FALSE(defaults->boolForKey(FirstRunAccountSync::accountChosenAtFirstRunKey));
}

// Both facts belong to one address: that a key was found in the synchronised keychain, and which
// key was refused. Kept for another account, they would offer or reject a key that is not its own.
TEST_F(PhaseObserver, ChangingTheAddressToAnotherAccountForgetsTheSynchronisedSecretKey) {
    AccountViewModelArrangement arrange(*model);
    model->email.set("ada@velmora.test");
    arrange.setSecretKeyFoundInICloud(true);
    arrange.setRejectedICloudSecretKey("A3-REFUSED");

    // White space at both ends and the case of letters do not count, so this value still names the
    // address set above and nothing is forgotten.
    model->email.set("  ADA@Velmora.test \n"); // the same account
    EXPECT_TRUE(model->signIn().secretKeyFoundInICloud.get());
    EXPECT_EQ(arrange.rejectedICloudSecretKey(), "A3-REFUSED");

    // A different name before the @ is another account, and the found mark and the refused key go
    // together as soon as the field is set.
    model->email.set("bea@velmora.test");
    EXPECT_FALSE(model->signIn().secretKeyFoundInICloud.get());
    EXPECT_FALSE(arrange.rejectedICloudSecretKey().has_value());
}

// The two fields are linked in one direction here: setting hasMasterPassword to true ends the
// passwordless mark, while setting it to false leaves the mark as the filling made it.
TEST_F(PhaseObserver, AnAssignmentOfTrueToHasMasterPasswordEndsThePasswordlessMark) {
    AccountViewModelArrangement arrange(*model);
    arrange.fillObservedFields();
    model->screen().setHasMasterPassword(false);
    EXPECT_TRUE(model->screen().isConfirmedPasswordless.get());
    model->screen().setHasMasterPassword(true);
    EXPECT_FALSE(model->screen().isConfirmedPasswordless.get());
    EXPECT_TRUE(model->screen().hasMasterPassword.get());
}

// Five lock events and the security lockdown hide the key, while unlocking and waking leave it
// alone. The lockdown arrives by its own path, not through lockBoundaries, so both connections
// have to stay in place.
TEST_F(PhaseObserver, ARevealedSecretKeyLeavesTheScreenAtEveryLockBoundaryAndALockdown) {
    AccountViewModelArrangement arrange(*model);
    // Assigning unlocked is what leaves a revealed key alone, so the checks below see the work of
    // the boundary and not of a phase change.
    arrange.setPhase(Phase::unlocked());
    struct Row {
        // The lambdas capture by reference and run only inside this test, while the fixture and
        // the arrangement are alive.
        std::function<void()> boundary;
        bool hides;
        const char* name;
    };
    const std::vector<Row> rows{
        {[&] { lockBoundaries.send(LockBoundaryEvent::willSleep); }, true, "will sleep"},
        {[&] { lockBoundaries.send(LockBoundaryEvent::screensDidSleep); }, true, "screens sleep"},
        {[&] { lockBoundaries.send(LockBoundaryEvent::sessionDidResignActive); }, true, "session switch"},
        {[&] { lockBoundaries.send(LockBoundaryEvent::screenLocked); }, true, "screen locked"},
        {[&] { lockBoundaries.send(LockBoundaryEvent::screensaverDidStart); }, true, "screen saver"},
        {[&] { securityLockdown.securityLockdownActivated("Manual lock"); }, true, "security lockdown"},
        {[&] { lockBoundaries.send(LockBoundaryEvent::screenUnlocked); }, false, "screen unlocked"},
        {[&] { lockBoundaries.send(LockBoundaryEvent::didWake); }, false, "did wake"},
    };
    for (const Row& row : rows) {
        // Revealed anew for each row, since most rows hide it. The epoch is read afterwards, so a
        // step made by the reveal itself is not counted as the boundary's.
        arrange.reveal("A3-SHOWN");
        const std::uint64_t epoch = model->secretKey().secretKeyRevealEpoch();
        // Sent from the test's own thread, the event takes effect before the call returns; the
        // checks follow without running the main queue.
        row.boundary();
        EXPECT_EQ(model->secretKey().revealedSecretKey.get().has_value(), !row.hides) << row.name;
        EXPECT_EQ(model->secretKey().secretKeyRevealEpoch(), row.hides ? epoch + 1 : epoch) << row.name;
    }

    // From another thread the key goes once main runs.
    arrange.reveal("A3-SHOWN");
    // The join makes sure that the event was sent completely before the check. The key is still
    // there at that point because the model's fields are changed on the main queue, not on the
    // sender's thread.
    std::thread sleeper([&] { lockBoundaries.send(LockBoundaryEvent::willSleep); });
    sleeper.join();
    EXPECT_TRUE(model->secretKey().revealedSecretKey.get().has_value());
    main.runUntilIdle();
    EXPECT_FALSE(model->secretKey().revealedSecretKey.get().has_value());
}

// --- transitions driven by the facade's answers ---

using PhaseTransitions = AccountViewModelOverService;

// The restore from each phase, signed out here: only signedOut moves (to itself, with no session).
TEST_F(PhaseTransitions, TheRestoreMovesOnlyFromTheAddressStep) {
    // The account is signed in and a copy of its vault key is kept, so the restore has what it
    // needs to open the vault. Any phase that stays where it was does so by rule and not for want
    // of a key.
    const std::string accountID = passwordAccount("ada@velmora.test");
    keepStoredCopy(accountID);
    for (const Phase& start : everyPhase()) {
        SCOPED_TRACE(nameOf(start.kind));
        // Undoes what the signedOut row leaves behind, an open vault, so the phases after it start
        // under the same conditions. The stored copy is put in place again before each restore.
        syncWait(facade->discardVaultKey());
        keepStoredCopy(accountID);
        AccountViewModelArrangement(*model).setPhase(start);
        run(model->checkForRestoredSession());
        // From signedOut the restore goes straight to unlocked, as the kept copy opens the vault
        // without a password. The other seven phases keep both their kind and their address.
        EXPECT_EQ(model->phase.get(), start.is(Kind::signedOut) ? Phase::unlocked() : start);
    }
}

// (phase, session ended or not) → phase, for the follow of an ended session.
TEST_F(PhaseTransitions, AnEndedSessionSignsOutEverySessionPhaseAndNoOther) {
    const std::string accountID = passwordAccount("ada@velmora.test");
    // The order matters: the session is ended once, at the start of the second round, and is not
    // set up again. Two rounds over eight phases give sixteen cases, of which four end in
    // signedOut.
    for (const bool sessionThere : {true, false}) {
        // The sign-out goes through the manager, not the model, so followEndedSession has to find
        // out for itself that the session is gone.
        if (!sessionThere) syncWait(manager->signOut());
        for (const Phase& start : everyPhase()) {
            SCOPED_TRACE(nameOf(start.kind) + (sessionThere ? " with a session" : " after the session ended"));
            AccountViewModelArrangement(*model).setPhase(start);
            // A marker for the clean-up: the typed password must go with an ended session and must
            // survive when nothing ends.
            model->signIn().password.set("typed");
            run(model->followEndedSession());
            // The phases that presuppose a session. signedOut has nothing to end, and working and
            // the two recovery phases belong to a flow in progress, which must not be pulled away
            // from under the user.
            const bool sessionPhase = start.is(Kind::locked) || start.is(Kind::needsMasterPassword) ||
                                      start.is(Kind::unlocked) || start.is(Kind::needsVaultKey);
            const bool ends = sessionPhase && !sessionThere;
            EXPECT_EQ(model->phase.get(), ends ? Phase::signedOut() : start);
            EXPECT_EQ(model->signIn().password.get(), ends ? "" : "typed");
        }
    }
    (void)accountID;
}

TEST_F(PhaseTransitions, ASessionTheServiceEndedIsFollowedWithItsNoticeWhileWatched) {
    const std::string accountID = passwordAccount("ada@velmora.test");
    // No copy of the vault key is kept in this test, so the restore finds the session but stops at
    // locked; with a copy it would reach unlocked.
    run(model->checkForRestoredSession());
    ASSERT_EQ(model->phase.get(), Phase::locked("ada@velmora.test"));
    model->signIn().secretKeyInput.set("A3-TYPED");

    // The token is held in a local across the whole sequence below. Starting the watch must not
    // sign out by itself, which the first check confirms while the session is still good.
    ObservationToken watching = model->watchSessionEnd();
    main.runUntilIdle();
    EXPECT_EQ(model->phase.get(), Phase::locked("ada@velmora.test")); // still signed in

    // This changes the service's side only. The computer learns of it from the refusal of its next
    // request, which is why a device list is asked for next.
    service->endAllSessions(accountID);
    EXPECT_THROW(syncWait(facade->devices().listDevices()), AccountAuthError); // the service's answer ends it here
    // The follow runs on the main queue after the refused call has returned, so the phase has to
    // be waited for. ASSERT stops the test here, because the checks below mean nothing before the
    // sign-out.
    ASSERT_TRUE(runUntil([&] { return model->phase.get() == Phase::signedOut(); }));
    // The notice can be read afterwards because assigning signedOut is one of the cases that keep
    // it.
    EXPECT_EQ(model->signedOutNotice.get(), AccountMessages::sessionRevokedMessage());
    EXPECT_EQ(model->signIn().secretKeyInput.get(), "");
    EXPECT_TRUE(model->deviceList().devices.get().empty());
}

// followLiveSession is given the address being set up and the live one. The message appears only
// when both are known and name different accounts; the phase becomes locked for the signed-in
// account in each of the four rows, even where no live address is passed.
TEST_F(PhaseTransitions, TheLiveSessionIsAdoptedAndNamedWhenItIsNotTheAccountSetUp) {
    passwordAccount("ada@velmora.test");
    AccountViewModelArrangement arrange(*model);
    struct Row {
        std::optional<std::string> setUp;
        std::optional<std::string> live;
        std::optional<std::string> message;
    };
    const std::vector<Row> rows{
        {"bea@velmora.test", "ada@velmora.test", "You're now signed in as ada@velmora.test. Unlock to continue."},
        {" ADA@velmora.test", "ada@velmora.test", std::nullopt}, // the same account
        {std::nullopt, "ada@velmora.test", std::nullopt},
        {"bea@velmora.test", std::nullopt, std::nullopt},
    };
    for (const Row& row : rows) {
        // Only the first row produces a message. Without this reset its text would still be there
        // and the rows that expect none could fail.
        arrange.setErrorMessage(std::nullopt);
        // Starts from the other account's address, so the check of the phase also proves that the
        // address was replaced.
        arrange.setPhase(Phase::needsMasterPassword("bea@velmora.test"));
        run(arrange.followLiveSession(row.setUp, row.live));
        EXPECT_EQ(model->phase.get(), Phase::locked("ada@velmora.test"));
        EXPECT_EQ(model->errorMessage.get(), row.message);
    }
}

// The result tells the caller whether the vault was opened. Without a copy it is false and the
// phase stays as it was, so the caller can go on to ask for a key or password.
TEST_F(PhaseTransitions, ThisComputersCopyOpensTheVaultFromAnyPhase) {
    const std::string accountID = passwordAccount("ada@velmora.test");
    AccountViewModelArrangement arrange(*model);
    // working is a phase that checkForRestoredSession leaves alone; this method does move on from
    // it once a copy is there.
    arrange.setPhase(Phase::working());
    EXPECT_FALSE(run(arrange.openWithThisComputersCopy()));
    EXPECT_EQ(model->phase.get(), Phase::working());

    keepStoredCopy(accountID);
    EXPECT_TRUE(run(arrange.openWithThisComputersCopy()));
    EXPECT_EQ(model->phase.get(), Phase::unlocked());
    // The test does not set the field itself, so opening with the copy must also fill in the
    // account's address.
    EXPECT_EQ(model->email.get(), "ada@velmora.test");
}

// --- the notifications of construction ---

TEST_F(PhaseTransitions, TheConfirmationLinkClearsTheMessageAndRestoresTheSession) {
    // Signed in but without a kept copy, so the restore that the link sets off ends at locked.
    passwordAccount("ada@velmora.test");
    // A message from an earlier attempt, which would be out of date once the link has brought a
    // session.
    AccountViewModelArrangement(*model).setErrorMessage("Incorrect email or password.");
    center->post(AppNotifications::emailConfirmationDeepLink);
    ASSERT_TRUE(runUntil([&] { return model->phase.get() == Phase::locked("ada@velmora.test"); }));
    EXPECT_FALSE(model->errorMessage.get().has_value());
    EXPECT_FALSE(model->emailConfirmed.get()); // the session it brought is the news
}

TEST_F(PhaseTransitions, TheConfirmationLinkWithoutASessionSaysTheAddressIsReadyToSignIn) {
    // Nobody is signed in here, so the same notice finds no session to restore. The phase stays
    // signedOut and the confirmed mark tells the user to sign in.
    center->post(AppNotifications::emailConfirmationDeepLink);
    ASSERT_TRUE(runUntil([&] { return model->emailConfirmed.get(); }));
    EXPECT_EQ(model->phase.get(), Phase::signedOut());
    // The section is built from a state read off the model at this moment. It has to be built
    // again after the phase changes to see the line disappear.
    const auto block = AccountIdentitySection::stateBlock(AccountIdentitySection::State::of(*model));
    EXPECT_EQ(block.emailConfirmedLine,
              std::optional<std::string>("Your email address is confirmed. Choose Sign In and enter it to finish "
                                         "setting up your account."));
    // Signing in takes it away; a sign-in that fails back to the form does not bring it back.
    AccountViewModelArrangement(*model).setPhase(Phase::working());
    EXPECT_FALSE(model->emailConfirmed.get());
    AccountViewModelArrangement(*model).setPhase(Phase::signedOut());
    EXPECT_FALSE(AccountIdentitySection::stateBlock(AccountIdentitySection::State::of(*model)).emailConfirmedLine);
}

TEST_F(PhaseTransitions, AModelWithoutOwnersIgnoresLaterLinks) {
    passwordAccount("ada@velmora.test");
    std::weak_ptr<AccountViewModel> weak = model;
    // The fixture must hold the last owner. If a notification handler or a waiting task kept the
    // model alive, the weak pointer would not expire and the test would stop at the next line.
    model.reset();
    ASSERT_TRUE(weak.expired());
    center->post(AppNotifications::emailConfirmationDeepLink);
    center->post(AppNotifications::addAccountDeepLink);
    // Zero means that the two notices put no work on the main queue: the handlers went with the
    // model and do not touch it after its end.
    EXPECT_EQ(main.runUntilIdle(), 0u);
}

TEST_F(PhaseTransitions, AnAddAccountLinkFillsOnlyTheAddressStepWhileNobodyIsSignedIn) {
    // Stands for input meant for another address; it has to go when the link fills in a new one.
    model->signIn().password.set("half typed");
    // The link waits in the fixture and the notice carries no data. It has to be in place before
    // the post, since the model fetches it in answer.
    waitingLink = AddAccountLinkModel::AddAccountLink{"cy@velmora.test", "A3-LINKKEY"};
    center->post(AppNotifications::addAccountDeepLink);
    ASSERT_TRUE(runUntil([&] { return model->addAccountLink().addAccountLinkArrived.get(); }));
    EXPECT_EQ(model->email.get(), "cy@velmora.test");
    EXPECT_EQ(model->signIn().password.get(), "");
    EXPECT_EQ(model->signIn().secretKeyInput.get(), ""); // the key reaches the field only in the address step
    EXPECT_EQ(model->phase.get(), Phase::signedOut());
    // Reading the mark also takes it back, so the first call gives true and the second false. A
    // caller must ask once and act on that answer, or the setup would not continue.
    EXPECT_TRUE(model->addAccountLink().consumeSetupCodeContinue());
    EXPECT_FALSE(model->addAccountLink().consumeSetupCodeContinue());

    // Signed in: the link is taken and dropped.
    passwordAccount("ada@velmora.test");
    // Now there is a session, so this second link must change nothing, yet it still has to be
    // taken so that it does not turn up again later.
    waitingLink = AddAccountLinkModel::AddAccountLink{"dee@velmora.test", "A3-OTHER"};
    center->post(AppNotifications::addAccountDeepLink);
    ASSERT_TRUE(runUntil([&] { return !waitingLink.has_value(); }));
    run(model->refreshSignedOutNotice()); // lets the dropped link's task finish
    // Still the address of the first link; the one from the dropped link did not get in.
    EXPECT_EQ(model->email.get(), "cy@velmora.test");
}

TEST_F(PhaseTransitions, TheScheduledDeletionFollowsTheStoresChangeNotice) {
    // The kept copy lets the restore reach unlocked, a phase that keeps the pending deletion, so
    // the date can appear and stay.
    const std::string accountID = passwordAccount("ada@velmora.test");
    keepStoredCopy(accountID);
    run(model->checkForRestoredSession());
    ASSERT_EQ(model->phase.get(), Phase::unlocked());
    EXPECT_FALSE(model->deletion().pendingDeletionDate.get().has_value());

    // Recording the service's schedule posts the store's change notice (from the store's caller).
    std::thread recorder([&] {
        // Recorded straight in the store and under this account's id, without a call on the model.
        // The model can learn of it only through the change notice, which here comes from a thread
        // other than main.
        stack->pendingDeletions->record(
            PendingDeletionObservation::scheduled(Date::fromTimeIntervalSince1970(1'900'000'000)), accountID);
    });
    recorder.join();
    // The join ends the recording, but the model takes the date over on the main queue, so it has
    // to be waited for.
    ASSERT_TRUE(runUntil([&] { return model->deletion().pendingDeletionDate.get().has_value(); }));

    // Signing out clears the date at once, as one of the vault facts. The store still holds the
    // record, since nothing here removes it, so the refresh below must decline because of the
    // phase and not for lack of data.
    AccountViewModelArrangement(*model).setPhase(Phase::signedOut());
    EXPECT_FALSE(model->deletion().pendingDeletionDate.get().has_value());
    run(model->deletion().refreshPendingDeletionState());
    EXPECT_FALSE(model->deletion().pendingDeletionDate.get().has_value()); // no call without a session phase
}

} // namespace
} // namespace velmora
