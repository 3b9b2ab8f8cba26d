// The account deletion sheet driven as a user does, over the real view model against the test
// account service: the typed confirmation, the e-mailed code step, busy, refusals and success.
#include "tests/app/account_deletion/views/DeletionSheetFixture.hpp"

#include "app/account/AccountSyncGate.hpp"

namespace velmora {
namespace AccountDeletionSheetViewTests {

using Phase = AccountViewModel::Phase;
using Step = AccountCodeStep;

// The first test writes this address out in its prompt texts and typed cases, so a change here has
// to be made there too. It is all lower case, which leaves the mixed-case entries to test the
// comparison.
constexpr const char* owner = "tove@velmora.test";
// The digits one to six as U+FF11 to U+FF16. Unicode counts them as decimal digits, so a check
// built on QChar::isDigit would accept them; the code table expects a refusal, which holds the
// rule to ASCII digits.
constexpr const char* fullWidthDigits = "\uFF11\uFF12\uFF13\uFF14\uFF15\uFF16";

class DeletionSheetTest : public testing::DeletionSheetOverService {};

// One text to type and whether the delete button must then be enabled. The text is UTF-8 and goes
// through QString::fromUtf8, which the full-width digits need.
struct TypedCase {
    const char* typed;
    bool enables;
};

// One sheet stays open throughout while the address it asks for changes beneath it three times, so
// the prompt and the button rule have to follow the model and not a value read at opening.
TEST_F(DeletionSheetTest, OnlyTheAccountEmailOrWithoutOneTheWordDeleteEnablesTheButton) {
    unlockedPasswordAccount(owner, true);
    auto sheet = makeSheet();
    EXPECT_EQ(sheet->promptText(), "Type tove@velmora.test to confirm.");
    EXPECT_FALSE(sheet->showsCodeBlock());
    EXPECT_FALSE(sheet->deleteButton()->isEnabled()) << "nothing typed";
    // Case and outer spaces are ignored, but the rest must match in full: one letter short or one
    // letter over leaves the button off. DELETE is refused as long as an address is known.
    const TypedCase withAddress[] = {
        {"tove@velmora.test", true},
        {"TOVE@Velmora.Test", true},
        {"  tove@velmora.test  ", true},
        {"tove@velmora.tes", false},
        {"tove@velmora.testx", false},
        {"tove@", false},
        {"DELETE", false},
        {"   ", false},
    };
    for (const TypedCase& c : withAddress) {
        // Typing replaces the field's whole content, so no case builds on the one before it.
        retype(sheet->confirmationField(), QString::fromUtf8(c.typed));
        EXPECT_EQ(sheet->deleteButton()->isEnabled(), c.enables) << "'" << c.typed << "'";
    }

    // No address known (empty, or the identity section's placeholder): only DELETE, in any case.
    for (const char* address : {"", AccountSyncGate::emailPlaceholder}) {
        model->email.set(address);
        settle();
        EXPECT_EQ(sheet->promptText(), "Type DELETE to confirm.") << "'" << address << "'";
        // The roles are now swapped: the word enables the button and the address accepted above is
        // refused. Outer spaces and case are still ignored, so "  Delete " passes while "DELET"
        // and "DELETED" do not.
        const TypedCase withoutAddress[] = {
            {"DELETE", true}, {"delete", true},   {"  Delete ", true},
            {"DELET", false}, {"DELETED", false}, {"tove@velmora.test", false},
            {"  ", false},
        };
        for (const TypedCase& c : withoutAddress) {
            retype(sheet->confirmationField(), QString::fromUtf8(c.typed));
            EXPECT_EQ(sheet->deleteButton()->isEnabled(), c.enables) << "'" << c.typed << "' for '" << address << "'";
        }
    }

    // Locked, the address is the phase's own.
    AccountViewModelArrangement(*model).setPhase(Phase::locked("ada@velmora.test"));
    settle();
    // The loop left the placeholder in the model's email, so this prompt can name ada only by
    // taking the address from the locked phase.
    EXPECT_EQ(sheet->promptText(), "Type ada@velmora.test to confirm.");
    retype(sheet->confirmationField(), "Ada@Velmora.test");
    EXPECT_TRUE(sheet->deleteButton()->isEnabled());
}

// Goes through the code step in order: the first press gets a code sent, a wrong code blocks the
// step, a resend opens it again, and the new code deletes the account and closes the sheet.
TEST_F(DeletionSheetTest, AnAccountWithoutAPasswordIsDeletedWithTheEmailedCodeAndTheSheetCloses) {
    unlockedPasswordless(owner);
    // Read before anything is deleted, because the service's schedule is looked up by this ID both
    // before and after the sign-out.
    const std::string accountID = service->accountID(owner).value();
    auto sheet = makeSheet();
    retype(sheet->confirmationField(), owner);
    ASSERT_TRUE(sheet->deleteButton()->isEnabled());
    sheet->deleteButton()->click();
    // Waits for the request to end as well as for the block to show, since the checks below
    // describe the sheet at rest.
    ASSERT_TRUE(settle([&] { return sheet->showsCodeBlock() && !sheet->isBusy(); }));
    EXPECT_EQ(sheet->errorText(), "");
    EXPECT_EQ(sheet->resendButton()->text(), "Resend Code");
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_FALSE(service->scheduledDeletion(accountID).has_value());

    // The code field writes the model's code; the button follows its rule.
    const TypedCase codes[] = {
        {"12345", false},   {"123456", true},  {"12345678", true},       {"123456789", false}, {" 123456 ", true},
        {"123 456", false}, {"12345a", false}, {fullWidthDigits, false}, {"", false},
    };
    // The lengths bracket the rule: five digits are too few, six and eight pass, nine are too
    // many. Outer spaces are dropped before the count, so " 123456 " passes, but a space or a
    // letter inside does not.
    for (const TypedCase& c : codes) {
        retype(sheet->codeField(), QString::fromUtf8(c.typed));
        // The model gets the text exactly as typed, spaces included. Trimming belongs to the check
        // and the submission, not to the field.
        EXPECT_EQ(model->deletion().deleteCode.get(), c.typed);
        EXPECT_EQ(sheet->deleteButton()->isEnabled(), c.enables) << "'" << c.typed << "'";
    }

    // A wrong code: the model empties the field and wants a new code before anything is sent.
    retype(sheet->codeField(), "000000");
    // "000000" is well formed, so the button lets it through and the refusal comes from the
    // service.
    sheet->deleteButton()->click();
    ASSERT_TRUE(settle([&] { return !sheet->errorText().isEmpty() && !sheet->isBusy(); }));
    EXPECT_EQ(sheet->errorText(), wrongCode);
    EXPECT_EQ(sheet->codeField()->text(), "");
    EXPECT_EQ(sheet->resendButton()->text(), "Send New Code");
    EXPECT_EQ(sheet->confirmationField()->text(), owner) << "a refusal keeps the typed confirmation";
    // The table above accepted this same code, so the button is now held back by the step and not
    // by the form of the code.
    retype(sheet->codeField(), "123456");
    EXPECT_FALSE(sheet->deleteButton()->isEnabled()) << "until a new code has been sent";

    // Earlier presses have already sent requests on this route, so the resend is measured as a
    // difference and not as a total.
    const std::size_t before = deleteRequests();
    sheet->resendButton()->click();
    // Only the kind is compared, because an awaitingCode step also carries a value.
    ASSERT_TRUE(settle(
        [&] { return model->deletion().deleteCodeStep.get().kind == Step::Kind::awaitingCode && !sheet->isBusy(); }));
    EXPECT_EQ(deleteRequests(), before + 1) << "one request for the new code";
    EXPECT_EQ(sheet->resendButton()->text(), "Resend Code");
    EXPECT_EQ(sheet->errorText(), "");
    EXPECT_EQ(sheet->codeField()->text(), "") << "the new code starts from an empty field";

    // Read after the resend, so this is the newest delete code. The added spaces show that
    // submitting trims as the button's rule does; sent as typed, the code would not match.
    retype(sheet->codeField(), QString::fromStdString(" " + service->lastCode(owner, "delete").value() + " "));
    ASSERT_TRUE(sheet->deleteButton()->isEnabled());
    sheet->deleteButton()->click();
    ASSERT_TRUE(settle([&] { return !sheet->isVisible(); }));
    EXPECT_EQ(closeRequests, 1);
    EXPECT_EQ(sheet->result(), QDialog::Accepted);
    EXPECT_TRUE(model->phase.get().is(Phase::Kind::signedOut));
    EXPECT_TRUE(service->scheduledDeletion(accountID).has_value());
    // The phase is the view model's own state, so the facade is asked separately whether the
    // session has really ended.
    EXPECT_FALSE(syncWait(facade->isSignedIn()));
}

TEST_F(DeletionSheetTest, WhileTheDeletionRunsTheSpinnerShowsAndReturnNeverDeletes) {
    const std::string accountID = unlockedPasswordAccount(owner, true);
    auto sheet = makeSheet();
    retype(sheet->confirmationField(), owner);
    // With the button enabled, the key presses below cannot fail to delete merely because it was
    // off.
    ASSERT_TRUE(sheet->deleteButton()->isEnabled());
    EXPECT_FALSE(sheet->isSpinning());
    // Qt turns autoDefault on for push buttons inside a dialog, and Return then presses one of
    // them. Both flags have to be off on all three buttons, or Return in the confirmation field
    // could start the deletion.
    for (QPushButton* button : {sheet->deleteButton(), sheet->cancelButton(), sheet->resendButton()}) {
        EXPECT_FALSE(button->isDefault()) << button->objectName().toStdString();
        EXPECT_FALSE(button->autoDefault()) << button->objectName().toStdString();
    }
    press(sheet->confirmationField(), Qt::Key_Return);
    press(sheet->confirmationField(), Qt::Key_Enter);
    // With the focus on the button itself, Return would still press it if autoDefault were on;
    // Space is Qt's usual key for a focused button.
    sheet->deleteButton()->setFocus();
    press(sheet->deleteButton(), Qt::Key_Return);
    settle();
    EXPECT_EQ(deleteRequests(), 0u);
    EXPECT_TRUE(sheet->isVisible());

    // The hold has to be in place before the click. Otherwise the answer could arrive before the
    // busy state is looked at.
    service->holdAnswers(deleteRoute);
    sheet->deleteButton()->click();
    ASSERT_TRUE(settle([&] { return service->heldRequests(deleteRoute) >= 1; }));
    settle();
    EXPECT_TRUE(sheet->isBusy());
    EXPECT_TRUE(sheet->isSpinning());
    EXPECT_FALSE(sheet->deleteButton()->isEnabled());
    EXPECT_TRUE(sheet->cancelButton()->isEnabled());
    EXPECT_EQ(sheet->promptText(), "Type tove@velmora.test to confirm.") << "the prompt keeps the address";
    // The button is disabled, so click() has no effect; the count of one request after the release
    // confirms it.
    sheet->deleteButton()->click();
    settle();

    service->releaseAnswers(deleteRoute);
    ASSERT_TRUE(settle([&] { return !sheet->isVisible(); }));
    EXPECT_EQ(closeRequests, 1);
    EXPECT_EQ(deleteRequests(), 1u) << "a press while busy sends nothing";
    EXPECT_TRUE(model->phase.get().is(Phase::Kind::signedOut));
    EXPECT_TRUE(service->scheduledDeletion(accountID).has_value());
}

// Two refusals on the same sheet: first the service fails, then the vault is locked. Neither may
// close the sheet, change the phase or schedule a deletion.
TEST_F(DeletionSheetTest, ARefusedDeletionKeepsTheSheetWithTheErrorAndTheConfirmation) {
    const std::string accountID = unlockedPasswordAccount(owner, false);
    auto sheet = makeSheet();
    retype(sheet->confirmationField(), owner);

    // Exactly one request is answered with 503. This call takes the bare path, whereas deleteRoute
    // used for holding answers also names the method.
    service->failNext("/functions/v1/account-delete", 1, 503, R"({"error":"unavailable"})");
    sheet->deleteButton()->click();
    ASSERT_TRUE(settle([&] { return !sheet->errorText().isEmpty() && !sheet->isBusy(); }));
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(closeRequests, 0);
    EXPECT_TRUE(model->phase.get().is(Phase::Kind::unlocked));
    EXPECT_EQ(sheet->confirmationField()->text(), owner);
    EXPECT_FALSE(sheet->isSpinning());
    EXPECT_TRUE(sheet->deleteButton()->isEnabled()) << "the user may try again";
    EXPECT_FALSE(service->scheduledDeletion(accountID).has_value());

    // Locked, with no proof held, a code is needed that only an unlocked vault may ask for.
    AccountViewModelArrangement(*model).setPhase(Phase::locked(owner));
    settle();
    sheet->deleteButton()->click();
    // Waits for this exact text, because the first refusal's message may still be showing and a
    // wait for any error could end too early.
    ASSERT_TRUE(settle([&] { return sheet->errorText() == unlockFirst && !sheet->isBusy(); }));
    EXPECT_FALSE(sheet->showsCodeBlock());
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(model->phase.get().is(Phase::Kind::locked));
    EXPECT_FALSE(service->scheduledDeletion(accountID).has_value());
}

// Each round brings a new sheet as far as a half-typed code before leaving it, so that there is a
// step and a code to forget.
TEST_F(DeletionSheetTest, CancelAndEscapeForgetTheCodeStepAndTheNextSheetStartsAtTheConfirmation) {
    unlockedPasswordless(owner);
    for (const bool byEscape : {false, true}) {
        // The counter belongs to the fixture and would otherwise carry the first round's close
        // into the second.
        closeRequests = 0;
        auto sheet = makeSheet();
        EXPECT_FALSE(sheet->showsCodeBlock());
        EXPECT_EQ(sheet->confirmationField()->text(), "");
        EXPECT_EQ(sheet->codeField()->text(), "");
        retype(sheet->confirmationField(), owner);
        sheet->deleteButton()->click();
        ASSERT_TRUE(settle([&] { return sheet->showsCodeBlock() && !sheet->isBusy(); }));
        retype(sheet->codeField(), "1234");
        if (byEscape) {
            press(sheet.get(), Qt::Key_Escape);
        } else {
            sheet->cancelButton()->click();
        }
        settle();
        EXPECT_FALSE(sheet->isVisible());
        EXPECT_EQ(closeRequests, 1);
        // Checked before the next makeSheet, which resets the code step itself, so an idle step
        // here comes from the closing.
        EXPECT_EQ(model->deletion().deleteCodeStep.get(), Step::idle());
        EXPECT_EQ(model->deletion().deleteCode.get(), "");
    }

    // Closed any other way (the window's close button), the step is forgotten too.
    auto sheet = makeSheet();
    retype(sheet->confirmationField(), owner);
    sheet->deleteButton()->click();
    ASSERT_TRUE(settle([&] { return sheet->showsCodeBlock() && !sheet->isBusy(); }));
    sheet->close();
    settle();
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(model->deletion().deleteCodeStep.get(), Step::idle());
    // Closing the window gives up the code step but leaves the account as it was, still unlocked.
    EXPECT_TRUE(model->phase.get().is(Phase::Kind::unlocked));
}

// Cancel hides the sheet without calling back the request. The answer is held until the sheet is
// gone, then released, and the sign-out must still reach the model.
TEST_F(DeletionSheetTest, CancelWorksWhileTheDeletionRunsAndItsOutcomeStillLands) {
    const std::string accountID = unlockedPasswordAccount(owner, true);
    auto sheet = makeSheet();
    retype(sheet->confirmationField(), owner);
    service->holdAnswers(deleteRoute);
    sheet->deleteButton()->click();
    ASSERT_TRUE(settle([&] { return service->heldRequests(deleteRoute) >= 1; }));
    sheet->cancelButton()->click();
    // Nothing is settled between the click and these checks, so hiding and the close request have
    // to happen within the click itself.
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(closeRequests, 1);

    service->releaseAnswers(deleteRoute);
    // The sheet is already hidden, so the wait is on the model's phase.
    ASSERT_TRUE(settle([&] { return model->phase.get().is(Phase::Kind::signedOut); }));
    EXPECT_EQ(closeRequests, 1) << "a hidden sheet is not closed again";
    EXPECT_TRUE(service->scheduledDeletion(accountID).has_value());
}

// The phase changes without any press on the sheet, so the sheet has to watch it and ask to be
// closed by itself.
TEST_F(DeletionSheetTest, SignedOutElsewhereTheSheetCloses) {
    unlockedPasswordAccount(owner, false);
    auto sheet = makeSheet();
    retype(sheet->confirmationField(), owner);
    AccountViewModelArrangement(*model).setPhase(Phase::signedOut());
    ASSERT_TRUE(settle([&] { return !sheet->isVisible(); }));
    EXPECT_EQ(closeRequests, 1);
}

} // namespace AccountDeletionSheetViewTests
} // namespace velmora
