// Master password management against the test account service: adding a master password to a
// passwordless account (through the e-mailed "keys" code), changing it, the Secret Key addition of
// an older account, reading back what the account has, the prompt before a guarded action, and
// the form's texts.
#include "tests/app/account_support/AccountKeysFixture.hpp"

#include "app/account/AccountIdentitySection.hpp"
#include "app/account/AccountMessages.hpp"
#include "core/account/AccountAuthError.hpp"
#include "core/account/keys/AccountCryptoError.hpp"
#include "core/account/keys/AccountSecretKeyError.hpp"

#include <gtest/gtest.h>

namespace velmora {
namespace {

using MasterPassword = testing::AccountKeysOverService;
using Phase = AccountViewModel::Phase;
using Step = AccountCodeStep;

constexpr const char* passwordOwner = "passwordOwner@velmora.test";
constexpr const char* firstPassword = "correct horse battery staple";

// The table mixes errors of unrelated types. Wrapping each in an exception_ptr lets one column
// hold them all, in the form masterPasswordMessage takes.
template <typename E>
std::exception_ptr error(E e) {
    return std::make_exception_ptr(std::move(e));
}

TEST(MasterPasswordMessages, EachFailureReadsAsTheFormShowsIt) {
    using Auth = AccountAuthError;
    using Crypto = AccountCryptoError;
    // The fallback text. Three rows must end in it: invalid credentials, a server error whose raw
    // text must not reach the form, and an exception from outside the account code.
    const std::string wentWrong = "Something went wrong. Check your connection and try again.";
    struct Row {
        std::exception_ptr error;
        bool isChange;
        std::string text;
    };
    // The flag says whether the form was changing a password or adding one, and it can alter the
    // text. A failed unwrap means a wrong current password during a change, but a locked vault
    // during an addition. A rejection that carries a reason shows that reason, and one without
    // gets a general text. Rows that take their expected text from AccountMessages check that the
    // form uses the shared wording, so rewording it there does not break them.
    const std::vector<Row> rows = {
        {error(Crypto::unwrapFailed()), true, "That current master password is incorrect."},
        {error(Crypto::unwrapFailed()), false,
         "Unlock your vault first — adding a master password re-wraps the key this computer is holding."},
        {error(Crypto(Crypto::Code::passwordNotEnrolled)), true,
         "This account has no master password yet. Use Add… instead."},
        {error(Crypto(Crypto::Code::passwordAlreadyEnrolled)), false,
         "This account already has a master password. Use Change… instead."},
        {error(Crypto(Crypto::Code::emailUnavailable)), true,
         "This session has no email address, so a master password can't be derived. Sign out and sign in again."},
        {error(Auth::passwordRejected(std::string("Use at least 12 characters."))), false,
         "Use at least 12 characters."},
        {error(Auth::passwordRejected(std::nullopt)), true,
         "That password doesn't meet the requirements. Try a longer, stronger one."},
        {error(Auth::make(Auth::Code::rateLimited)), true, "Too many attempts. Please wait a moment and try again."},
        {error(Auth::make(Auth::Code::passwordUnchanged)), true,
         "The new master password must be different from the current one."},
        {error(Auth::notSignedIn()), false, "You're signed out. Sign in and try again."},
        {error(Auth::accountCapabilityDisabled()), true, "Accounts are turned off in this build."},
        {error(Auth::make(Auth::Code::sessionRevoked)), true, AccountMessages::sessionRevokedMessage()},
        {error(AccountSecretKeyError(AccountSecretKeyError::Code::versionMismatch)), true,
         AccountMessages::friendlyMessage(error(AccountSecretKeyError(AccountSecretKeyError::Code::versionMismatch)))},
        {error(Auth::make(Auth::Code::reauthRequired)), false,
         "This account can't be confirmed this way. Contact support."},
        {error(Auth::make(Auth::Code::reauthRequired)), true,
         AccountMessages::friendlyMessage(error(Auth::make(Auth::Code::reauthRequired)))},
        {error(Auth::make(Auth::Code::reauthFailed)), true,
         AccountMessages::friendlyMessage(error(Auth::make(Auth::Code::reauthFailed)))},
        {error(Auth::make(Auth::Code::sessionEnded)), false,
         AccountMessages::friendlyMessage(error(Auth::make(Auth::Code::sessionEnded)))},
        {error(Auth::make(Auth::Code::invalidCredentials)), true, wentWrong},
        {error(Auth::server(503, std::string("raw server text"))), true, wentWrong},
        {error(std::runtime_error("socket closed")), false, wentWrong},
    };
    // The rows have no names, so a failure reports the index, counted from 0.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(AccountMasterPasswordModel::masterPasswordMessage(rows[i].error, rows[i].isChange), rows[i].text)
            << "row " << i;
    }
}

TEST_F(MasterPassword, ReadsWhatTheAccountHas) {
    // An older password account: a master password and no Secret Key yet.
    passwordAccount(passwordOwner);
    run(model->checkForRestoredSession());
    // The session came back but the vault key did not, so the account is signed in and still
    // locked. Reading what the account has must work in this phase too.
    ASSERT_EQ(model->phase.get(), Phase::locked(passwordOwner));
    run(model->masterPassword().refreshMasterPasswordState());
    // A master password without a Secret Key is the combination that calls for the upgrade. The
    // first two fields describe opposite states and must not both be true.
    EXPECT_TRUE(model->screen().hasMasterPassword.get());
    EXPECT_FALSE(model->screen().isConfirmedPasswordless.get());
    EXPECT_TRUE(model->screen().needsSecretKeyUpgrade.get());
    EXPECT_FALSE(model->secretKey().canShowSecretKey.get()); // not unlocked
}

TEST_F(MasterPassword, APasswordlessAccountIsKnownToBeOne) {
    unlockedPasswordless(passwordOwner);
    run(model->masterPassword().refreshMasterPasswordState());
    EXPECT_FALSE(model->screen().hasMasterPassword.get());
    EXPECT_TRUE(model->screen().isConfirmedPasswordless.get());
    // This account has no Secret Key either, yet no upgrade is due: the upgrade concerns accounts
    // that already have a master password.
    EXPECT_FALSE(model->screen().needsSecretKeyUpgrade.get());
    EXPECT_FALSE(model->secretKey().canShowSecretKey.get()); // no Secret Key to show
}

TEST_F(MasterPassword, AFailedReadKeepsTheFields) {
    unlockedPasswordless(passwordOwner);
    // Both fields are set to the opposite of what a successful read of this passwordless account
    // gives, which is false for each. If they are still true afterwards, the failed read wrote
    // nothing.
    AccountViewModelArrangement(*model).setNeedsSecretKeyUpgrade(true);
    model->screen().setHasMasterPassword(true);
    service->failNext("GET /rest/v1/profiles", 4, 500, "{}");
    run(model->masterPassword().refreshMasterPasswordState());
    EXPECT_TRUE(model->screen().hasMasterPassword.get());
    EXPECT_TRUE(model->screen().needsSecretKeyUpgrade.get());
    // The read is not something the user submitted, so its failure stays silent and the old values
    // stand.
    EXPECT_FALSE(model->errorMessage.get().has_value());
}

TEST_F(MasterPassword, OutsideTheirPhaseTheWritesChangeNothing) {
    // A marker text. A write that is turned away at the start leaves it alone, while one that
    // really runs would clear or replace it, so the return value is not the only evidence.
    AccountViewModelArrangement(*model).setErrorMessage("earlier");
    EXPECT_FALSE(run(model->masterPassword().addMasterPassword(firstPassword)));
    EXPECT_FALSE(run(model->masterPassword().addSecretKey(firstPassword)));
    // Without a session even the change is refused. Further down, the same call is let through for
    // a locked account, which is where the three writes differ.
    EXPECT_FALSE(run(model->masterPassword().changeMasterPassword("a", "b")));
    EXPECT_EQ(model->errorMessage.get(), "earlier");
    EXPECT_FALSE(model->masterPassword().masterPasswordBusy.get());

    // Locked: the change runs (and reports the service's answer); the add and the Secret Key do not.
    passwordAccount(passwordOwner);
    run(model->checkForRestoredSession());
    ASSERT_EQ(model->phase.get(), Phase::locked(passwordOwner));
    EXPECT_FALSE(run(model->masterPassword().addMasterPassword(firstPassword)));
    EXPECT_FALSE(run(model->masterPassword().addSecretKey(firstPassword)));
    EXPECT_EQ(model->errorMessage.get(), "earlier");
    // A change proves itself with the current password, so it does not need the vault open. The
    // wrong password makes it fail at a later point than the two calls above, after it has
    // started.
    EXPECT_FALSE(run(model->masterPassword().changeMasterPassword("not the password", "a new password here")));
    EXPECT_TRUE(model->errorMessage.get().has_value());
    // The busy flag has to fall after a failure as well; left standing, it would refuse every
    // later submission.
    EXPECT_FALSE(model->masterPassword().masterPasswordBusy.get());
}

// The same call is made twice. The first returns false because it is waiting for a code, not
// because it failed, so callers must look at the error text before treating false as an error.
TEST_F(MasterPassword, AddingWithoutAKeysWindowAsksForTheEmailedCodeThenAddsAndShowsTheKit) {
    unlockedPasswordless(passwordOwner);
    run(model->masterPassword().refreshMasterPasswordState());
    // Establishes the starting point, so that the change of both fields further down is the work
    // of the addition.
    ASSERT_TRUE(model->screen().isConfirmedPasswordless.get());

    // No keys window: no error text, the e-mailed code is on its way.
    EXPECT_FALSE(run(model->masterPassword().addMasterPassword(firstPassword)));
    EXPECT_FALSE(model->errorMessage.get().has_value()) << model->errorMessage.get().value_or("");
    EXPECT_FALSE(model->masterPassword().masterPasswordBusy.get());
    EXPECT_FALSE(model->screen().hasMasterPassword.get());
    // Answering the mailed code opens the window that the second call needs. The password is not
    // kept in between and has to be passed again.
    answerKeysCode(passwordOwner);

    EXPECT_TRUE(run(model->masterPassword().addMasterPassword(firstPassword)));
    EXPECT_FALSE(model->masterPassword().masterPasswordBusy.get());
    EXPECT_FALSE(model->errorMessage.get().has_value());
    EXPECT_TRUE(model->screen().hasMasterPassword.get());
    EXPECT_FALSE(model->screen().isConfirmedPasswordless.get());
    // The code step must be back at rest, or the form would go on asking for a code that has
    // already been used.
    EXPECT_EQ(model->masterPassword().keysCodeStep.get(), Step::idle());
    // Asks the facade and not the model, so that a field set too early in the model cannot pass
    // for a password that was really added.
    EXPECT_TRUE(syncWait(facade->rekey().hasMasterPassword()));
    // The new kit carries the new Secret Key, and the key can now be shown.
    const std::optional<std::string> kitKey = model->recoveryKit().recoveryKitSecretKey.get();
    ASSERT_TRUE(kitKey.has_value());
    const auto current = syncWait(facade->currentSecretKey());
    ASSERT_TRUE(current.has_value());
    // The kit must hold the very key now in force. A kit with any other key would look fine and
    // fail on the day it is needed.
    EXPECT_EQ(*kitKey, current->second);
    ASSERT_TRUE(model->recoveryKit().recoveryKeyHex.get().has_value());
    // 64 hex digits stand for a key of 32 bytes.
    EXPECT_EQ(model->recoveryKit().recoveryKeyHex.get()->size(), 64u);
    EXPECT_EQ(model->recoveryKit().recoveryKitAddress.get(),
              AccountRecoveryKitModel::RecoveryKitAddress::of(std::string(passwordOwner)));
    EXPECT_TRUE(model->secretKey().canShowSecretKey.get());

    // Once it has one, adding again is refused with the form's text and the state read back.
    EXPECT_FALSE(run(model->masterPassword().addMasterPassword("another password entirely")));
    // This is the text of the already-enrolled error with the flag set to adding, as in the table
    // of messages.
    EXPECT_EQ(model->errorMessage.get(), "This account already has a master password. Use Change… instead.");
    EXPECT_TRUE(model->screen().hasMasterPassword.get());
    EXPECT_FALSE(model->masterPassword().masterPasswordBusy.get());
}

// The busy flag is shared by the three writes, so a running addition shuts out a change and a
// Secret Key addition as well as a second addition.
TEST_F(MasterPassword, ASecondSubmissionWhileBusyIsRefused) {
    unlockedPasswordless(passwordOwner);
    // Counted beforehand, because preparing the account may already have sent mail to this
    // address.
    const std::size_t mailsBefore = service->outbox(passwordOwner).size();
    JoinHandle<bool> first = spawn(main, model->masterPassword().addMasterPassword(firstPassword));
    // Runs the first submission up to the point where it waits, with the flag raised. Without this
    // step it might not have started, and the next call would become the first.
    main.runUntilIdle();
    ASSERT_TRUE(model->masterPassword().masterPasswordBusy.get());
    EXPECT_FALSE(run(model->masterPassword().addMasterPassword(firstPassword)));
    EXPECT_FALSE(run(model->masterPassword().changeMasterPassword(firstPassword, "other")));
    EXPECT_FALSE(run(model->masterPassword().addSecretKey(firstPassword)));
    // A refused call must not lower a flag it did not raise; doing so would let another submission
    // in while the first is still running.
    EXPECT_TRUE(model->masterPassword().masterPasswordBusy.get());
    // Only the end of the first submission lowers the flag. It has no keys window, so it ends by
    // asking for a code.
    ASSERT_TRUE(runUntil([&] { return first.isDone(); }));
    EXPECT_FALSE(model->masterPassword().masterPasswordBusy.get());
    // Only one code was asked for.
    EXPECT_EQ(service->outbox(passwordOwner).size(), mailsBefore + 1);
}

TEST_F(MasterPassword, ChangingNeedsTheCurrentPasswordAndShowsNoKitWithoutANewSecretKey) {
    unlockedWithMasterPassword(passwordOwner, firstPassword);
    // Unlocking may have left a kit on show. It is cleared so that an empty Recovery Key after the
    // change means that the change produced no kit.
    AccountViewModelArrangement(*model).clearRecoveryKit();

    EXPECT_FALSE(run(model->masterPassword().changeMasterPassword("not it", "a brand new password")));
    EXPECT_EQ(model->errorMessage.get(), "That current master password is incorrect.");
    EXPECT_FALSE(model->masterPassword().masterPasswordBusy.get());
    EXPECT_FALSE(model->masterPassword().masterPasswordNotice.get().has_value()) << "no word of success for a refusal";

    // The session's address is used; the field's may be anything.
    model->email.set("someone typing@elsewhere");
    // The address takes part in deriving the key from the password. If the typed one were used,
    // the correct current password would no longer unwrap the key and the change would be refused.
    EXPECT_TRUE(run(model->masterPassword().changeMasterPassword(firstPassword, "a brand new password")));
    EXPECT_FALSE(model->errorMessage.get().has_value());
    EXPECT_FALSE(model->masterPassword().masterPasswordBusy.get());
    EXPECT_TRUE(model->screen().hasMasterPassword.get());
    // Only a new Secret Key makes the printed kit out of date. After a plain password change the
    // old kit still holds, so none is shown.
    EXPECT_FALSE(model->recoveryKit().recoveryKeyHex.get().has_value()); // the Secret Key did not change
    EXPECT_TRUE(model->secretKey().canShowSecretKey.get());
    // The sheet closes on success; the pane says so while the vault stays open.
    EXPECT_EQ(model->masterPassword().masterPasswordNotice.get(),
              std::optional<std::string>(AccountMasterPasswordModel::masterPasswordChangedText));
    // Checks the text the pane presents and not just the model's field, so that a notice which is
    // set but not passed on would be noticed.
    EXPECT_EQ(AccountIdentitySection::present(AccountIdentitySection::State::of(*model)).notice,
              model->masterPassword().masterPasswordNotice.get());

    // A failed second change takes the word back; so does the vault closing.
    EXPECT_FALSE(run(model->masterPassword().changeMasterPassword("not it either", "another new password")));
    // By now the current password is "a brand new password". The refused attempt must remove the
    // earlier notice, or success and error would stand side by side.
    EXPECT_FALSE(model->masterPassword().masterPasswordNotice.get().has_value());
}

TEST_F(MasterPassword, TheSecretKeyAdditionOfAnOlderAccountReportsAWrongPassword) {
    // Keeping a copy of the key on this computer makes the restored session go straight to
    // unlocked. Without it the account would come back locked, and addSecretKey would be turned
    // away before it looked at the password.
    keepStoredCopy(passwordAccount(passwordOwner));
    run(model->checkForRestoredSession());
    ASSERT_EQ(model->phase.get(), Phase::unlocked());
    run(model->masterPassword().refreshMasterPasswordState());
    ASSERT_TRUE(model->screen().needsSecretKeyUpgrade.get());
    // This account's wrap is not under any password the test knows.
    EXPECT_FALSE(run(model->masterPassword().addSecretKey("some password")));
    // A failed unwrap is worded here as it is for a change. The wording for an addition would tell
    // the user to unlock a vault that is already open.
    EXPECT_EQ(model->errorMessage.get(), "That current master password is incorrect.");
    // The upgrade stays due, so the user can try again with the right password.
    EXPECT_TRUE(model->screen().needsSecretKeyUpgrade.get());
    EXPECT_FALSE(model->masterPassword().masterPasswordBusy.get());
    // No kit may appear after a failure, since it would show a Secret Key the account does not
    // have.
    EXPECT_FALSE(model->recoveryKit().recoveryKeyHex.get().has_value());
}

TEST_F(MasterPassword, TheConfirmedPasswordRunsTheActionThePromptWasOpenedFor) {
    unlockedWithMasterPassword(passwordOwner, firstPassword);
    // Any kit from the preparation is removed, so that the one found at the end can only come from
    // the regeneration.
    AccountViewModelArrangement(*model).clearRecoveryKit();
    using Action = ReauthAction;

    // Nothing pending: nothing is asked.
    run(model->reauth().confirmMasterPassword(firstPassword));
    // Even the correct password does nothing when no action waits for it, and the call does not
    // count as an error.
    EXPECT_FALSE(model->reauth().reauthError.get().has_value());

    // A wrong password keeps the prompt and its action.
    model->reauth().askForMasterPassword(Action::signOutOtherDevices());
    run(model->reauth().confirmMasterPassword("not it"));
    EXPECT_TRUE(model->reauth().reauthError.get().has_value());
    // The action has to survive the refusal. The next confirmation passes only a password and
    // relies on the action still being there.
    EXPECT_EQ(model->reauth().pendingReauthAction.get(), Action::signOutOtherDevices());
    EXPECT_FALSE(model->reauth().reauthBusy.get());

    // The right one opens the window and the action runs in it.
    run(model->reauth().confirmMasterPassword(firstPassword));
    EXPECT_FALSE(model->reauth().reauthError.get().has_value()) << model->reauth().reauthError.get().value_or("");
    EXPECT_EQ(model->reauth().pendingReauthAction.get(), std::nullopt);
    EXPECT_FALSE(model->reauth().reauthBusy.get());
    // A closed prompt would not prove that anything ran. This notice is the result of the sign-out
    // itself, so it shows that the action was carried out and not merely dropped.
    EXPECT_EQ(model->deviceList().deviceNotice.get(),
              std::optional<std::string>("Signed out everywhere except this computer. Other devices still appear "
                                         "in Devices, and each must sign in again to sync."));

    // For a new kit the password goes with the regeneration, which shows the kit.
    model->reauth().askForMasterPassword(Action::regenerateEmergencyKit());
    // The password is asked for again although it was confirmed a moment ago: each prompt belongs
    // to one action, and this one passes the password on to it.
    run(model->reauth().confirmMasterPassword(firstPassword));
    EXPECT_FALSE(model->reauth().reauthError.get().has_value()) << model->reauth().reauthError.get().value_or("");
    EXPECT_EQ(model->reauth().pendingReauthAction.get(), std::nullopt);
    // The check must come before the size is read below, because reading through an empty optional
    // is undefined.
    ASSERT_TRUE(model->recoveryKit().recoveryKeyHex.get().has_value());
    EXPECT_EQ(model->recoveryKit().recoveryKeyHex.get()->size(), 64u);
}

TEST_F(MasterPassword, ThePromptOpensReplacesAndCancelsUnlessAConfirmationRuns) {
    // Sets model state directly. The test uses it to raise the busy flag without running a real
    // confirmation, which would be over before a cancel could be tried.
    AccountViewModelArrangement arrange(*model);
    // The e-mail-code prompt closes when the password prompt opens.
    model->reauth().askForMasterPassword(ReauthAction::signOutOtherDevices());
    EXPECT_EQ(model->reauth().pendingReauthAction.get(), ReauthAction::signOutOtherDevices());
    // A second request replaces the first and does not queue behind it, so confirming now would
    // revoke the device and sign nobody else out. The comparison includes the device's id.
    model->reauth().askForMasterPassword(ReauthAction::revokeDevice("d1"));
    EXPECT_EQ(model->reauth().pendingReauthAction.get(), ReauthAction::revokeDevice("d1"));
    EXPECT_EQ(model->reauth().passwordlessReauth.get().modalStep, Step::idle());
    EXPECT_FALSE(model->reauth().reauthError.get().has_value());

    arrange.setReauthBusy(true);
    // While a confirmation runs, cancelling is ignored. The action is already being decided, and
    // clearing it now would take it away from the confirmation that needs it.
    model->reauth().cancelMasterPasswordPrompt();
    EXPECT_EQ(model->reauth().pendingReauthAction.get(), ReauthAction::revokeDevice("d1"));
    arrange.setReauthBusy(false);
    // The same call works once the flag is down, so it was the flag that held it back before.
    model->reauth().cancelMasterPasswordPrompt();
    EXPECT_FALSE(model->reauth().pendingReauthAction.get().has_value());
}

} // namespace
} // namespace velmora
