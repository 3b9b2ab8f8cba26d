// The two sheets that ask for proof before a guarded account action, driven as a user does over
// the real view model against the test account service.
#include "tests/app/account_sheets/views/SheetsViewFixture.hpp"

#include "app/account/AccountReauthSheetRules.hpp"
#include "app/account/views/MasterPasswordReauthSheet.hpp"
#include "app/account/views/PasswordlessReauthSheet.hpp"
#include "app/design/views/RevealableSecureField.hpp"

#include <QPushButton>

namespace velmora {
namespace ReauthSheetViewTests {

using Action = ReauthAction;
using Step = AccountCodeStep;

// The account most tests here are arranged for. The emailed-code test also uses it to look up the
// mailed code, so both sides must name the same address.
constexpr const char* owner = "tove@velmora.test";
constexpr const char* firstPassword = "correct horse battery staple";
// Compared word for word with the sheet's error text, so new wording in the app has to be made
// here as well.
constexpr const char* wrongCode = "That code is incorrect or expired. Request a new code and try again.";
constexpr const char* othersSignedOut =
    "Signed out everywhere except this computer. Other devices still appear in Devices, and each must sign in again "
    "to sync.";

// Each test follows one path: bring the account into a state, let a guarded action leave itself
// pending in the model, open the sheet on it, then work the sheet's own widgets. The pending
// action has to exist before the sheet is made, because the subtitle checked right after opening
// depends on it. Results are read twice, from the sheet and from the shared model, since a closed
// sheet alone does not show that the action ran.
class ReauthSheetTest : public testing::KeySheetsOverService {
protected:
    template <typename S>
    std::unique_ptr<S> makeSheet() {
        // The shared pointer points at the reauth part but shares ownership of the whole view
        // model, so the part cannot be destroyed while the sheet still holds it.
        auto sheet = std::make_unique<S>(std::shared_ptr<AccountReauthModel>(model, &model->reauth()), main);
        sheet->show();
        // Showing the sheet may leave work queued in Qt and on the main executor. These rounds
        // deliver it before a test reads the widgets.
        settle();
        return sheet;
    }
    // A passwordless account known to be one, open on this computer.
    void confirmedPasswordless() {
        unlockedPasswordless(owner);
        // The flag checked next is confirmed by this refresh, so it must finish before a guarded
        // action chooses between password and code.
        run(model->masterPassword().refreshMasterPasswordState());
        ASSERT_TRUE(model->screen().isConfirmedPasswordless.get());
    }
    // The count covers the whole test, including the code sent when the action was first asked
    // for, so callers compare it with an earlier count.
    std::size_t codeRequests() const { return service->requests("/session/reauth/challenge").size(); }
};

// Follows one action through a refused and an accepted proof: it must stay pending after the
// first, then run after the second without being asked for again.
TEST_F(ReauthSheetTest, AWrongPasswordKeepsTheSheetAndTheRightOneLetsTheSignOutRun) {
    unlockedWithMasterPassword(owner, firstPassword);
    // The call finishes without signing anything out. It leaves the action pending until the sheet
    // brings proof.
    run(model->deviceList().signOutOtherDevices());
    ASSERT_EQ(model->reauth().pendingReauthAction.get(), Action::signOutOtherDevices());
    auto sheet = makeSheet<MasterPasswordReauthSheet>();
    EXPECT_EQ(sheet->subtitleText(), "To sign out your other devices, enter your Velmora Account master password.");
    EXPECT_FALSE(sheet->continueButton()->isEnabled());
    type(sheet->passwordField(), " ");
    EXPECT_TRUE(sheet->continueButton()->isEnabled()) << "a single space is a password as typed";
    // The typing helper sends key presses, which add to what the field holds, so the space has to
    // go before the next password.
    sheet->passwordField()->clear();

    type(sheet->passwordField(), "not it");
    sheet->continueButton()->click();
    // The click only starts the proof. Waiting for both the error and the end of the busy state
    // makes sure the refusal is complete before the checks below.
    ASSERT_TRUE(settle([&] { return !sheet->errorText().isEmpty() && !sheet->isBusy(); }));
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->passwordField()->text(), "not it");
    EXPECT_EQ(model->reauth().pendingReauthAction.get(), Action::signOutOtherDevices());
    // Typing does not hide the error; the next Continue does.
    const QString error = sheet->errorText();
    sheet->passwordField()->clear();
    type(sheet->passwordField(), firstPassword);
    settle();
    EXPECT_EQ(sheet->errorText(), error);

    // Return in the field has to do the same as clicking Continue, which the first attempt used.
    press(sheet->passwordField(), Qt::Key_Return);
    ASSERT_TRUE(settle([&] { return !sheet->isVisible(); }));
    EXPECT_EQ(sheet->result(), QDialog::Accepted);
    // The sheet may close while the sign-out is still under way, so a second wait is needed before
    // the action's outcome is read.
    ASSERT_TRUE(settle([&] { return !model->reauth().reauthBusy.get(); }));
    EXPECT_EQ(model->reauth().pendingReauthAction.get(), std::nullopt);
    // The notice is the evidence that the sign-out itself ran, not just that the password was
    // accepted.
    EXPECT_EQ(model->deviceList().deviceNotice.get(), std::optional<std::string>(othersSignedOut));
}

TEST_F(ReauthSheetTest, WhileTheProofRunsTheSheetCannotBeLeftAndCancelAfterwardsForgetsTheAction) {
    unlockedWithMasterPassword(owner, firstPassword);
    run(model->deviceList().revokeDevice("office-id"));
    ASSERT_EQ(model->reauth().pendingReauthAction.get(), Action::revokeDevice("office-id"));
    auto sheet = makeSheet<MasterPasswordReauthSheet>();
    EXPECT_EQ(sheet->subtitleText(), "To remove a device from your Velmora Account, enter your master password.");

    // The proof starts by reading the account's profile: it waits there.
    service->holdAnswers("GET /rest/v1/profiles");
    type(sheet->passwordField(), "not it");
    sheet->continueButton()->click();
    // Waits until the service really holds the request. Without this the checks below could run
    // before the proof had begun.
    ASSERT_TRUE(settle([&] { return service->heldRequests("GET /rest/v1/profiles") >= 1; }));
    EXPECT_FALSE(sheet->cancelButton()->isEnabled());
    EXPECT_FALSE(sheet->continueButton()->isEnabled());
    // Escape and closing the window are separate ways out of a dialog, so both are tried while the
    // proof is held.
    press(sheet.get(), Qt::Key_Escape);
    sheet->close();
    EXPECT_TRUE(sheet->isVisible()) << "a running proof is never orphaned";
    EXPECT_EQ(model->reauth().pendingReauthAction.get(), Action::revokeDevice("office-id"));

    // The held answer lets the proof finish, and it ends in a refusal because the typed password
    // was wrong.
    service->releaseAnswers("GET /rest/v1/profiles");
    ASSERT_TRUE(settle([&] { return !sheet->isBusy(); }));
    EXPECT_FALSE(sheet->errorText().isEmpty());
    // Clicking a disabled button does nothing in Qt, so the test stops here rather than misread a
    // click that had no effect.
    ASSERT_TRUE(sheet->cancelButton()->isEnabled());
    sheet->cancelButton()->click();
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(model->reauth().pendingReauthAction.get(), std::nullopt);
    EXPECT_EQ(model->reauth().reauthError.get(), std::nullopt);
    // No revoke request may have gone out at any point, neither after the refused password nor on
    // Cancel.
    EXPECT_EQ(service->requests("/rest/v1/rpc/revoke_device").size(), 0u);
}

TEST_F(ReauthSheetTest, ForANewEmergencyKitTheSheetClosesOnlyOnceTheKitIsMade) {
    unlockedWithMasterPassword(owner, firstPassword);
    // Removes any kit left from unlocking, so that a key found later can only come from this run.
    AccountViewModelArrangement(*model).clearRecoveryKit();
    // Opens the prompt directly instead of going through a guarded call.
    model->reauth().askForMasterPassword(Action::regenerateEmergencyKit());
    auto sheet = makeSheet<MasterPasswordReauthSheet>();
    EXPECT_EQ(sheet->subtitleText(),
              "To make a new Emergency Kit for your Velmora Account, enter your master password.");
    bool kitWhenClosed = false;
    // The kit is looked up at the moment the dialog finishes. A look after the wait would also
    // pass if the kit came slightly later than the close.
    QObject::connect(sheet.get(), &QDialog::finished,
                     [&] { kitWhenClosed = model->recoveryKit().recoveryKeyHex.get().has_value(); });

    type(sheet->passwordField(), firstPassword);
    sheet->continueButton()->click();
    ASSERT_TRUE(settle([&] { return !sheet->isVisible(); }));
    EXPECT_TRUE(kitWhenClosed) << "the sheet stays up until the kit is made";
    EXPECT_FALSE(model->reauth().reauthBusy.get());
    ASSERT_TRUE(model->recoveryKit().recoveryKeyHex.get().has_value());
    // Two hex characters stand for one byte, so 64 characters are a key of 32 bytes.
    EXPECT_EQ(model->recoveryKit().recoveryKeyHex.get()->size(), 64u);
}

TEST_F(ReauthSheetTest, TheEmailedCodeSheetAfterAWrongCodeNeedsANewOneAndTheRightOneLetsTheActionRun) {
    confirmedPasswordless();
    run(model->deviceList().signOutOtherDevices());
    ASSERT_EQ(model->reauth().pendingReauthAction.get(), Action::signOutOtherDevices());
    // For a passwordless account the guarded call itself asks for the code, so the step already
    // awaits one before the sheet exists.
    ASSERT_EQ(model->reauth().passwordlessReauth.get().modalStep.kind, Step::Kind::awaitingCode);
    auto sheet = makeSheet<PasswordlessReauthSheet>();
    EXPECT_EQ(sheet->subtitleText(),
              "To sign out your other devices, enter the verification code we sent to your email.");
    EXPECT_EQ(sheet->resendButton()->text(), "Resend Code");
    type(sheet->codeField(), "12345");
    EXPECT_FALSE(sheet->verifyButton()->isEnabled());
    // Adds to the five digits, giving 12345x: six characters, so length alone is not enough for
    // the rule.
    type(sheet->codeField(), "x");
    EXPECT_FALSE(sheet->verifyButton()->isEnabled()) << "nothing typed is filtered: the rule refuses it";
    EXPECT_EQ(sheet->codeField()->text(), "12345x");
    sheet->codeField()->clear();

    // Well formed but wrong, so Verify is enabled and it is the service that refuses.
    type(sheet->codeField(), "000000");
    ASSERT_TRUE(sheet->verifyButton()->isEnabled());
    sheet->verifyButton()->click();
    ASSERT_TRUE(settle([&] { return !sheet->errorText().isEmpty() && !sheet->isBusy(); }));
    EXPECT_EQ(sheet->errorText(), wrongCode);
    EXPECT_EQ(sheet->codeField()->text(), "");
    EXPECT_EQ(sheet->resendButton()->text(), "Send New Code");
    // Six digits would normally enable Verify. It stays disabled here only because the last code
    // was used up by the wrong try.
    type(sheet->codeField(), "123456");
    EXPECT_FALSE(sheet->verifyButton()->isEnabled()) << "until a new code has been sent";

    // Two quick presses send one request; the field empties at once.
    const std::size_t before = codeRequests();
    sheet->resendButton()->click();
    EXPECT_EQ(sheet->codeField()->text(), "");
    // The first press may already have disabled the button. Either way the count below must rise
    // by exactly one.
    if (sheet->resendButton()->isEnabled()) sheet->resendButton()->click();
    // Waits for the new code to be reported as sent. Only then do the button text and the error
    // return to their first state.
    ASSERT_TRUE(settle([&] {
        return model->reauth().passwordlessReauth.get().modalStep.kind == Step::Kind::awaitingCode && !sheet->isBusy();
    }));
    EXPECT_EQ(codeRequests(), before + 1);
    EXPECT_EQ(sheet->resendButton()->text(), "Resend Code");
    EXPECT_EQ(sheet->errorText(), "");

    // Reads the newest mailed code, after the resend, and puts a space on each side: a pasted code
    // with stray spaces must still be accepted.
    type(sheet->codeField(), QString::fromStdString(" " + service->lastCode(owner, "reauth").value() + " "));
    ASSERT_TRUE(sheet->verifyButton()->isEnabled());
    press(sheet->codeField(), Qt::Key_Return);
    ASSERT_TRUE(settle([&] { return !sheet->isVisible() && !model->reauth().reauthBusy.get(); }));
    EXPECT_EQ(model->reauth().pendingReauthAction.get(), std::nullopt);
    EXPECT_EQ(model->deviceList().deviceNotice.get(), std::optional<std::string>(othersSignedOut));
}

TEST_F(ReauthSheetTest, TheEmailedCodeSheetOpensBusyForADeviceAndCancelsWhenIdle) {
    confirmedPasswordless();
    service->holdAnswers("POST /session/reauth/challenge");
    // Started without waiting for it, because the call cannot finish while the service holds back
    // its answer.
    JoinHandle<void> asking = spawn(main, model->deviceList().revokeDevice("office-id"));
    // The action becomes pending before the code request is answered, which is what lets the sheet
    // open in its busy state.
    ASSERT_TRUE(settle([&] { return model->reauth().pendingReauthAction.get().has_value(); }));
    auto sheet = makeSheet<PasswordlessReauthSheet>();
    EXPECT_EQ(sheet->subtitleText(),
              "To remove a device from your Velmora Account, enter the verification code we sent to your email.");
    EXPECT_TRUE(sheet->isBusy());
    // The digits are well formed, so the disabled Verify button can only come from the code still
    // being on its way.
    type(sheet->codeField(), "123456");
    EXPECT_FALSE(sheet->verifyButton()->isEnabled()) << "no code has arrived yet";
    EXPECT_FALSE(sheet->resendButton()->isEnabled());
    press(sheet.get(), Qt::Key_Escape);
    EXPECT_TRUE(sheet->isVisible());

    service->releaseAnswers("POST /session/reauth/challenge");
    ASSERT_TRUE(settle([&] { return asking.isDone() && !sheet->isBusy(); }));
    // The digits typed while busy were kept: Verify becomes enabled with nothing typed again.
    EXPECT_TRUE(sheet->verifyButton()->isEnabled());
    // The same key that was ignored while busy now closes the sheet and clears the pending action
    // and its code step.
    press(sheet.get(), Qt::Key_Escape);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(model->reauth().pendingReauthAction.get(), std::nullopt);
    EXPECT_EQ(model->reauth().passwordlessReauth.get().modalStep, Step::idle());
}

TEST_F(ReauthSheetTest, WhenTheServiceWantsTheMasterPasswordTheCodeSheetHandsTheActionOver) {
    // Believed passwordless here, but the service knows a password for the account.
    keepStoredCopy(passwordlessAccount(owner));
    run(model->checkForRestoredSession());
    // Sets only the model's belief. The service still knows of the password, and that disagreement
    // is what the test needs.
    AccountViewModelArrangement(*model).setConfirmedPasswordless(true);
    service->holdAnswers("POST /session/reauth/challenge");
    JoinHandle<void> asking = spawn(main, model->deviceList().signOutOtherDevices());
    ASSERT_TRUE(settle([&] { return model->reauth().pendingReauthAction.get().has_value(); }));
    auto sheet = makeSheet<PasswordlessReauthSheet>();
    int handedOver = 0;
    // Counts the signal instead of setting a flag, so that a second hand-over for the same answer
    // would be noticed.
    QObject::connect(sheet.get(), &PasswordlessReauthSheet::masterPasswordRequired, [&] { ++handedOver; });

    service->releaseAnswers("POST /session/reauth/challenge");
    ASSERT_TRUE(settle([&] { return asking.isDone() && handedOver > 0; }));
    EXPECT_EQ(handedOver, 1);
    // The sheet does not close itself on a hand-over, and the action stays pending so that the
    // password sheet can take it up.
    EXPECT_TRUE(sheet->isVisible()) << "the action is not forgotten";
    EXPECT_EQ(model->reauth().pendingReauthAction.get(), Action::signOutOtherDevices());
    // The refusal also corrected the model's flags: with their present values the rule no longer
    // picks the emailed-code sheet.
    EXPECT_FALSE(AccountReauthSheetRules::asksForEmailCode(model->screen().isConfirmedPasswordless.get(),
                                                           model->screen().hasMasterPassword.get()));
}

} // namespace ReauthSheetViewTests
} // namespace velmora
