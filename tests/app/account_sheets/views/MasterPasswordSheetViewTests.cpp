// The master password sheet driven as a user does, over the real view model against the test
// account service: adding a password through the e-mailed code, changing it, the live hints, and
// what the sheet resets as it comes and goes.
#include "tests/app/account_sheets/views/SheetsViewFixture.hpp"

#include "app/account/MasterPasswordSheetRules.hpp"
#include "app/account/views/AccountWindows.hpp"
#include "app/account/views/MasterPasswordSheet.hpp"
#include "app/account/views/PasswordStrengthMeterView.hpp"
#include "app/design/views/RevealableSecureField.hpp"

#include <QPushButton>

namespace velmora {
namespace MasterPasswordSheetViewTests {

using Sheet = testing::KeySheetsOverService;
using Step = AccountCodeStep;
using Rules = MasterPasswordSheetRules;

constexpr const char* owner = "rumi@velmora.test";
constexpr const char* firstPassword = "correct horse battery staple";
constexpr const char* strong = "quartz lantern meadow 58";
constexpr const char* wrongCode = "That code is incorrect or expired. Request a new code and try again.";

// Adds to the shared fixture a way to open the sheet and a count of how often it asked to be
// dismissed. The tests drive the widgets and then compare what the sheet shows with what the model
// holds.
class MasterPasswordSheetTest : public Sheet {
protected:
    // The dismissal callback captures the fixture, so a sheet must not outlive it; the tests keep
    // theirs in local variables. The sheet is shown and settled before it is returned, so whatever
    // it resets on appearing has already happened when the caller makes its first check.
    std::unique_ptr<MasterPasswordSheet> makeSheet() {
        auto sheet =
            std::make_unique<MasterPasswordSheet>(masterPasswordSheetModels(model), main, [this] { ++dismissals; });
        sheet->show();
        settle();
        return sheet;
    }
    // Starts at zero for each test, because GoogleTest builds a new fixture object each time. Two
    // sheets made in one test count into the same number.
    int dismissals = 0;
};

TEST_F(MasterPasswordSheetTest, AddsAPasswordThroughTheEmailedCodeAfterAWrongOne) {
    unlockedPasswordless(owner);
    run(model->masterPassword().refreshMasterPasswordState());
    auto sheet = makeSheet();
    EXPECT_EQ(sheet->title(), "Add a Master Password");
    EXPECT_EQ(sheet->submitButton()->text(), "Add Password");
    // isVisibleTo asks whether the field is hidden within the sheet, so the answer does not depend
    // on the window itself being on screen.
    EXPECT_FALSE(sheet->currentPasswordField()->isVisibleTo(sheet.get()));
    EXPECT_EQ(sheet->explanationText().toStdString(), Rules::localized(Rules::addExplanationKey));
    EXPECT_EQ(sheet->backupNoteText(), ""); // no backup here
    EXPECT_FALSE(sheet->submitButton()->isEnabled());

    // A good password enables the first press although no code was typed.
    type(sheet->newPasswordField(), strong);
    type(sheet->confirmPasswordField(), strong);
    ASSERT_TRUE(sheet->submitButton()->isEnabled());
    EXPECT_FALSE(sheet->showsCodeSection());
    sheet->submitButton()->click();
    // Waits for the end of the busy state too. The button is also off while a request runs, so the
    // check for a missing code below could otherwise pass for the wrong reason.
    ASSERT_TRUE(settle([&] { return sheet->showsCodeSection() && !sheet->isBusy(); }));
    EXPECT_EQ(sheet->resendButton()->text(), "Resend Code");
    EXPECT_FALSE(sheet->submitButton()->isEnabled()) << "no code typed yet";
    EXPECT_EQ(sheet->errorText(), "");

    // A wrong code: the error, an empty field, a new code needed, and nothing can be sent.
    type(sheet->verificationCodeField(), "000000");
    ASSERT_TRUE(sheet->submitButton()->isEnabled());
    // Return in the code field submits just as the button does.
    press(sheet->verificationCodeField(), Qt::Key_Return);
    ASSERT_TRUE(settle([&] { return !sheet->errorText().isEmpty(); }));
    EXPECT_EQ(sheet->errorText(), wrongCode);
    EXPECT_EQ(sheet->verificationCodeField()->text(), "");
    EXPECT_EQ(sheet->resendButton()->text(), "Send New Code");
    // Well formed, so the button stays off because of the needsResend step and not because of the
    // code.
    type(sheet->verificationCodeField(), "123456");
    EXPECT_FALSE(sheet->submitButton()->isEnabled());
    EXPECT_EQ(dismissals, 0);

    // A new code: the field empties at once, before the service answers.
    sheet->resendButton()->click();
    EXPECT_EQ(sheet->verificationCodeField()->text(), "");
    // The outbox may be read only once the step is awaitingCode again. Before that, its last mail
    // could still be the one from the first challenge.
    ASSERT_TRUE(settle([&] {
        return model->masterPassword().keysCodeStep.get().kind == Step::Kind::awaitingCode && !sheet->isBusy();
    }));
    EXPECT_EQ(sheet->resendButton()->text(), "Resend Code");
    EXPECT_EQ(sheet->errorText(), "");

    type(sheet->verificationCodeField(), QString::fromStdString(service->outbox(owner).back().code));
    ASSERT_TRUE(sheet->submitButton()->isEnabled());
    // One press does two things here: it verifies the code and then makes the add that was refused
    // earlier. In the model these are separate calls.
    sheet->submitButton()->click();
    ASSERT_TRUE(settle([&] { return dismissals == 1; }));
    EXPECT_TRUE(model->screen().hasMasterPassword.get());
    EXPECT_TRUE(model->recoveryKit().recoveryKeyHex.get().has_value()) << "the new kit follows";
    // The sheet object still exists at this point, so the passwords have to be emptied from its
    // fields and not merely hidden with it.
    EXPECT_EQ(sheet->newPasswordField()->text(), "");
    EXPECT_EQ(sheet->confirmPasswordField()->text(), "");
    EXPECT_FALSE(sheet->isVisible());
}

TEST_F(MasterPasswordSheetTest, ChangingWithAWrongCurrentPasswordShowsTheModelsMessageUntilAnEdit) {
    unlockedWithMasterPassword(owner, firstPassword);
    AccountViewModelArrangement(*model).clearRecoveryKit();
    auto sheet = makeSheet();
    EXPECT_EQ(sheet->title(), "Change Master Password");
    EXPECT_EQ(sheet->submitButton()->text(), "Change Password");
    EXPECT_EQ(sheet->explanationText(), Rules::changeExplanation);
    EXPECT_TRUE(sheet->currentPasswordField()->isVisibleTo(sheet.get()));

    type(sheet->newPasswordField(), strong);
    type(sheet->confirmPasswordField(), strong);
    EXPECT_FALSE(sheet->submitButton()->isEnabled()) << "no current password";
    type(sheet->currentPasswordField(), "not the password");
    ASSERT_TRUE(sheet->submitButton()->isEnabled());
    sheet->submitButton()->click();
    // The error alone is not enough to wait for, since the button stays off until the model is
    // idle and the second attempt below needs it.
    ASSERT_TRUE(settle([&] { return !sheet->errorText().isEmpty() && !sheet->isBusy(); }));
    EXPECT_EQ(sheet->errorText(), "That current master password is incorrect.");
    EXPECT_EQ(sheet->newPasswordField()->text(), strong) << "the fields keep their text";
    EXPECT_EQ(dismissals, 0);

    // Editing any field removes the error.
    sheet->currentPasswordField()->selectAll();
    // Typing replaces the text selected just before. Without the selection it would be added to
    // "not the password" and the second attempt would fail as well.
    type(sheet->currentPasswordField(), firstPassword);
    settle();
    EXPECT_EQ(sheet->errorText(), "");
    // The edit clears the message in the model too, not just the label in the sheet, so it cannot
    // come back from there.
    EXPECT_EQ(model->errorMessage.get(), std::nullopt);

    sheet->submitButton()->click();
    ASSERT_TRUE(settle([&] { return dismissals == 1; }));
    EXPECT_EQ(model->errorMessage.get(), std::nullopt);
    EXPECT_FALSE(model->masterPassword().masterPasswordBusy.get());
}

// The helper types at the end of what a field already holds, so the texts below grow from step to
// step and the order of the lines matters.
TEST_F(MasterPasswordSheetTest, TheHintsFollowTheTypingAndNeverShowForEmptyFields) {
    unlockedPasswordless(owner);
    auto sheet = makeSheet();
    EXPECT_EQ(sheet->lengthHintText(), "");
    EXPECT_EQ(sheet->mismatchHintText(), "");
    EXPECT_FALSE(sheet->showsStrengthMeter());

    type(sheet->newPasswordField(), "short");
    EXPECT_EQ(sheet->lengthHintText(), "Master password must be at least 10 characters.");
    EXPECT_TRUE(sheet->showsStrengthMeter());
    type(sheet->confirmPasswordField(), "shor");
    EXPECT_EQ(sheet->mismatchHintText(), "Passwords don't match.");
    // The confirmation is now "shor" + "t" = "short", equal to the new password.
    type(sheet->confirmPasswordField(), "t");
    EXPECT_EQ(sheet->mismatchHintText(), "");
    // The new password becomes "short and longer", 16 characters, so the length hint goes. The
    // confirmation is still "short", which brings the mismatch hint back.
    type(sheet->newPasswordField(), " and longer");
    EXPECT_EQ(sheet->lengthHintText(), "");
    EXPECT_EQ(sheet->mismatchHintText(), "Passwords don't match.");
    sheet->newPasswordField()->selectAll();
    // An emptied field shows no length hint although zero characters are below the minimum, and
    // the strength meter goes with it.
    press(sheet->newPasswordField(), Qt::Key_Backspace);
    EXPECT_FALSE(sheet->showsStrengthMeter());
    EXPECT_EQ(sheet->lengthHintText(), "");
}

TEST_F(MasterPasswordSheetTest, ComingAndGoingForgetsAHalfFinishedCodeStepAndAnEarlierError) {
    unlockedPasswordless(owner);
    // The add is made on the model directly, with no sheet open, to leave behind a code step that
    // the next sheet has not started itself.
    EXPECT_FALSE(run(model->masterPassword().addMasterPassword(strong)));
    ASSERT_EQ(model->masterPassword().keysCodeStep.get().kind, Step::Kind::awaitingCode);
    AccountViewModelArrangement(*model).setErrorMessage("an earlier failure");

    auto sheet = makeSheet();
    EXPECT_FALSE(sheet->showsCodeSection());
    EXPECT_EQ(sheet->errorText(), "");
    // The step is reset in the model and not just hidden by the sheet. If it stayed at
    // awaitingCode, the first press would be blocked for want of a code.
    EXPECT_EQ(model->masterPassword().keysCodeStep.get(), Step::idle());

    // In the middle of the code step, Escape closes the sheet and the step goes with it.
    type(sheet->newPasswordField(), strong);
    type(sheet->confirmPasswordField(), strong);
    sheet->submitButton()->click();
    ASSERT_TRUE(settle([&] { return sheet->showsCodeSection() && !sheet->isBusy(); }));
    press(sheet.get(), Qt::Key_Escape);
    // Escape counts as a dismissal and runs the callback once, as Cancel does.
    EXPECT_EQ(dismissals, 1);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(model->masterPassword().keysCodeStep.get(), Step::idle());
    // The first sheet is hidden but still alive, and both work on the same model. The second one
    // starts from the idle step and with empty fields of its own.
    auto again = makeSheet();
    EXPECT_FALSE(again->showsCodeSection());
    EXPECT_EQ(again->newPasswordField()->text(), "");
}

TEST_F(MasterPasswordSheetTest, AnAccountThatHasAPasswordAfterAllTurnsTheSheetIntoTheChangeForm) {
    keepStoredCopy(passwordlessAccount(owner));
    // Opens the vault from the stored copy, which leaves the model believing that there is no
    // master password. The submit further down is what corrects it.
    run(model->checkForRestoredSession());
    ASSERT_FALSE(model->screen().hasMasterPassword.get());
    auto sheet = makeSheet();
    ASSERT_EQ(sheet->title(), "Add a Master Password");
    type(sheet->newPasswordField(), strong);
    type(sheet->confirmPasswordField(), strong);
    sheet->submitButton()->click();
    ASSERT_TRUE(settle([&] { return model->screen().hasMasterPassword.get() && !sheet->isBusy(); }));
    // The wait above looks at the model, so this gives the sheet time to turn into the other form
    // before its texts are read.
    settle();
    EXPECT_EQ(sheet->title(), "Change Master Password");
    EXPECT_EQ(sheet->submitButton()->text(), "Change Password");
    EXPECT_TRUE(sheet->currentPasswordField()->isVisibleTo(sheet.get()));
    EXPECT_FALSE(sheet->showsCodeSection());
    EXPECT_EQ(sheet->errorText(), "This account already has a master password. Use Change… instead.");
    // Both new-password fields were filled for the add, but a change also needs the current
    // password, and that field has just appeared empty.
    EXPECT_FALSE(sheet->submitButton()->isEnabled()) << "now the current password is needed";
    EXPECT_EQ(dismissals, 0);
}

TEST_F(MasterPasswordSheetTest, CancelWhileAChangeRunsClosesTheSheetAndTheChangeStillCompletes) {
    unlockedWithMasterPassword(owner, firstPassword);
    auto sheet = makeSheet();
    type(sheet->currentPasswordField(), firstPassword);
    type(sheet->newPasswordField(), strong);
    type(sheet->confirmPasswordField(), strong);
    // Must be set before the click, or the answer could arrive before the sheet is cancelled.
    service->holdAnswers("PUT /session/password");
    sheet->submitButton()->click();
    ASSERT_TRUE(settle([&] { return service->heldRequests("PUT /session/password") == 1; }));
    EXPECT_TRUE(sheet->cancelButton()->isEnabled());
    EXPECT_FALSE(sheet->submitButton()->isEnabled());
    sheet->cancelButton()->click();
    EXPECT_EQ(dismissals, 1);
    EXPECT_FALSE(sheet->isVisible());
    // The sheet is destroyed while its request is still waiting for an answer, so the rest of the
    // change has to run without touching it.
    sheet.reset();

    service->releaseAnswers("PUT /session/password");
    // With the sheet gone, the model's busy flag is what tells that the change has ended, and the
    // empty errorMessage that it ended without an error.
    ASSERT_TRUE(settle([&] { return !model->masterPassword().masterPasswordBusy.get(); }));
    EXPECT_EQ(model->errorMessage.get(), std::nullopt);
    // A change that succeeds normally dismisses the sheet itself. Here Cancel has already done so,
    // and a count of 2 would mean that the callback ran again for a destroyed sheet.
    EXPECT_EQ(dismissals, 1) << "the sheet that went away is not told";
}

} // namespace MasterPasswordSheetViewTests
} // namespace velmora
