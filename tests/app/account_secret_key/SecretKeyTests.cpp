// The Secret Key reveal behind a fresh device-owner check, against the test account service: it
// fails closed without the check, the screen monitor or the link builder, hides at every lock
// boundary, and drops its answer when the screen starts being watched or the vault locks during
// the check. The synchronised copy and the key backup show their unavailable states.
#include "tests/app/account_support/AccountKeysFixture.hpp"

#include "app/account/AccountMessages.hpp"
#include "core/account/keychain/KeychainSeamError.hpp"
#include "core/account/unavailable/ICloudKeyBackupSettingError.hpp"

#include <gtest/gtest.h>

namespace velmora {
namespace {

using SecretKeyReveal = testing::AccountKeysOverService;
using Phase = AccountViewModel::Phase;

constexpr const char* revealOwner = "revealOwner@velmora.test";
constexpr const char* revealOwnerPassword = "correct horse battery staple";
// Expected for a declined check, a failed one, an unexpected exception and a model that has no
// owner check.
constexpr const char* incomplete = "Authentication didn't complete. Your Secret Key stayed hidden.";
// Expected both when the screen is observed and when the model has no monitor to ask: not knowing
// counts as being watched.
constexpr const char* watched = "Stop screen sharing or screen recording before viewing your Secret Key.";

// Reveals twice over a real unlocked account. The owner check must be asked once per reveal, and
// the screenLocked event must clear the revealed key synchronously, since nothing is run between
// sending it and looking.
TEST_F(SecretKeyReveal, ShowsTheKeyAndItsLinkAfterAFreshCheckAndHidesItAtALock) {
    unlockedWithMasterPassword(revealOwner, revealOwnerPassword);
    ASSERT_TRUE(model->secretKey().canShowSecretKey.get());
    run(model->secretKey().revealCurrentSecretKey());
    EXPECT_EQ(ownerCheck->asked, 1);
    EXPECT_EQ(ownerCheck->lastBoundary, AuthBoundary::showAccountSecretKey);
    EXPECT_FALSE(model->secretKey().secretKeyRevealBusy.get());
    EXPECT_FALSE(model->secretKey().secretKeyRevealError.get().has_value());
    const std::optional<AccountSecretKeyModel::RevealedSecretKey> shown = model->secretKey().revealedSecretKey.get();
    ASSERT_TRUE(shown.has_value());
    // Read straight from the account layer, past the view model, so the key on show is compared
    // with the one the account holds and not with the model's own copy.
    const auto current = syncWait(facade->currentSecretKey());
    ASSERT_TRUE(current.has_value());
    EXPECT_EQ(shown->email, revealOwner);
    EXPECT_EQ(shown->secretKey, current->second);
    EXPECT_EQ(shown->setupLink, SetupCodeLink::make(revealOwner, current->second));
    EXPECT_FALSE(shown->id.empty());

    // A second reveal is a distinct item; a lock takes it off the screen at once.
    run(model->secretKey().revealCurrentSecretKey());
    ASSERT_TRUE(model->secretKey().revealedSecretKey.get().has_value());
    // The key is the same both times; only the id tells the two reveals apart.
    EXPECT_NE(model->secretKey().revealedSecretKey.get()->id, shown->id);
    EXPECT_EQ(ownerCheck->asked, 2); // never reused
    lockBoundaries.send(LockBoundaryEvent::screenLocked);
    EXPECT_FALSE(model->secretKey().revealedSecretKey.get().has_value());

    // The lock has already cleared the key, so this dismissal finds nothing to hide and must leave
    // the state empty.
    model->secretKey().dismissSecretKey();
    EXPECT_FALSE(model->secretKey().revealedSecretKey.get().has_value());
}

// Every row starts from a state in which the reveal would succeed, spoils one thing and expects no
// key, the row's text or none, the row's number of owner checks and a cleared busy flag.
TEST_F(SecretKeyReveal, RefusalsShowWhyAndNothingElse) {
    unlockedWithMasterPassword(revealOwner, revealOwnerPassword);
    struct Row {
        const char* name;
        std::function<void()> arrange;
        std::optional<std::string> text;
        // Zero means the refusal came before the owner was prompted: a watched screen and a
        // pending upgrade both stop the reveal ahead of the check.
        int checks; // owner checks asked for
    };
    // Only the lockout and too-many-attempts errors show their own what() text. Other failures
    // fall back to the fixed sentence, so the "pam" of the runtime_error never reaches the screen.
    const std::vector<Row> rows = {
        {"the owner declined", [&] { ownerCheck->answer = false; }, incomplete, 1},
        {"the check failed", [&] { ownerCheck->failure = std::make_exception_ptr(SecurityError(SecurityError::Code::authenticationFailed)); },
         incomplete, 1},
        {"locked out",
         [&] { ownerCheck->failure = std::make_exception_ptr(SecurityError(SecurityError::Code::lockoutActive)); },
         std::string(SecurityError(SecurityError::Code::lockoutActive).what()), 1},
        {"too many attempts",
         [&] { ownerCheck->failure = std::make_exception_ptr(SecurityError(SecurityError::Code::maxAttemptsExceeded)); },
         std::string(SecurityError(SecurityError::Code::maxAttemptsExceeded).what()), 1},
        {"something else failed", [&] { ownerCheck->failure = std::make_exception_ptr(std::runtime_error("pam")); },
         incomplete, 1},
        {"the screen is watched", [&] { screenObserved = true; }, watched, 0},
        {"a Secret Key upgrade is pending",
         [&] { AccountViewModelArrangement(*model).setNeedsSecretKeyUpgrade(true); }, std::nullopt, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        *ownerCheck = testing::ScriptedOwnerCheck{};
        // Clearing the flag is not enough by itself: the monitor is refreshed and the main queue
        // drained so that a reading taken in an earlier row can't refuse this one.
        screenObserved = false;
        monitor->refresh();
        main.runUntilIdle();
        // Leaving and re-entering the unlocked state clears the last row's text.
        AccountViewModelArrangement(*model).setPhase(Phase::locked(revealOwner));
        // The upgrade flag is cleared before the refresh below, because the action has to be on
        // offer again before the row is arranged.
        AccountViewModelArrangement(*model).setPhase(Phase::unlocked());
        AccountViewModelArrangement(*model).setNeedsSecretKeyUpgrade(false);
        run(model->secretKey().refreshCurrentSecretKeyState());
        ASSERT_TRUE(model->secretKey().canShowSecretKey.get());
        // Arranged only after canShowSecretKey was seen to be true, so the refusal is the work of
        // the reveal and not of a state that was hidden from the start.
        row.arrange();
        run(model->secretKey().revealCurrentSecretKey());
        EXPECT_FALSE(model->secretKey().revealedSecretKey.get().has_value());
        EXPECT_EQ(model->secretKey().secretKeyRevealError.get(), row.text);
        // The fresh ScriptedOwnerCheck at the top of the loop starts its count at zero, so this is
        // the row's own number and not a running total.
        EXPECT_EQ(ownerCheck->asked, row.checks);
        EXPECT_FALSE(model->secretKey().secretKeyRevealBusy.get());
    }
}

// Builds a new model for each row with one collaborator left out. A missing check or monitor
// leaves the action on offer and refuses when it is pressed; a missing link builder withdraws the
// action, and pressing it anyway gives neither key nor text.
TEST_F(SecretKeyReveal, FailsClosedWithoutItsCollaborators) {
    unlockedWithMasterPassword(revealOwner, revealOwnerPassword);
    struct Row {
        const char* name;
        bool check, monitor, link;
        bool canShow;                   // whether the action is offered at all
        std::optional<std::string> text;
    };
    const std::vector<Row> rows = {
        {"no owner check", false, true, true, true, incomplete},
        {"no screen monitor", true, false, true, true, watched},
        {"no link builder", true, true, false, false, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        model = makeKeysModel(row.check, row.monitor, row.link);
        // A newly made model has not reached the unlocked phase; it gets there by restoring the
        // session that the unlock at the top of the test left behind.
        run(model->checkForRestoredSession());
        ASSERT_EQ(model->phase.get(), Phase::unlocked());
        run(model->secretKey().refreshCurrentSecretKeyState());
        EXPECT_EQ(model->secretKey().canShowSecretKey.get(), row.canShow);
        run(model->secretKey().revealCurrentSecretKey());
        EXPECT_FALSE(model->secretKey().revealedSecretKey.get().has_value());
        EXPECT_EQ(model->secretKey().secretKeyRevealError.get(), row.text);
        EXPECT_FALSE(model->secretKey().secretKeyRevealBusy.get());
    }
    EXPECT_EQ(ownerCheck->asked, 0); // the model without a check never reached one; the others stopped first
}

// Holds the owner check open, changes something while it waits, then lets it finish. The check
// itself succeeds, so a key on show at the end would mean the reveal did not look at the state
// again after the answer.
TEST_F(SecretKeyReveal, WhatHappensDuringTheCheckWins) {
    unlockedWithMasterPassword(revealOwner, revealOwnerPassword);
    // Parks the check's answer on the prompt queue, which moves only when the test runs it; that
    // fixes the order of events without timing.
    ownerCheck->holdOn = &prompt;
    struct Row {
        const char* name;
        std::function<void()> meanwhile;
        // A lock or a dismissal ends the reveal silently; only the start of screen sharing leaves
        // a text that says why.
        std::optional<std::string> text;
    };
    const std::vector<Row> rows = {
        {"the screen locks", [&] { lockBoundaries.send(LockBoundaryEvent::screenLocked); }, std::nullopt},
        {"the sheet is dismissed", [&] { model->secretKey().dismissSecretKey(); }, std::nullopt},
        {"the vault locks", [&] { AccountViewModelArrangement(*model).setPhase(Phase::locked(revealOwner)); },
         std::nullopt},
        {"screen sharing starts", [&] { screenObserved = true; }, watched},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        screenObserved = false;
        monitor->refresh();
        main.runUntilIdle();
        // The "vault locks" row leaves the phase locked, so each row unlocks again before
        // refreshing whether the key can be shown.
        AccountViewModelArrangement(*model).setPhase(Phase::unlocked());
        run(model->secretKey().refreshCurrentSecretKeyState());
        ASSERT_TRUE(model->secretKey().canShowSecretKey.get());
        JoinHandle<void> reveal = spawn(main, model->secretKey().revealCurrentSecretKey());
        // Takes the reveal as far as the held check. The busy flag asserted next proves it is
        // under way, without which the row's event could come before the reveal had begun.
        main.runUntilIdle();
        ASSERT_TRUE(model->secretKey().secretKeyRevealBusy.get());
        // A second press while the prompt is up does nothing.
        const int asked = ownerCheck->asked;
        run(model->secretKey().revealCurrentSecretKey());
        // Compared with the count taken just before, not with 1, because the same ownerCheck
        // serves all the rows and its count keeps growing.
        EXPECT_EQ(ownerCheck->asked, asked);
        row.meanwhile();
        // Releases the held answer only now, after the row's event; the reveal then has to finish
        // with that event already in place.
        prompt.runUntilIdle();
        ASSERT_TRUE(runUntil([&] { return reveal.isDone(); }));
        EXPECT_FALSE(model->secretKey().revealedSecretKey.get().has_value());
        EXPECT_EQ(model->secretKey().secretKeyRevealError.get(), row.text);
        EXPECT_FALSE(model->secretKey().secretKeyRevealBusy.get());
    }
}

// First drives the switch through the account layer, then puts the copy's states directly on the
// model to check what the switch and its note make of each.
TEST_F(SecretKeyReveal, TheSynchronisedCopySwitchShowsTheAccountLayersStateAndIsInertWhenUnavailable) {
    unlockedWithMasterPassword(revealOwner, revealOwnerPassword);
    run(model->secretKey().refreshCurrentSecretKeyState());
    ASSERT_TRUE(model->secretKey().canShowSecretKey.get());
    // This test facade's keychain answers "available" (the program's answers "unavailable").
    ASSERT_TRUE(model->secretKey().secretKeyICloudSyncAvailability.get().has_value());
    ASSERT_EQ(model->secretKey().secretKeyICloudSyncAvailability.get()->kind,
              ICloudKeychainAvailability::Kind::available);
    // The test flips whatever value it finds, so it does not depend on whether the copy starts on
    // or off.
    const bool before = model->secretKey().secretKeyICloudSyncEnabled.get();
    run(model->secretKey().setSecretKeyICloudSync(!before));
    EXPECT_EQ(model->secretKey().secretKeyICloudSyncEnabled.get(), !before);
    EXPECT_FALSE(model->secretKey().secretKeyICloudSyncBusy.get());
    EXPECT_FALSE(model->secretKey().secretKeyICloudSyncError.get().has_value());
    run(model->secretKey().refreshSecretKeyICloudSyncState());
    EXPECT_EQ(model->secretKey().secretKeyICloudSyncEnabled.get(), !before); // the account layer kept the choice
    EXPECT_TRUE(model->secretKey().secretKeyICloudSyncInteractive());

    // Unavailable, as on this desktop: the switch takes no input and no note names a cloud keychain.
    AccountViewModelArrangement arrange(*model);
    arrange.setSecretKeyCopyState(ICloudKeychainAvailability::unavailable(), std::nullopt);
    EXPECT_FALSE(model->secretKey().secretKeyICloudSyncInteractive());
    EXPECT_FALSE(model->secretKey().secretKeyICloudSyncNote().has_value());
    arrange.setSecretKeyCopyState(ICloudKeychainAvailability::missingEntitlement(), std::nullopt);
    EXPECT_FALSE(model->secretKey().secretKeyICloudSyncNote().has_value());

    // The note prefers a stored error; an administrator's ban has its own note.
    arrange.setSecretKeyCopyState(ICloudKeychainAvailability::disabledByAdmin(), std::nullopt);
    EXPECT_EQ(model->secretKey().secretKeyICloudSyncNote(), "Turned off by your organization's administrator.");
    // The same availability as just above with an error added, so the change of note shows that
    // the error takes precedence over the administrator's text.
    arrange.setSecretKeyCopyState(ICloudKeychainAvailability::disabledByAdmin(), "stored error");
    EXPECT_EQ(model->secretKey().secretKeyICloudSyncNote(), "stored error");

    // Leaving the unlocked state hides the action and clears the copy's state.
    arrange.setSecretKeyCopyState(ICloudKeychainAvailability::available(), std::nullopt);
    arrange.setPhase(Phase::locked(revealOwner));
    // The refresh runs while the vault is locked and must not bring the action or the availability
    // back; the state was "available" just before the lock, so an empty value shows it was really
    // cleared.
    run(model->secretKey().refreshCurrentSecretKeyState());
    EXPECT_FALSE(model->secretKey().canShowSecretKey.get());
    EXPECT_FALSE(model->secretKey().secretKeyICloudSyncAvailability.get().has_value());
}

// Here the state comes from the account layer through a refresh and is not arranged by hand: no
// offer, no switch and no notes.
TEST_F(SecretKeyReveal, TheKeyBackupIsNeverOffered) {
    unlockedWithMasterPassword(revealOwner, revealOwnerPassword);
    run(model->keyBackup().refreshICloudKeyBackupState());
    EXPECT_FALSE(model->keyBackup().iCloudKeyBackupOffered.get());
    EXPECT_FALSE(model->keyBackup().iCloudKeyBackupEnabled.get());
    EXPECT_FALSE(model->keyBackup().showsICloudKeyBackupSwitch());
    EXPECT_TRUE(model->keyBackup().iCloudKeyBackupNotes().empty());

    // The switch still answers, with the account layer's refusal, and ends its turn.
    run(model->keyBackup().setICloudKeyBackup(true));
    EXPECT_FALSE(model->keyBackup().iCloudKeyBackupBusy.get());
    EXPECT_FALSE(model->keyBackup().iCloudKeyBackupEnabled.get());
    // The expected text is produced from the same error by the shared message function, so a
    // change of wording there does not break this test; what is fixed is which error comes back.
    EXPECT_EQ(model->keyBackup().iCloudKeyBackupError.get(), AccountMessages::friendlyMessage(std::make_exception_ptr(
                                                                 AccountAuthError::accountCapabilityDisabled())));
    EXPECT_FALSE(model->keyBackup().iCloudKeyBackupOffersRetry.get());
}

// Starts a write and then a read, locks the vault while each is pending, and lets it finish. The
// late result must not overwrite what the lock cleared, though the busy flag still has to end.
TEST_F(SecretKeyReveal, AnswersThatArriveAfterTheVaultLockedAreDropped) {
    unlockedWithMasterPassword(revealOwner, revealOwnerPassword);
    run(model->secretKey().refreshCurrentSecretKeyState());
    ASSERT_TRUE(model->secretKey().canShowSecretKey.get());
    AccountViewModelArrangement arrange(*model);

    // The switch's write lands after the lock: the copy's fields stay as the lock left them.
    run(model->secretKey().setSecretKeyICloudSync(false));
    // The copy has to be off first: the pending write asks for on, so a late answer that was
    // wrongly applied would show as true below.
    ASSERT_FALSE(model->secretKey().secretKeyICloudSyncEnabled.get());
    JoinHandle<void> write = spawn(main, model->secretKey().setSecretKeyICloudSync(true));
    // Lets the write start while the vault is still unlocked; locking before this would test a
    // refused start and not a late answer.
    main.runUntilIdle();
    arrange.setPhase(Phase::locked(revealOwner));
    ASSERT_TRUE(runUntil([&] { return write.isDone(); }));
    EXPECT_FALSE(model->secretKey().secretKeyICloudSyncBusy.get());
    EXPECT_FALSE(model->secretKey().secretKeyICloudSyncEnabled.get());
    EXPECT_FALSE(model->secretKey().secretKeyICloudSyncAvailability.get().has_value());

    // The key read lands after the lock: the action stays hidden.
    arrange.setPhase(Phase::unlocked());
    JoinHandle<void> refresh = spawn(main, model->secretKey().refreshCurrentSecretKeyState());
    main.runUntilIdle();
    // The refresh began unlocked and would have offered the action; the lock that arrives before
    // its result is taken must win.
    arrange.setPhase(Phase::locked(revealOwner));
    ASSERT_TRUE(runUntil([&] { return refresh.isDone(); }));
    EXPECT_FALSE(model->secretKey().canShowSecretKey.get());
}

// Checks the message and retry functions on their own, with no model or account. The same
// exception can read differently depending on whether the backup was being turned on or off.
TEST(ICloudKeyBackupTexts, NotesAndMessagesFollowTheState) {
    using Setting = ICloudKeyBackupSettingError;
    // The flag is the direction that was asked for: true for turning the backup on, false for
    // turning it off.
    const auto text = [](std::exception_ptr e, bool on) {
        return AccountKeyBackupModel::iCloudKeyBackupMessage(e, on);
    };
    const auto retry = [](std::exception_ptr e, bool on) {
        return AccountKeyBackupModel::iCloudKeyBackupOffersRetryAfter(e, on);
    };
    // A keychain error wrapped in a setting error: neither the account nor the keychain was
    // updated. The inner status still has to come through, as "(error -34018)" in the text.
    const std::exception_ptr halfOff =
        std::make_exception_ptr(Setting::accountAndKeychainNotUpdated(KeychainSeamError::unexpectedStatus(-34018)));
    // The same keychain status unwrapped, which when turning off means the account was updated and
    // only the keychain part failed; the two texts differ on exactly that point.
    const std::exception_ptr keychain = std::make_exception_ptr(KeychainSeamError::unexpectedStatus(-34018));
    EXPECT_EQ(text(halfOff, false),
              "The backup is off on this computer, but Velmora couldn't finish turning it off in your iCloud Keychain "
              "(error -34018) or update your Velmora Account, so your other computers may still use the copy there.");
    EXPECT_TRUE(retry(halfOff, false));
    EXPECT_TRUE(retry(halfOff, true));
    EXPECT_EQ(text(keychain, false),
              "The backup is off on this computer and for your Velmora Account, but Velmora couldn't finish turning "
              "it off in your iCloud Keychain (error -34018), so a copy may still be there.");
    // A bare keychain error offers a retry only after turning off, where a copy may remain. After
    // a failed turn-on the text itself says to try again and no retry is offered, while the
    // wrapped error above offers one in both directions.
    EXPECT_TRUE(retry(keychain, false));
    EXPECT_EQ(text(keychain, true), "Couldn't turn on the backup this time, so it's still off. Try again.");
    EXPECT_FALSE(retry(keychain, true));
    EXPECT_EQ(text(std::make_exception_ptr(Setting::make(Setting::Code::vaultLocked)), true),
              "Unlock your vault first — turning on the backup uses the key this computer is holding.");
    EXPECT_FALSE(retry(std::make_exception_ptr(Setting::make(Setting::Code::accountNotUpdated)), false));
}

} // namespace
} // namespace velmora
