// The account window's forms driven through their widgets against the test account service:
// the address step, signing in with and without the Secret Key block, creating an account,
// unlocking, asking for a recovery code, the Emergency Kit form with a chosen, dropped or
// refused kit file, the error line, and the window's Cancel.
#include "tests/app/account_window/views/WindowViewFixture.hpp"

#include "app/account/EmergencyKitFileIntake.hpp"
#include "app/account/views/AccountAddressStepView.hpp"
#include "app/account/views/AccountCredentialsStepView.hpp"
#include "app/account/views/AccountFormControls.hpp"
#include "app/account/views/AccountMasterPasswordFormView.hpp"
#include "app/account/views/AccountProviderRow.hpp"
#include "app/account/views/AccountRecoveryFormView.hpp"
#include "app/account/views/AccountSecretKeyField.hpp"
#include "app/account/views/AccountUnlockFormView.hpp"
#include "app/account/views/AccountVaultKeyFormView.hpp"
#include "app/account/views/PasswordStrengthMeterView.hpp"
#include "app/design/views/BrandButtons.hpp"
#include "app/design/views/DesignLabel.hpp"
#include "app/design/views/DesignPalette.hpp"
#include "app/design/views/RevealableSecureField.hpp"
#include "app/design/views/SettingsComponents.hpp"
#include "core/account/keys/EmergencyKitDocument.hpp"
#include "platform/foundation/Text.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include <QColor>
#include <QDropEvent>
#include <QImage>
#include <QMimeData>
#include <QUrl>

#include <cstdlib>
#include <fstream>
#include <future>

namespace velmora {
namespace account_window_view_tests {

using Phase = AccountViewModel::Phase;
using Kind = AccountViewModel::Phase::Kind;

// These tests type, click and press keys in the window's widgets and read the outcome from the
// widgets and from the view model behind them. A test usually seeds an account on the service,
// opens the window, and walks from form to form. Work is queued on the main executor, so `settle`
// or `waitFor` comes between an action and a result that arrives later; a check without one
// demands an immediate effect. A change of step can replace the form, so its pointer is fetched
// again. The last two tests look at the consent sentence alone, one of them by its pixels.
class AccountWindowForms : public testing::AccountWindowViewTest {
protected:
    // A signed-in account whose vault only `recoveryKey` opens.
    void passwordlessAccountWithKnownKey(const std::string& address) {
        // The manager signs in before the profile is written, because the insert below uses the
        // manager's own access token. That also leaves the session on this computer, which the
        // vault key form needs.
        const std::string accountID = service->createUser(address, hash, true);
        syncWait(manager->signIn(address, hash));
        const AccountCrypto::WrappedKey wrapped =
            AccountCrypto::wrapVaultKey(key, AccountCrypto::deriveRecoveryKEK(recoveryKey), accountID, 1);
        // The two empty leading values are the places where `recoverableAccount` puts the
        // password's derivation parameters and the key wrapped for it. Without them the Recovery
        // Key wrap is the way in.
        const AccountProfile profile(std::nullopt, std::nullopt, wrapped, std::nullopt, 1,
                                     AccountCrypto::vaultKeyCommitment(key, accountID));
        syncWait(stack->profiles->insert(profile, accountID, syncWait(manager->currentAccessToken(false))));
    }
    // An account with a master password whose Recovery Key is `recoveryKey`; nothing held here.
    void recoverableAccount(const std::string& address) {
        const std::string accountID = service->createUser(address, hash, true);
        // The first wrap uses a random key that is dropped at once, so the profile looks like one
        // with a master password although no password opens it. The commitment is made from the
        // same key and account ID as both wraps.
        const AccountProfile profile(
            AccountKDFParams::forLogin(address),
            AccountCrypto::wrapVaultKey(key, AccountCrypto::generateVaultKey(), accountID, 1),
            AccountCrypto::wrapVaultKey(key, AccountCrypto::deriveRecoveryKEK(recoveryKey), accountID, 1),
            std::nullopt, 1, AccountCrypto::vaultKeyCommitment(key, accountID));
        // The token comes from the service directly and not through the manager, so no session is
        // left behind here.
        syncWait(stack->profiles->insert(profile, accountID, service->signInDirectly(address).accessToken));
    }
    std::filesystem::path writeFile(const std::string& name, const std::string& bytes) {
        const std::filesystem::path file = folder.path() / name;
        // The stream is a temporary: it is flushed and closed at the end of this statement, before
        // a caller can read the file. Binary mode keeps line-end bytes as given.
        std::ofstream(file, std::ios::binary) << bytes;
        return file;
    }
    std::string kitText(const std::string& address) const {
        // Carries the hex of this test's own `recoveryKey`, so what the form reads from the kit
        // can be compared with it.
        return EmergencyKitDocument::plainText(AccountCrypto::recoveryKeyHex(recoveryKey), address, Date::now(), false,
                                               std::nullopt);
    }
    // Sends the enter event before the drop, as Qt does for a real drag, where a widget that
    // refuses the first does not get the second. Both are delivered synchronously, so the mime
    // data on the stack outlives them. A failed assert leaves this helper, not the test that
    // called it.
    static void drop(QWidget& target, const std::filesystem::path& file) {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(QString::fromStdString(file.string()))});
        const QPoint at = target.rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&target, &enter);
        ASSERT_TRUE(enter.isAccepted()) << "a file is offered as a kit";
        QDropEvent dropped(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&target, &dropped);
        EXPECT_TRUE(dropped.isAccepted());
    }

    void pressEscape() {
        // Goes to the window itself and not to the focused field, and is handled before
        // `sendEvent` returns, so callers can read `cancels` right away.
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(view.get(), &down);
    }

    // The test framework builds a new fixture for each test, so each test has its own key; within
    // a test the seeded wrap and the kit text agree on it.
    const SymmetricKey recoveryKey = AccountCrypto::generateRecoveryKey();
    testing::TemporaryFolder folder;
};

TEST_F(AccountWindowForms, TheAddressStepContinuesOnlyWithAnAddress) {
    serviceAccount("grace@velmora.test");
    open();
    auto* step = form<AccountAddressStepView>();
    ASSERT_NE(step, nullptr) << "a fresh window starts at the address step";
    QPushButton* next = step->submitBar()->primaryButton();
    EXPECT_EQ(next->text(), "Continue");
    // One flaw each: no domain, a domain without a dot, a one-letter ending, and further text
    // after a space.
    for (const char* invalid : {"grace", "grace@velmora", "grace@velmora.t", "grace@velmora.test x"}) {
        SCOPED_TRACE(invalid);
        // `type` adds to what the field holds, so the previous case has to go first.
        erase(step->emailField());
        type(step->emailField(), QString::fromUtf8(invalid));
        settle();
        EXPECT_FALSE(next->isEnabled());
        pressReturn(step->emailField());
        settle();
        // Looked up again in the window, because the old pointer would not show that the step had
        // changed.
        EXPECT_NE(form<AccountAddressStepView>(), nullptr) << "Return does nothing";
    }
    erase(step->emailField());
    // Spaces on both sides and a capital G: the spaces go, the capital stays, as the next step's
    // address row shows.
    type(step->emailField(), QStringLiteral("  Grace@velmora.test "));
    settle();
    EXPECT_TRUE(next->isEnabled());
    next->click();
    auto* signIn = waitFor<AccountCredentialsStepView>();
    ASSERT_NE(signIn, nullptr);
    EXPECT_EQ(signIn->emailRow()->address(), "Grace@velmora.test") << "trimmed, letter case kept";
    EXPECT_EQ(signIn->passwordField()->text(), "");
    EXPECT_TRUE(signIn->secretKeyField()->isVisible()) << "nothing of this account is kept here";
    EXPECT_FALSE(signIn->providerHintLabel()->isVisible()) << "no providers are configured";
}

TEST_F(AccountWindowForms, SigningInThroughTheSecretKeyBlockOpensTheVault) {
    serviceAccount("grace@velmora.test");
    open();
    type(form<AccountAddressStepView>()->emailField(), QStringLiteral("grace@velmora.test"));
    // Return stands for Continue here. The next form comes through queued work, so it is waited
    // for and not fetched at once.
    pressReturn(form<AccountAddressStepView>()->emailField());
    auto* signIn = waitFor<AccountCredentialsStepView>();
    ASSERT_NE(signIn, nullptr);
    QPushButton* button = signIn->submitBar()->primaryButton();
    type(signIn->passwordField(), QString::fromUtf8(signInPassword));
    // The password is already complete, so the blank Secret Key alone can be what keeps the button
    // off.
    type(signIn->secretKeyField()->field(), QStringLiteral("   "));
    settle();
    EXPECT_FALSE(button->isEnabled()) << "a Secret Key of spaces is no key";
    pressReturn(signIn->passwordField());
    settle();
    EXPECT_EQ(model->phase.get(), Phase::signedOut()) << "Return does nothing either";

    // Takes the three spaces out; otherwise they would stand in front of the key typed next.
    erase(signIn->secretKeyField()->field());
    type(signIn->secretKeyField()->field(), QString::fromStdString(Text::lowercased(secretKey)));
    settle();
    ASSERT_TRUE(button->isEnabled()) << "lower case is accepted as typed";
    button->click();
    // An enabled button shows only that the form takes the lower-case key. Reaching the unlocked
    // phase shows that it also opens the vault.
    ASSERT_TRUE(settle([this] { return model->phase.get() == Phase::unlocked(); }));
    EXPECT_EQ(model->errorMessage.get(), std::nullopt);
}

TEST_F(AccountWindowForms, ASecretKeyKeptHereLeavesOnlyThePassword) {
    serviceAccount("grace@velmora.test");
    // A first sign-in keeps the Secret Key on this computer; then the user signs out.
    model->email.set("grace@velmora.test");
    // No window is open yet, so the model is driven directly in the order the forms would use:
    // address, continue, password and Secret Key, sign in.
    run(model->signIn().continueWithEmail());
    model->signIn().password.set(signInPassword);
    model->signIn().secretKeyInput.set(secretKey);
    run(model->signIn().performCancellableSignIn());
    ASSERT_EQ(model->phase.get(), Phase::unlocked());
    // Signing out ends the session but leaves the Secret Key on this computer, which the hidden
    // block below depends on.
    run(model->signOut());
    ASSERT_EQ(model->phase.get(), Phase::signedOut());

    open();
    auto* address = form<AccountAddressStepView>();
    ASSERT_NE(address, nullptr);
    // Emptied first, so the test does not depend on whether the model still holds the address from
    // the earlier sign-in.
    erase(address->emailField());
    type(address->emailField(), QStringLiteral("grace@velmora.test"));
    address->submitBar()->primaryButton()->click();
    auto* signIn = waitFor<AccountCredentialsStepView>();
    ASSERT_NE(signIn, nullptr);
    // Hidden because the kept key fills its place; on a computer without one the same step shows
    // the block.
    EXPECT_FALSE(signIn->secretKeyField()->isVisible());

    // A wrong password shows the error line, and since it may be the kept key that failed, the
    // Secret Key block comes back, saying the kept key still counts; the next keystroke takes
    // the line away.
    type(signIn->passwordField(), QStringLiteral("not the password"));
    signIn->submitBar()->primaryButton()->click();
    ASSERT_TRUE(settle([&] { return !signIn->errorLine()->text().isEmpty(); }));
    EXPECT_TRUE(signIn->errorLine()->text().contains("the Secret Key this computer holds"))
        << signIn->errorLine()->text().toStdString();
    EXPECT_TRUE(signIn->secretKeyField()->isVisible());
    EXPECT_TRUE(signIn->secretKeyField()->heldKeyNoteLabel()->isVisible());
    // The field was disabled during the attempt: the focus is back in it, not on Cancel, so what
    // is typed next (and Return) goes to the password.
    EXPECT_EQ(view->focusWidget(), signIn->passwordField());
    // The erase is itself the keystroke that clears the line. There is no settle before the
    // checks, so the line must go while the key press is being handled.
    erase(signIn->passwordField());
    EXPECT_TRUE(signIn->errorLine()->text().isEmpty());
    EXPECT_FALSE(signIn->errorLine()->isVisible());
    type(signIn->passwordField(), QString::fromUtf8(signInPassword));
    // The block is visible and empty at this point, so the button can be enabled only because the
    // kept key counts.
    EXPECT_TRUE(signIn->submitBar()->primaryButton()->isEnabled()) << "the kept Secret Key is used again";

    pressReturn(signIn->passwordField());
    ASSERT_TRUE(settle([this] { return model->phase.get() == Phase::unlocked(); }));

    // "Change" goes back with the address filled in and the password forgotten.
    auto* shown = form<AccountCredentialsStepView>();
    ASSERT_NE(shown, nullptr) << "the unlocked phase keeps the sign-in steps until the sheet closes";
    shown->changeButton()->click();
    auto* back = waitFor<AccountAddressStepView>();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->emailField()->text(), "grace@velmora.test");
    // Read from the model and not from a field: the password must be gone from the state, not just
    // out of sight.
    EXPECT_EQ(model->signIn().password.get(), "");
}

TEST_F(AccountWindowForms, ANewAccountChoosesItsPasswordAndHandsOverItsKit) {
    // Leaves a confirmed session without a vault on the manager, and the window picks that up when
    // it opens.
    newAccount("lee@velmora.test");
    open();
    // The restored session has no vault yet: the setup shows, never an unlock form that asks for
    // a master password the user has not made.
    auto* setup = waitFor<AccountMasterPasswordFormView>();
    ASSERT_NE(setup, nullptr);
    EXPECT_EQ(model->phase.get(), Phase::needsMasterPassword("lee@velmora.test"));
    QPushButton* create = setup->submitBar()->primaryButton();
    EXPECT_EQ(create->text(), "Create Account");
    EXPECT_FALSE(setup->strengthMeter()->isVisible()) << "no meter before the first character";

    // Only the confirmation is filled: "x" against an empty password already counts as a mismatch.
    type(setup->confirmField(), QStringLiteral("x"));
    settle();
    EXPECT_TRUE(setup->mismatchHint()->isVisible()) << "the confirmation differs from the empty password";

    erase(setup->confirmField());
    // Nine characters with the space, one short of the ten the hint asks for.
    type(setup->passwordField(), QStringLiteral("correct h"));
    settle();
    EXPECT_TRUE(setup->strengthMeter()->isVisible());
    EXPECT_TRUE(setup->lengthHint()->isVisible());
    EXPECT_EQ(setup->lengthHint()->text(), "Master password must be at least 10 characters.");
    EXPECT_FALSE(create->isEnabled());

    // Added to what is there: "correct h" and "orse battery staple" make the 28-character phrase
    // that the confirmation repeats in full.
    type(setup->passwordField(), QStringLiteral("orse battery staple"));
    type(setup->confirmField(), QStringLiteral("correct horse battery staple"));
    settle();
    EXPECT_FALSE(setup->lengthHint()->isVisible());
    EXPECT_FALSE(setup->mismatchHint()->isVisible());
    ASSERT_TRUE(create->isEnabled());

    setup->termsNotice()->termsLink()->click();
    setup->termsNotice()->privacyLink()->click();
    // The links go to the fixture's recorder in place of a browser, in the order they were
    // clicked.
    EXPECT_EQ(opened, (std::vector<std::string>{"https://velmora.app/terms/", "https://velmora.app/privacy/"}));

    pressReturn(setup->confirmField());
    // `kit` is filled when the window asks for its kit view, so a value here means that the
    // account was created and the kit handed over.
    ASSERT_TRUE(settle([this] { return kit.has_value(); }));
    EXPECT_EQ(view->currentForm()->objectName(), "test.kit-view");
    EXPECT_EQ(kit->email, "lee@velmora.test");
    // A 32-byte key written as hex, two digits to the byte.
    EXPECT_EQ(kit->hex.size(), 64u);
    EXPECT_TRUE(kit->secretKey.has_value());
    EXPECT_TRUE(kit->hasMasterPassword);
    // Losing the kit now would lose the Recovery Key, so the window refuses to be dismissed and
    // Escape must not reach the cancel callback.
    EXPECT_FALSE(view->allowsInteractiveDismissal());
    pressEscape();
    EXPECT_EQ(cancels, 0) << "a pending kit keeps the window";

    // Ends the pending kit: the model drops the key's hex and the window may be dismissed again,
    // so the same Escape now counts one cancel.
    kit->onSaved();
    ASSERT_NE(waitFor<AccountAddressStepView>(), nullptr) << "the unlocked phase's form comes back";
    EXPECT_EQ(model->recoveryKit().recoveryKeyHex.get(), std::nullopt);
    EXPECT_TRUE(view->allowsInteractiveDismissal());
    pressEscape();
    EXPECT_EQ(cancels, 1);
}

TEST_F(AccountWindowForms, AFailedUnlockAsksForTheSecretKeyAndReturnStillTries) {
    passwordAccount("ada@velmora.test");
    open();
    auto* unlock = waitFor<AccountUnlockFormView>();
    ASSERT_NE(unlock, nullptr);
    EXPECT_EQ(unlock->emailRow()->address(), "ada@velmora.test");
    // This computer holds the account's Secret Key, so at first the form asks for the password
    // alone.
    EXPECT_FALSE(unlock->secretKeyField()->isVisible());
    EXPECT_FALSE(unlock->submitBar()->primaryButton()->isEnabled()) << "no password yet";

    type(unlock->passwordField(), QStringLiteral("not the password"));
    unlock->submitBar()->primaryButton()->click();
    // The error line comes before the attempt is over: the form stays busy (its spinner showing, Return
    // ignored) until the model has read the rest of the account's state.
    ASSERT_TRUE(settle([&] { return !unlock->errorLine()->text().isEmpty() && !unlock->submitBar()->isSpinning(); }));
    EXPECT_EQ(unlock->errorLine()->text(), "Incorrect email or password.");
    EXPECT_TRUE(unlock->secretKeyField()->isVisible());
    // Differs from the sign-in step, where the kept key still enables the button after a failure:
    // here the button waits for a typed Secret Key, while Return does not.
    EXPECT_FALSE(unlock->submitBar()->primaryButton()->isEnabled()) << "the Secret Key is still needed";

    type(unlock->secretKeyField()->field(), QStringLiteral("V"));
    settle();
    EXPECT_TRUE(unlock->errorLine()->text().isEmpty()) << "typing in the Secret Key clears the line";
    // The block must be empty again, or the Return below would not show that it works without a
    // typed Secret Key.
    erase(unlock->secretKeyField()->field());
    pressReturn(unlock->passwordField());
    // Typing cleared the earlier line, so text here can only come from the new attempt.
    ASSERT_TRUE(settle([&] { return !unlock->errorLine()->text().isEmpty() && !unlock->submitBar()->isSpinning(); }))
        << "Return unlocks without looking at the Secret Key; the model answers";

    unlock->forgotPasswordButton()->click();
    auto* recovery = waitFor<AccountRecoveryFormView>();
    ASSERT_NE(recovery, nullptr);
    EXPECT_EQ(recovery->header()->title(), "Reset your password");
    EXPECT_TRUE(recovery->emailRow()->isVisible()) << "recovery from the unlock form shows the address read-only";
    EXPECT_FALSE(recovery->emailField()->isVisible());
    EXPECT_EQ(recovery->backButton()->text(), "Back");
    // Recovery remembers where it was started: from here the link reads "Back" and returns to the
    // unlock form, while from the sign-in step it reads "Back to sign in".
    recovery->backButton()->click();
    ASSERT_NE(waitFor<AccountUnlockFormView>(), nullptr);
}

TEST_F(AccountWindowForms, TheWindowKeepsItsSizeAsTheMeterHintsAndErrorLineAppear) {
    newAccount("lee@velmora.test");
    open();
    auto* setup = waitFor<AccountMasterPasswordFormView>();
    ASSERT_NE(setup, nullptr);
    // The first layout must be finished before the size is taken, or a late layout pass would look
    // like growth.
    settle();
    const QSize shown = view->size();
    type(setup->passwordField(), QStringLiteral("correct h"));
    settle();
    ASSERT_TRUE(setup->strengthMeter()->isVisible());
    ASSERT_TRUE(setup->lengthHint()->isVisible());
    EXPECT_EQ(view->size(), shown) << "the meter and the length hint appear in the room kept for them";
    type(setup->confirmField(), QStringLiteral("x"));
    settle();
    ASSERT_TRUE(setup->mismatchHint()->isVisible());
    EXPECT_EQ(view->size(), shown);
    // With both fields empty the meter and the hints have nothing to show, which is the case where
    // a window sized to its content would shrink.
    erase(setup->passwordField());
    erase(setup->confirmField());
    settle();
    EXPECT_EQ(view->size(), shown) << "nor does the window shrink as they go";

    // The sign-in step of a computer that holds no Secret Key: a refusal adds the error line only.
    run(model->signOut());
    serviceAccount("grace@velmora.test");
    auto* address = waitFor<AccountAddressStepView>();
    ASSERT_NE(address, nullptr);
    erase(address->emailField());
    type(address->emailField(), QStringLiteral("grace@velmora.test"));
    pressReturn(address->emailField());
    auto* signIn = waitFor<AccountCredentialsStepView>();
    ASSERT_NE(signIn, nullptr);
    // Checked before measuring: the block is already there, so its return after a failure cannot
    // change the size, and the error line is the one thing left that could.
    ASSERT_TRUE(signIn->secretKeyField()->isVisible());
    settle();
    const QSize signInShown = view->size();
    // The Secret Key is right and the password wrong, so the form lets the attempt through and the
    // service's answer is a refusal.
    type(signIn->secretKeyField()->field(), QString::fromStdString(secretKey));
    type(signIn->passwordField(), QStringLiteral("not the password"));
    pressReturn(signIn->passwordField());
    ASSERT_TRUE(settle([&] { return !signIn->errorLine()->text().isEmpty(); }));
    EXPECT_EQ(view->size(), signInShown) << signIn->errorLine()->text().toStdString();

    // The next keystroke takes the line away; the buttons under it stay where they were.
    const auto where = [&](QWidget* control) { return control->mapTo(view.get(), QPoint(0, 0)); };
    const QPoint signInButton = where(signIn->submitBar()->primaryButton());
    erase(signIn->passwordField());
    settle();
    ASSERT_TRUE(signIn->errorLine()->text().isEmpty());
    // Covers what the window's size alone cannot show: the buttons could move up inside a window
    // that keeps its height.
    EXPECT_EQ(where(signIn->submitBar()->primaryButton()), signInButton);
    EXPECT_EQ(view->size(), signInShown);
}

TEST_F(AccountWindowForms, EachStepOpensWithTheFocusInItsField) {
    serviceAccount("grace@velmora.test");
    // Set before opening, so the address step is built with an address already in it.
    model->email.set("old@velmora.test");
    open();
    auto* address = form<AccountAddressStepView>();
    ASSERT_NE(address, nullptr);
    settle();
    // The address kept from before is there, selected: typing replaces it.
    EXPECT_EQ(view->focusWidget(), address->emailField());
    EXPECT_EQ(address->emailField()->selectedText(), "old@velmora.test");
    // No erase here: the text replaces the old address only because the whole of it is selected.
    // Without the selection the two would run together.
    type(address->emailField(), QStringLiteral("grace@velmora.test"));
    EXPECT_EQ(address->emailField()->text(), "grace@velmora.test");
    pressReturn(address->emailField());
    auto* signIn = waitFor<AccountCredentialsStepView>();
    ASSERT_NE(signIn, nullptr);
    signIn->forgotPasswordButton()->click();
    auto* recovery = waitFor<AccountRecoveryFormView>();
    ASSERT_NE(recovery, nullptr);
    settle();
    EXPECT_EQ(view->focusWidget(), recovery->emailField());
    // The address typed on the sign-in step has been carried over, so the request can be sent
    // without typing it again.
    recovery->submitBar()->primaryButton()->click();
    ASSERT_TRUE(settle([this] { return model->phase.get() == Phase::recoveryRedeem(); }));
    // Asking for the code and redeeming it are separate phases, so the form is fetched again after
    // the change.
    recovery = waitFor<AccountRecoveryFormView>();
    settle();
    EXPECT_EQ(view->focusWidget(), recovery->codeField()) << "not the back link";
}

// An account made on the website: from the sign-in step, a code mailed to the address takes the
// place of the master password it does not have yet. The code field has the focus, a refused code
// adds only the error line (the window keeps its size), and the right code leads to the master
// password's creation.
TEST_F(AccountWindowForms, AnAccountMadeOnTheWebsiteSignsInWithAMailedCode) {
    const std::string address = "web-made@velmora.test";
    // Made without a password and already confirmed, unlike `newAccount`, which goes through the
    // confirmation code.
    service->createUser(address, std::nullopt, true);
    open();
    auto* addressStep = waitFor<AccountAddressStepView>();
    ASSERT_NE(addressStep, nullptr);
    type(addressStep->emailField(), QString::fromStdString(address));
    pressReturn(addressStep->emailField());
    auto* signIn = waitFor<AccountCredentialsStepView>();
    ASSERT_NE(signIn, nullptr);
    // No password has been typed, so the mailed code must be on offer without one.
    ASSERT_TRUE(signIn->emailCodeButton()->isEnabled());
    signIn->emailCodeButton()->click();
    auto* codeStep = waitFor<AccountSignInCodeStepView>();
    ASSERT_NE(codeStep, nullptr);
    settle();
    EXPECT_EQ(view->focusWidget(), codeStep->codeField());
    EXPECT_EQ(codeStep->sentLabel()->text().toStdString(),
              "A sign-in code is on its way to " + address + ". Enter it here to sign in.");
    EXPECT_FALSE(codeStep->submitBar()->primaryButton()->isEnabled()) << "no code typed yet";
    const QSize shown = view->size();

    const std::string code = service->lastCode(address, "signin").value_or("");
    // A code that was not sent reads as an empty string. Stopping here tells that apart from a
    // code that was refused.
    ASSERT_FALSE(code.empty());
    // Must be wrong whatever the service sent: "000000" is used unless that is the real code, and
    // then "111111".
    type(codeStep->codeField(), QString::fromStdString(code == "000000" ? "111111" : "000000"));
    pressReturn(codeStep->codeField());
    ASSERT_TRUE(settle([&] { return !codeStep->errorLine()->text().isEmpty(); }));
    EXPECT_EQ(view->size(), shown) << codeStep->errorLine()->text().toStdString();
    EXPECT_EQ(view->focusWidget(), codeStep->codeField()) << "ready for the code typed again";

    codeStep->sendAgainButton()->click();
    // Waits for both: the flag says that a new code went out, and the end of the busy state that
    // the step takes input again.
    ASSERT_TRUE(
        settle([&] { return model->signIn().signInCodeResent.get() && !model->signIn().signInCodeBusy.get(); }));
    const std::string newest = service->lastCode(address, "signin").value_or("");
    // Typed without an erase, so the refused digits must be gone or selected by now; left in
    // place, they would be submitted along with the new code.
    type(codeStep->codeField(), QString::fromStdString(newest));
    codeStep->submitBar()->primaryButton()->click();
    auto* setup = waitFor<AccountMasterPasswordFormView>();
    ASSERT_NE(setup, nullptr) << "the master password of the new account comes next";
    EXPECT_EQ(model->phase.get(), Phase::needsMasterPassword(address));
    settle();
    EXPECT_EQ(view->focusWidget(), setup->passwordField()) << "the password is typed at once, not into Cancel";
}

TEST_F(AccountWindowForms, TheResetAsksForTheNewPasswordTwice) {
    recoverableAccount("grace@velmora.test");
    model->email.set("grace@velmora.test");
    // Started on the model before the window exists, so the window opens straight at the recovery
    // form.
    model->recovery().beginRecovery();
    open();
    auto* recovery = waitFor<AccountRecoveryFormView>();
    ASSERT_NE(recovery, nullptr);
    recovery->submitBar()->primaryButton()->click();
    ASSERT_TRUE(settle([this] { return model->phase.get() == Phase::recoveryRedeem(); }));
    recovery = waitFor<AccountRecoveryFormView>();
    type(recovery->codeField(),
         QString::fromStdString(service->lastCode("grace@velmora.test", "password-reset").value_or("")));
    pressReturn(recovery->codeField());
    // The code, the Recovery Key and the new password are steps inside one form, so `recovery`
    // stays valid from here to the end of the test.
    settle();
    type(recovery->recoveryKeyField(), QString::fromStdString(AccountCrypto::recoveryKeyHex(recoveryKey)));
    pressReturn(recovery->recoveryKeyField());
    // The key has to be checked before the password fields appear. The message prints the model's
    // error, which would explain a refusal.
    ASSERT_TRUE(settle([&] { return recovery->newPasswordField()->isVisible(); }))
        << model->errorMessage.get().value_or("no error line");
    EXPECT_TRUE(recovery->confirmPasswordField()->isVisible());
    // The step gives its field the focus once its widgets are shown, in an event of its own.
    settle([&] { return view->focusWidget() == recovery->newPasswordField(); });
    EXPECT_EQ(view->focusWidget(), recovery->newPasswordField());
    QPushButton* reset = recovery->submitBar()->primaryButton();
    type(recovery->newPasswordField(), QStringLiteral("correct horse battery staple"));
    settle();
    EXPECT_FALSE(reset->isEnabled()) << "not confirmed yet";
    // A beginning of the password is still a mismatch: "correct horse" against the full phrase
    // keeps the button off.
    type(recovery->confirmPasswordField(), QStringLiteral("correct horse"));
    settle();
    EXPECT_TRUE(recovery->mismatchHint()->isVisible());
    EXPECT_FALSE(reset->isEnabled());
    // Completes the confirmation by adding to it, so the hint must follow each change and not just
    // the first.
    type(recovery->confirmPasswordField(), QStringLiteral(" battery staple"));
    settle();
    EXPECT_FALSE(recovery->mismatchHint()->isVisible());
    EXPECT_TRUE(reset->isEnabled());
}

TEST_F(AccountWindowForms, ARecoveryRequestSendsTheCodeAndWalksTheSteps) {
    serviceAccount("grace@velmora.test");
    open();
    type(form<AccountAddressStepView>()->emailField(), QStringLiteral("grace@velmora.test"));
    pressReturn(form<AccountAddressStepView>()->emailField());
    auto* signIn = waitFor<AccountCredentialsStepView>();
    ASSERT_NE(signIn, nullptr);
    signIn->forgotPasswordButton()->click();
    auto* recovery = waitFor<AccountRecoveryFormView>();
    ASSERT_NE(recovery, nullptr);
    QPushButton* send = recovery->submitBar()->primaryButton();
    EXPECT_EQ(send->text(), "Send reset code");
    EXPECT_EQ(recovery->backButton()->text(), "Back to sign in");
    EXPECT_TRUE(recovery->emailField()->isVisible());

    type(recovery->emailField(), QStringLiteral(" "));
    settle();
    EXPECT_FALSE(send->isEnabled()) << "the request address is matched as typed";
    // `setText` is a change by the program, for which a line edit sends no `textEdited`. Typing
    // the last letter gives the form a user's edit with the whole address in it.
    recovery->emailField()->setText(QStringLiteral("grace@velmora.tes"));
    type(recovery->emailField(), QStringLiteral("t"));
    settle();
    ASSERT_TRUE(send->isEnabled());
    send->click();
    ASSERT_TRUE(settle([this] { return model->phase.get() == Phase::recoveryRedeem(); }));
    settle();
    recovery = form<AccountRecoveryFormView>();
    ASSERT_NE(recovery, nullptr);
    EXPECT_EQ(recovery->header()->title(), "Check your email");
    EXPECT_TRUE(recovery->codeField()->isVisible());
    // A code has just gone out, so sending another is held back, and the label shows the time left
    // in brackets.
    EXPECT_FALSE(recovery->resendButton()->isEnabled());
    EXPECT_TRUE(recovery->resendButton()->text().startsWith("Resend code (")) << recovery->resendButton()->text().toStdString();

    QPushButton* next = recovery->submitBar()->primaryButton();
    // Two spaces are no code, so the button must look past the field merely having text.
    type(recovery->codeField(), QStringLiteral("  "));
    settle();
    EXPECT_FALSE(next->isEnabled());
    erase(recovery->codeField());
    type(recovery->codeField(), QString::fromStdString(service->lastCode("grace@velmora.test", "password-reset").value_or("")));
    settle();
    ASSERT_TRUE(next->isEnabled());
    next->click();
    settle();
    EXPECT_EQ(recovery->header()->title(), "Enter your recovery key");
    EXPECT_TRUE(recovery->recoveryKeyField()->isVisible());
    // The same button serves the next step. It is off again because the Recovery Key field starts
    // empty.
    EXPECT_FALSE(next->isEnabled());
}

TEST_F(AccountWindowForms, TheEmergencyKitFormTakesAChosenOrDroppedKitAndRefusesOtherFiles) {
    passwordlessAccountWithKnownKey("kim@velmora.test");
    // The sign-in above went through the manager and not the model, so the phase is set by hand to
    // bring up this form.
    arrange(Phase::needsVaultKey());
    open();
    auto* vault = form<AccountVaultKeyFormView>();
    ASSERT_NE(vault, nullptr);
    QPushButton* unlock = vault->submitBar()->primaryButton();
    EXPECT_FALSE(unlock->isEnabled());

    // A file that is not a kit is refused before it is read, on the error line.
    chosenFile = writeFile("photo.bin", std::string("\x89PNG\r\n\x1a\n\0\0\0", 11));
    vault->useKitButton()->click();
    settle();
    EXPECT_EQ(vault->errorLine()->text(), EmergencyKitFileIntake::notAKitText);
    // A refused file must leave the input as it was.
    EXPECT_EQ(model->recovery().recoveryKeyInput.get(), "");
    type(vault->recoveryKeyField(), QStringLiteral("a"));
    settle();
    EXPECT_TRUE(vault->errorLine()->text().isEmpty()) << "typing clears the error line";
    erase(vault->recoveryKeyField());
    // Puts the model back to empty, because the waits below take any text in this input as the
    // sign that a kit was read.
    model->recovery().recoveryKeyInput.set("");

    // A dropped file is read away from the main thread, then fills the field.
    const std::filesystem::path kitFile = writeFile("Velmora Emergency Kit.txt", kitText("kim@velmora.test"));
    // One byte over the limit. Its name gets past the check that refused the first file, so the
    // size is what the message is about.
    drop(*vault->card(), writeFile("too large.pdf", std::string(EmergencyKitFileIntake::maximumSize + 1, 'a')));
    ASSERT_TRUE(settle([&] { return !vault->errorLine()->text().isEmpty(); }));
    EXPECT_EQ(vault->errorLine()->text(), EmergencyKitFileIntake::tooLargeText);
    // Dropped while the size message is still showing, so the empty error line below also proves
    // that a good kit takes an old refusal away.
    drop(*vault->card(), kitFile);
    ASSERT_TRUE(settle([this] { return !model->recovery().recoveryKeyInput.get().empty(); }));
    // The field shows the key in groups, as the kit prints it, and not as the bare hex.
    EXPECT_EQ(vault->recoveryKeyField()->text().toStdString(),
              EmergencyKitDocument::grouped(AccountCrypto::recoveryKeyHex(recoveryKey)));
    EXPECT_TRUE(vault->errorLine()->text().isEmpty());

    // The chosen kit does the same, and gives the field the focus the link took when it was
    // pressed: Return unlocks the vault with it.
    model->recovery().recoveryKeyInput.set("");
    settle();
    chosenFile = kitFile;
    // `click()` does not move the focus as a real mouse press does, so the link is given it by
    // hand. Without this the focus check below would prove nothing.
    vault->useKitButton()->setFocus(Qt::MouseFocusReason);
    vault->useKitButton()->click();
    ASSERT_TRUE(settle([this] { return !model->recovery().recoveryKeyInput.get().empty(); }));
    settle();
    ASSERT_TRUE(unlock->isEnabled());
    ASSERT_EQ(view->focusWidget(), vault->recoveryKeyField());
    // Unlocks with what the kit filled in: the key read from the file opens the vault that was
    // wrapped for it at the start.
    pressReturn(vault->recoveryKeyField());
    ASSERT_TRUE(settle([this] { return model->phase.get() == Phase::unlocked(); }));
}

TEST_F(AccountWindowForms, CancelShowsOnlyWhenTheWindowHasOne) {
    for (const bool withCancel : {true, false}) {
        SCOPED_TRACE(withCancel ? "with onCancel" : "without");
        // The counter belongs to the fixture and would carry the first pass's click into the
        // second.
        cancels = 0;
        open(withCancel);
        auto* address = form<AccountAddressStepView>();
        ASSERT_NE(address, nullptr);
        QPushButton* cancel = address->submitBar()->cancelButton();
        EXPECT_EQ(cancel->isVisible(), withCancel);
        if (withCancel) {
            cancel->click();
            EXPECT_EQ(cancels, 1);
        }
        // A second form is checked because each form has a submit bar of its own, and each has to
        // follow the window's setting.
        arrange(Phase::needsVaultKey());
        auto* vault = waitFor<AccountVaultKeyFormView>();
        ASSERT_NE(vault, nullptr);
        EXPECT_EQ(vault->submitBar()->cancelButton()->isVisible(), withCancel);
        // The model outlives the window, so the phase goes back for the next pass to open at the
        // address step.
        arrange(Phase::signedOut());
        settle();
    }
}

TEST_F(AccountWindowForms, MissingViewsAreSaidToBeMissing) {
    serviceAccount("grace@velmora.test");
    // The second argument leaves out the views for the Secret Key help and the kit, which the
    // window otherwise gets from outside.
    open(true, false);
    type(form<AccountAddressStepView>()->emailField(), QStringLiteral("grace@velmora.test"));
    pressReturn(form<AccountAddressStepView>()->emailField());
    auto* signIn = waitFor<AccountCredentialsStepView>();
    ASSERT_NE(signIn, nullptr);
    AccountSecretKeyField* block = signIn->secretKeyField();
    EXPECT_FALSE(block->helpUnavailableLabel()->isVisible());
    block->helpButton()->click();
    EXPECT_TRUE(block->helpUnavailableLabel()->isVisible());
    // The help must not count as showing when there is nothing to show; otherwise the state would
    // wait for a dismissal that cannot come.
    EXPECT_FALSE(view->model().showingSecretKeyHelp());

    // Any 64 hex digits will do: the kit is put on the model directly, and no account has to match
    // it.
    model->recoveryKit().showRecoveryKit(std::string(64, 'a'),
                                         AccountRecoveryKitModel::RecoveryKitAddress::of(std::nullopt), std::nullopt);
    // The model names the new form first; the second settle lets the window put it up before its
    // content is searched.
    settle([this] { return view->model().form() == AccountOnboardingModel::Form::recoveryKit; });
    settle();
    // Found by type inside the current form, since what stands in for the kit view has no accessor
    // of its own here.
    auto* line = view->currentForm()->findChild<AccountErrorLine*>();
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->text(), AccountOnboardingView::kitViewUnavailable);
}

TEST_F(AccountWindowForms, TheSecretKeyHelpIsShownAndDismissed) {
    serviceAccount("grace@velmora.test");
    open();
    type(form<AccountAddressStepView>()->emailField(), QStringLiteral("grace@velmora.test"));
    pressReturn(form<AccountAddressStepView>()->emailField());
    auto* signIn = waitFor<AccountCredentialsStepView>();
    ASSERT_NE(signIn, nullptr);
    signIn->secretKeyField()->helpButton()->click();
    EXPECT_TRUE(view->model().showingSecretKeyHelp());
    // The help view hands over its dismiss callback when it is built, so a missing one means that
    // the view was not made.
    ASSERT_TRUE(helpDismiss);
    helpDismiss();
    EXPECT_FALSE(view->model().showingSecretKeyHelp());
}

// While a sign-in runs the bar's Cancel stops it (the window stays open); once the attempt has
// ended it is the window's own Cancel again.
TEST_F(AccountWindowForms, DuringASignInTheBarsCancelStopsTheAttempt) {
    serviceAccount("grace@velmora.test");
    open();
    type(form<AccountAddressStepView>()->emailField(), QStringLiteral("grace@velmora.test"));
    pressReturn(form<AccountAddressStepView>()->emailField());
    auto* signIn = waitFor<AccountCredentialsStepView>();
    ASSERT_NE(signIn, nullptr);
    type(signIn->passwordField(), QString::fromUtf8(signInPassword));
    type(signIn->secretKeyField()->field(), QString::fromStdString(secretKey));

    // The facade's queue is held, so the attempt stays in flight while the test looks.
    std::promise<void> gate;
    // A shared future can be copied into the posted task, which a plain one cannot.
    std::shared_future<void> released = gate.get_future().share();
    // Blocks the queue until the gate opens. If an assert ends the test early, destroying the
    // promise also releases the wait, so the queue is not left hanging.
    facade->executor().post([released] { released.wait(); });
    signIn->submitBar()->primaryButton()->click();
    settle([this] { return model->signIn().signInInFlight.get(); });
    ASSERT_TRUE(model->signIn().signInInFlight.get());
    // Input is locked while the attempt runs, so the password and address on screen stay those
    // being tried.
    EXPECT_FALSE(signIn->passwordField()->isEnabled());
    EXPECT_FALSE(signIn->changeButton()->isEnabled());
    EXPECT_TRUE(signIn->submitBar()->isSpinning());
    QPushButton* cancel = signIn->submitBar()->cancelButton();
    ASSERT_TRUE(cancel->isVisible());
    ASSERT_TRUE(cancel->isEnabled());
    // Pressed before the gate opens, so the cancel surely arrives while the attempt is in flight
    // and not after it has succeeded.
    cancel->click();
    // Has to come before the wait below: the held queue could not finish the attempt otherwise.
    gate.set_value();
    ASSERT_TRUE(settle([this] { return !model->signIn().signInInFlight.get(); }));
    settle([this] { return model->phase.get() == Phase::signedOut(); });
    EXPECT_EQ(model->phase.get(), Phase::signedOut());
    EXPECT_EQ(cancels, 0) << "the window's own Cancel was not called";
    ASSERT_NE(form<AccountCredentialsStepView>(), nullptr) << "the sign-in step stays";
    // The same button, pressed once more with no attempt running, now reaches the window's
    // callback.
    form<AccountCredentialsStepView>()->submitBar()->cancelButton()->click();
    EXPECT_EQ(cancels, 1);
}

// A Secret Key a Setup Code link filled in carries a note until the field is edited away from it.
TEST_F(AccountWindowForms, ASecretKeyFromASetupCodeSaysSoUntilItIsEdited) {
    serviceAccount("grace@velmora.test");
    open();
    // The link is left waiting first and then adopted, which fills in the address and the Secret
    // Key together.
    waitingLink = AddAccountLinkModel::AddAccountLink{"grace@velmora.test", secretKey};
    run(model->addAccountLink().adoptAddAccountLink());
    auto* signIn = waitFor<AccountCredentialsStepView>();
    ASSERT_NE(signIn, nullptr) << "the link continues past the address step";
    settle();
    EXPECT_EQ(signIn->secretKeyField()->field()->text().toStdString(), secretKey);
    EXPECT_TRUE(signIn->secretKeyField()->setupCodeNoteLabel()->isVisible());
    // One more letter makes the text differ from the link's key. The note must go with that
    // keystroke, as nothing is settled before the check.
    type(signIn->secretKeyField()->field(), QStringLiteral("X"));
    EXPECT_FALSE(signIn->secretKeyField()->setupCodeNoteLabel()->isVisible());
}

// The identity providers the view model offers, as full-width buttons in its order, and the
// hint on the sign-in step; with no sign-in service a press says so on the error line.
TEST_F(AccountWindowForms, ProviderButtonsFollowTheModelsListAndNeverDoNothing) {
    // A second model replaces the fixture's before the window opens, so the window is built over
    // this one. It is given providers but no service that could sign in with them.
    AccountViewModel::Dependencies d;
    d.enrollment = facade;
    d.main = &main;
    d.notificationCenter = center.get();
    d.lockBoundaries = &lockBoundaries;
    d.availableProviders = {AccountOAuthProvider::github, AccountOAuthProvider::google};
    model = AccountViewModel::make(std::move(d));
    open();
    auto* address = form<AccountAddressStepView>();
    ASSERT_NE(address, nullptr);
    // A reference into the row of the current form, to be used only while the address step is up.
    const std::vector<QPushButton*>& buttons = address->providerRow()->buttons();
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_EQ(buttons[0]->text(), "Continue with GitHub");
    EXPECT_EQ(buttons[1]->text(), "Continue with Google");
    // Equal widths although the labels differ in length: the buttons fill the row and do not fit
    // their text.
    EXPECT_EQ(buttons[0]->width(), buttons[1]->width());
    buttons[0]->click();
    settle();
    EXPECT_EQ(address->errorLine()->text(), "Sign in with GitHub isn't available in this build.");

    serviceAccount("grace@velmora.test");
    type(address->emailField(), QStringLiteral("grace@velmora.test"));
    pressReturn(address->emailField());
    auto* signIn = waitFor<AccountCredentialsStepView>();
    ASSERT_NE(signIn, nullptr);
    EXPECT_TRUE(signIn->providerHintLabel()->isVisible());
    // The hint names the providers in the order of the model's list, GitHub before Google.
    EXPECT_EQ(signIn->providerHintLabel()->text(),
              "Signed up with GitHub or Google? Choose Change to go back and continue with it.");
}

// The consent sentence stays on one line where it fits and puts the lead-in over the links where
// it does not; both arrangements open the same pages.
TEST_F(AccountWindowForms, TheConsentSentenceFitsItsWidth) {
    std::vector<std::string> pages;
    // Without a parent the notice is a window of its own, so `resize` sets its width directly and
    // no layout interferes.
    AccountTermsNotice notice("Create Account", [&pages](const std::string& url) { pages.push_back(url); }, nullptr);
    notice.resize(1200, 60);
    notice.show();
    // The arrangement follows the new size through events, so they have to run before it is asked
    // for.
    QApplication::processEvents();
    EXPECT_TRUE(notice.isOneLine());
    notice.termsLink()->click();
    notice.resize(240, 60);
    QApplication::processEvents();
    EXPECT_FALSE(notice.isOneLine());
    notice.privacyLink()->click();
    // The terms page was opened from the one-line arrangement and the privacy page from the
    // two-line one, so both sets of links are covered.
    EXPECT_EQ(pages, (std::vector<std::string>{"https://velmora.app/terms/", "https://velmora.app/privacy/"}));
    // Read while the sentence is split over two lines: a screen reader still gets it whole.
    EXPECT_EQ(notice.accessibleName(), "By clicking \u201cCreate Account\u201d, you agree to the Terms of Service and Privacy Policy.");
}

// The lowest row of `area` in `picture` that holds ink: for words without descenders, where they
// sit on their line.
int inkBottom(const QImage& picture, const QRect& area) {
    // The corner pixel is taken as the background, so `area` must not begin on a letter.
    const QColor paper = picture.pixelColor(area.topLeft());
    // Goes upwards from the bottom, so the first row with ink is the lowest one.
    for (int y = area.bottom(); y >= area.top(); --y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor ink = picture.pixelColor(x, y);
            // The three channel differences are added up, so faint edges of smoothed letters do
            // not count. On white, a grey of 240 gives 3 x 15 = 45 and is paper; a grey of 200
            // gives 3 x 55 = 165 and is ink.
            if (std::abs(ink.red() - paper.red()) + std::abs(ink.green() - paper.green()) +
                    std::abs(ink.blue() - paper.blue()) > 96) {
                return y;
            }
        }
    }
    // Nothing drawn. The caller has to check for this, because two empty pieces would otherwise
    // agree on -1.
    return -1;
}

// The links of the consent sentence are words of it: on one line or two, light or dark, at its own
// height or given more, the terms link, the conjunction after it and the closing full stop stand
// on one baseline.
TEST_F(AccountWindowForms, TheConsentSentenceLinksSitOnTheLineOfItsWords) {
    struct Case {
        int width;
        bool oneLine;
        ColorScheme scheme;
        bool givenMoreHeight;
    };
    // Each width comes once in light at the sentence's own height and once in dark with height to
    // spare, where pieces centred differently would drift apart.
    for (const Case& c : {Case{1200, true, ColorScheme::light, false}, Case{240, false, ColorScheme::light, false},
                          Case{1200, true, ColorScheme::dark, true}, Case{240, false, ColorScheme::dark, true}}) {
        SCOPED_TRACE(::testing::Message() << c.width << (c.scheme == ColorScheme::dark ? " dark" : " light")
                                          << (c.givenMoreHeight ? " tall" : ""));
        // Set before the notice is built, so its words and links are drawn in this scheme's
        // colours.
        QApplication::setPalette(DesignPalette::make(c.scheme));
        AccountTermsNotice notice("Create Account", {}, nullptr);
        notice.resize(c.width, 60);
        notice.show();
        QApplication::processEvents();
        if (!c.givenMoreHeight) {
            // The height hint is asked for after the first layout, since one line and two need
            // different heights. The tall cases keep the 60 pixels.
            notice.resize(c.width, notice.sizeHint().height());
            QApplication::processEvents();
        }
        // Makes sure that the width gave the arrangement this case is about, before anything is
        // measured in it.
        ASSERT_EQ(notice.isOneLine(), c.oneLine);
        // The keyboard's ring around a focused link is no ink of its words.
        if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
        const QImage picture = notice.grab().toImage();
        const auto bottomOf = [&](const QWidget* piece) {
            // The picture is of the whole notice, so each piece's rectangle is moved from its own
            // coordinates into the notice's.
            return inkBottom(picture, QRect(piece->mapTo(&notice, QPoint(0, 0)), piece->size()));
        };
        QWidget* terms = notice.termsLink();
        // Only the link's own siblings are searched, which are the pieces laid out beside it.
        const QList<QWidget*> row = terms->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        DesignLabel* conjunction = nullptr;
        DesignLabel* period = nullptr;
        for (QWidget* piece : row) {
            auto* words = qobject_cast<DesignLabel*>(piece);
            // Pieces hidden in the current arrangement draw nothing in the picture and would have
            // no baseline to compare.
            if (words == nullptr || !words->isVisibleTo(&notice)) continue;
            // The spaces are part of the label's text, so it is matched together with them.
            if (words->text() == " and ") conjunction = words;
            if (words->text() == ".") period = words;
        }
        ASSERT_NE(conjunction, nullptr);
        ASSERT_NE(period, nullptr);
        // "Terms of Service", "and" and the full stop have no descenders, so their lowest ink is
        // the baseline. The privacy link is left out because the y in its words reaches below the
        // line.
        const int baseline = bottomOf(terms);
        ASSERT_GE(baseline, 0) << "the terms link draws nothing";
        EXPECT_EQ(bottomOf(conjunction), baseline);
        EXPECT_EQ(bottomOf(period), baseline);
    }
    // The application's palette outlives this test, and the last case leaves it dark.
    QApplication::setPalette(DesignPalette::make(ColorScheme::light));
}

} // namespace account_window_view_tests
} // namespace velmora
