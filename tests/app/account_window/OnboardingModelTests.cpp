// The account window's own state over the real view model: the step shown for an address, the
// form a phase picks, the address step's check, what a change of step, address or phase resets,
// the Setup Code continuation, Emergency Kit files, the recovery steps and the provider hint.
#include "tests/app/account_window/WindowFixture.hpp"

#include "app/account/EmergencyKitFileIntake.hpp"
#include "core/account/keys/AccountCrypto.hpp"
#include "core/account/keys/EmergencyKitDocument.hpp"
#include "core/account/profile/AccountProfile.hpp"
#include "platform/runtime/JoinHandle.hpp"

#include <gtest/gtest.h>

namespace velmora {
namespace onboarding_model_tests {

using Model = AccountOnboardingModel;
using Step = Model::Step;
using Form = Model::Form;
using RedeemStep = Model::RedeemStep;
using Phase = AccountViewModel::Phase;

// Runs the window's model over the real view model. The window keeps the step, the checked
// address, the redeem step and the repeated password; the rest is read from the view model. form()
// follows a phase change at once, but the resets that a change of address or phase causes are
// looked at only after `main` has been drained, which is why runUntilIdle() stands between a
// change and its checks.
class OnboardingModel : public testing::AccountWindowOverService {
protected:
    // The base goes first, since the window is made from the `model` and `main` it prepares.
    void SetUp() override {
        AccountWindowOverService::SetUp();
        window = Model::make(model, main);
    }
    // Closing the window still touches the view model, for example to forget a sign-in code, so it
    // has to go before the base takes the fixture down.
    void TearDown() override {
        window.reset();
        AccountWindowOverService::TearDown();
    }
    // The address step as the window runs it, to its end.
    void continueWith(const std::string& address) {
        model->email.set(address);
        JoinHandle<void> handle = spawn(main, window->continueFromAddress());
        // A fatal assertion leaves only this helper, not the test that called it, so the checks
        // after each call still run.
        ASSERT_TRUE(runUntil([&] { return handle.isDone(); }));
        // Runs whatever the finished task left queued, so the caller reads the settled step.
        main.runUntilIdle();
    }

    // An account whose Recovery Key `recoveryKey` opens its vault, recovery begun from the sign-in
    // and its reset code sent: the redeem form on its code step, the code typed.
    void recoveryUnderWay(const std::string& address) {
        const std::string accountID = service->createUser(address, hash, true);
        // The vault key is wrapped twice. The first wrapping uses a random key that nobody keeps,
        // so it cannot be opened; the second uses the key derived from `recoveryKey`. Only the
        // Recovery Key can therefore open this vault, and a recovery that succeeds must have used
        // it.
        const AccountProfile profile(
            AccountKDFParams::forLogin(address),
            AccountCrypto::wrapVaultKey(key, AccountCrypto::generateVaultKey(), accountID, 1),
            AccountCrypto::wrapVaultKey(key, AccountCrypto::deriveRecoveryKEK(recoveryKey), accountID, 1),
            std::nullopt, 1, AccountCrypto::vaultKeyCommitment(key, accountID));
        // The access token comes straight from the service, so storing the profile does not go
        // through the view model's own sign-in.
        syncWait(stack->profiles->insert(profile, accountID, service->signInDirectly(address).accessToken));
        model->email.set(address);
        model->recovery().beginRecovery();
        run(model->recovery().sendRecoveryCode());
        // Stops here if the code was not sent, before a missing code is typed as an empty one.
        ASSERT_EQ(model->phase.get(), Phase::recoveryRedeem());
        // Codes are kept by purpose: "password-reset" here, "signin" for the e-mailed code step
        // further down.
        model->recovery().recoveryOTP.set(service->lastCode(address, "password-reset").value_or(""));
    }
    std::string recoveryKeyText() const { return AccountCrypto::recoveryKeyHex(recoveryKey); }

    std::shared_ptr<Model> window;
    // Made once for each fixture object, so the key that wrapped the profile and the key typed
    // into the form are the same within a test, and differ from one test to the next.
    const SymmetricKey recoveryKey = AccountCrypto::generateRecoveryKey();
};

TEST(OnboardingVisibleStep, FollowsTheCheckedAddressAsTheLoginSaltDoes) {
    struct Case {
        const char* name;
        Step step;
        const char* email;
        // Empty when nothing was checked. An address of nothing but white space counts the same: "
        // " and " \n " both trim to nothing and would otherwise match each other.
        std::optional<std::string> checked;
        Step shown;
    } cases[] = {
        {"the address step always", Step::address, "ada@velmora.test", "ada@velmora.test", Step::address},
        {"no checked address", Step::credentials, "ada@velmora.test", std::nullopt, Step::address},
        {"a checked address of spaces", Step::credentials, "   ", std::string(" \n "), Step::address},
        {"the same address", Step::credentials, "ada@velmora.test", "ada@velmora.test", Step::credentials},
        {"only case and spaces differ", Step::credentials, " ADA@Velmora.test ", "ada@velmora.test", Step::credentials},
        {"another address", Step::credentials, "ada@velmora.tes", "ada@velmora.test", Step::address},
        {"the code step for the same account", Step::emailCode, "Ada@velmora.test", "ada@velmora.test",
         Step::emailCode},
        {"the code step for another address", Step::emailCode, "bob@velmora.test", "ada@velmora.test", Step::address},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Model::visibleStep(c.step, c.email, c.checked), c.shown);
    }
}

// Two levels decide the form. A kit waiting to be saved comes before every phase in the table;
// without one the phase decides, and the phases with no form of their own here, working and
// unlocked, fall back to the sign-in form.
TEST_F(OnboardingModel, APendingKitHidesEveryFormAndEachPhasePicksItsOwn) {
    struct Case {
        Phase phase;
        Form form;
    } cases[] = {
        {Phase::locked("ada@velmora.test"), Form::unlock},
        {Phase::recoveryRequest(), Form::recovery},
        {Phase::recoveryRedeem(), Form::recovery},
        {Phase::needsVaultKey(), Form::vaultKey},
        {Phase::needsMasterPassword("ada@velmora.test"), Form::masterPassword},
        {Phase::signedOut(), Form::signIn},
        {Phase::working(), Form::signIn},
        {Phase::unlocked(), Form::signIn},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.phase.kind));
        arrange(c.phase);
        EXPECT_EQ(window->form(), c.form);
        model->recoveryKit().showRecoveryKit(
            std::string(64, 'a'), AccountRecoveryKitModel::RecoveryKitAddress::of(std::nullopt), std::nullopt);
        EXPECT_EQ(window->form(), Form::recoveryKit);
        // Also needed for the next case, which would otherwise start with this kit still pending
        // and show its form.
        model->recoveryKit().acknowledgeRecoveryKey();
        EXPECT_EQ(window->form(), c.form) << "the phase's form comes back once the kit is saved";
    }
}

TEST_F(OnboardingModel, ContinuingTrimsTheAddressAndMovesToTheSignInStep) {
    serviceAccount("grace@velmora.test");
    // Planted so that the empty error line at the end shows that continuing cleared it.
    showError("stale");
    continueWith("  Grace@velmora.test\n");
    EXPECT_EQ(model->email.get(), "Grace@velmora.test") << "trimmed, letter case kept";
    EXPECT_EQ(window->step(), Step::credentials);
    // The checked address keeps its letter case as well; case is ignored only when addresses are
    // compared.
    EXPECT_EQ(window->checkedAddress(), std::optional<std::string>("Grace@velmora.test"));
    EXPECT_EQ(window->visibleStep(), Step::credentials);
    EXPECT_FALSE(window->continueBusy());
    // Continuing has also settled whether the sign-in step has to ask for a Secret Key.
    EXPECT_TRUE(model->signIn().needsSecretKey.get());
    EXPECT_EQ(model->errorMessage.get(), std::nullopt);
}

TEST_F(OnboardingModel, ASessionAlreadyHereIsAdoptedAndTheStepStays) {
    keepStoredCopy(passwordAccount("ada@velmora.test"));
    continueWith("ada@velmora.test");
    EXPECT_EQ(model->phase.get(), Phase::unlocked());
    EXPECT_EQ(window->step(), Step::address);
    // Nothing is recorded as checked when a session is adopted, so visibleStep() would give the
    // address step too.
    EXPECT_EQ(window->checkedAddress(), std::nullopt);
    EXPECT_FALSE(window->continueBusy());
}

TEST_F(OnboardingModel, ASecondContinueWhileTheCheckRunsIsIgnored) {
    serviceAccount("grace@velmora.test");
    model->email.set("grace@velmora.test");
    JoinHandle<void> first = spawn(main, window->continueFromAddress());
    // Runs the first check only as far as it gets without the service's answer, which leaves it
    // under way with the busy flag set.
    main.runUntilIdle();
    ASSERT_TRUE(window->continueBusy());
    EXPECT_TRUE(window->isContinueDisabled());
    JoinHandle<void> second = spawn(main, window->continueFromAddress());
    main.runUntilIdle();
    // Finished within a single drain, while the first call still needs runUntil(), so the second
    // cannot have waited for a check of its own.
    EXPECT_TRUE(second.isDone()) << "returned at once";
    // The ignored call must not clear the flag on its way out, or Continue would be enabled again
    // in the middle of the first check.
    EXPECT_TRUE(window->continueBusy()) << "the first check still runs";
    ASSERT_TRUE(runUntil([&] { return first.isDone(); }));
    EXPECT_FALSE(window->continueBusy());
    EXPECT_EQ(window->step(), Step::credentials);
}

TEST_F(OnboardingModel, LeavingTheSignInStepForgetsThePasswordAndTheErrorLine) {
    serviceAccount("grace@velmora.test");
    continueWith("grace@velmora.test");
    ASSERT_EQ(window->step(), Step::credentials);

    // A change of letter case names the same account: the step stays.
    model->email.set("GRACE@velmora.test");
    // Typed after the change of case but before the drain, so a reset wrongly caused by that
    // change would wipe it.
    model->signIn().password.set("typed");
    main.runUntilIdle();
    EXPECT_EQ(window->step(), Step::credentials);
    EXPECT_EQ(model->signIn().password.get(), "typed");

    // Another address brings the address step back.
    showError("Incorrect email or password.");
    model->email.set("grace@velmora.tes");
    // The window reacts to the new address on `main`; before this drain the password and the error
    // line could still be there.
    main.runUntilIdle();
    EXPECT_EQ(window->step(), Step::address);
    EXPECT_EQ(model->signIn().password.get(), "");
    EXPECT_EQ(model->errorMessage.get(), std::nullopt);

    // "Change" forgets the Secret Key typed too, and keeps the address.
    continueWith("grace@velmora.test");
    model->signIn().password.set("typed");
    // A fragment is enough, because the key is never submitted here, only forgotten.
    model->signIn().secretKeyInput.set("V1-ABC");
    showError("Incorrect email or password.");
    // Unlike an edit of the address, this takes effect within the call, so no drain is needed
    // before the checks.
    window->changeAddress();
    EXPECT_EQ(window->step(), Step::address);
    EXPECT_EQ(model->signIn().password.get(), "");
    EXPECT_EQ(model->signIn().secretKeyInput.get(), "");
    EXPECT_EQ(model->errorMessage.get(), std::nullopt);
    EXPECT_EQ(model->email.get(), "grace@velmora.test");
}

TEST_F(OnboardingModel, EveryPhaseChangeResetsTheRedeemStepAndTheConfirmation) {
    arrange(Phase::recoveryRedeem());
    model->recovery().recoveryOTP.set("123456");
    // Leaving the code step needs no answer from the service: no code was ever sent here, yet
    // "123456" moves the form on. The code is judged later, together with the key.
    run(window->submitRecovery(RedeemStep::code));
    ASSERT_EQ(window->redeemStep(), RedeemStep::recoveryKey);
    window->setConfirmPassword("typed twice");

    // A different recovery phase is enough; the form need not leave recovery for the reset to
    // happen.
    arrange(Phase::recoveryRequest());
    main.runUntilIdle();
    EXPECT_EQ(window->redeemStep(), RedeemStep::code);
    EXPECT_EQ(window->confirmPassword(), "");
}

TEST_F(OnboardingModel, APressFromAnEarlierStepIsIgnoredAndStepsBackKeepWhatWasTyped) {
    // The helper's fatal assertions end only the helper, so this wrapper is what stops the test
    // when the recovery could not be prepared.
    ASSERT_NO_FATAL_FAILURE(recoveryUnderWay("ada@velmora.test"));
    // The right key is filled in before the code step is left, so that a late press taken for the
    // key step's own would get through and show up as a wrong step.
    model->recovery().recoveryKeyInput.set(recoveryKeyText());
    run(window->submitRecovery(RedeemStep::code));
    run(window->submitRecovery(RedeemStep::code)); // a late second press of the code step
    // Each press names the step it was made on, and it counts only while that step is the one
    // shown.
    EXPECT_EQ(window->redeemStep(), RedeemStep::recoveryKey);

    run(window->submitRecovery(RedeemStep::recoveryKey));
    EXPECT_EQ(window->redeemStep(), RedeemStep::newPassword);
    model->recovery().newPassword.set("short");
    window->backFromRecovery(RedeemStep::newPassword);
    window->backFromRecovery(RedeemStep::newPassword); // stale: ignored
    // Taken without its step, the second Back would have gone one further, to the code step.
    EXPECT_EQ(window->redeemStep(), RedeemStep::recoveryKey);
    EXPECT_EQ(model->recovery().newPassword.get(), "short");
    EXPECT_EQ(model->recovery().recoveryKeyInput.get(), recoveryKeyText());

    window->backFromRecovery(RedeemStep::recoveryKey);
    // Both of these count, as each names the step then shown: the first goes from the key to the
    // code, the second leaves recovery.
    window->backFromRecovery(RedeemStep::code);
    EXPECT_EQ(model->phase.get(), Phase::signedOut()) << "back from the code step leaves recovery";
    // Going back between steps keeps what was typed, but leaving recovery forgets the code.
    EXPECT_EQ(model->recovery().recoveryOTP.get(), "");
}

// The Recovery Key is checked when its step is left, not after the new password was typed twice:
// a mistyped key stays on its step and says so, a code the service no longer takes goes back to
// the code step, where another is asked for; the right key moves on. None of it spends the code.
TEST_F(OnboardingModel, TheRecoveryKeyStepChecksTheKeyBeforeTheNewPasswordIsAskedFor) {
    const std::string keyMismatch =
        "That recovery key doesn't match this account. Check your Emergency Kit and try again.";
    const std::string codeRefused = "That code is incorrect or has expired. Request a new one.";
    ASSERT_NO_FATAL_FAILURE(recoveryUnderWay("ada@velmora.test"));
    // Kept aside because the cases overwrite the field, and the last one needs the real code
    // again.
    const std::string code = model->recovery().recoveryOTP.get();
    std::string oneDigitOff = EmergencyKitDocument::grouped(recoveryKeyText());
    // Turns a '0' into '1' and anything else into '0', so the character changes whatever key was
    // generated.
    oneDigitOff[7] = oneDigitOff[7] == '0' ? '1' : '0';
    struct Case {
        const char* name;
        std::string otp;
        std::string key;
        // The step shown after the key is submitted, which is also where the next case begins, so
        // the order of the table matters: the first ends on the key step, the second back on the
        // code step, the third on the new password.
        RedeemStep shown;
        std::optional<std::string> message;
    } cases[] = {
        {"one digit off", code, oneDigitOff, RedeemStep::recoveryKey, keyMismatch},
        {"a code mistyped", "000000", EmergencyKitDocument::grouped(recoveryKeyText()), RedeemStep::code, codeRefused},
        {"the key corrected", code, EmergencyKitDocument::grouped(recoveryKeyText()), RedeemStep::newPassword,
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // From wherever the case before left the form, to the Recovery Key step.
        model->recovery().recoveryOTP.set(c.otp);
        if (window->redeemStep() == RedeemStep::newPassword) window->backFromRecovery(RedeemStep::newPassword);
        // The first and third cases start on the code step and pass through here; the second is
        // already on the key step. Its "000000" is refused only once the key is submitted.
        if (window->redeemStep() == RedeemStep::code) run(window->submitRecovery(RedeemStep::code));
        ASSERT_EQ(window->redeemStep(), RedeemStep::recoveryKey);
        model->recovery().recoveryKeyInput.set(c.key);
        run(window->submitRecovery(RedeemStep::recoveryKey));
        EXPECT_EQ(window->redeemStep(), c.shown);
        // For the corrected key this also checks that the refusal left by the case before has been
        // cleared.
        EXPECT_EQ(model->errorMessage.get(), c.message);
        EXPECT_EQ(model->phase.get(), Phase::recoveryRedeem());
        EXPECT_FALSE(model->recovery().recoveryBusy.get());
    }
    // The new password completes the recovery with the same code.
    model->recovery().newPassword.set("a brand new passphrase to remember");
    // The repeated password is the window's own and the password itself the view model's, so each
    // is filled in where it lives.
    window->setConfirmPassword("a brand new passphrase to remember");
    run(window->submitRecovery(RedeemStep::newPassword));
    EXPECT_EQ(model->errorMessage.get(), std::nullopt);
    EXPECT_EQ(model->phase.get(), Phase::unlocked());
}

TEST_F(OnboardingModel, ASetupCodeLinkContinuesToTheSignInStepWithItsKey) {
    serviceAccount("grace@velmora.test");
    waitingLink = AddAccountLinkModel::AddAccountLink{"grace@velmora.test", secretKey};
    run(model->addAccountLink().adoptAddAccountLink());
    // Adopting the link only starts the continuation, so the test waits for it. Both conditions
    // are needed: the step could already have changed while the check is still finishing.
    ASSERT_TRUE(runUntil([&] { return window->step() == Step::credentials && !window->continueBusy(); }));
    EXPECT_EQ(window->checkedAddress(), std::optional<std::string>("grace@velmora.test"));
    EXPECT_EQ(model->signIn().secretKeyInput.get(), secretKey);
    // The key that came from the link is remembered apart from the input field, which the user can
    // edit.
    EXPECT_EQ(model->signIn().setupCodeFilledKey(), std::optional<std::string>(secretKey));
    // The request to continue is used up, so it cannot set off a second continuation.
    EXPECT_FALSE(model->addAccountLink().setupCodePendingContinue.get());
}

TEST_F(OnboardingModel, TheAppearanceTaskRestoresASessionAndLeavesTheAddressStep) {
    keepStoredCopy(passwordAccount("ada@velmora.test"));
    // Adopts the session as Continue does, but with no address typed and nothing pressed.
    run(window->appear());
    EXPECT_EQ(model->phase.get(), Phase::unlocked());
    EXPECT_EQ(window->step(), Step::address);
}

TEST_F(OnboardingModel, AKitFileGoesToItsFormOrShowsWhyItWasRefused) {
    arrange(Phase::needsVaultKey());
    // A delivered file is a pair: the text that was read, then the reason for a refusal. A refusal
    // is shown as it stands, and with both empty nothing happens.
    window->deliverKitFile(Model::KitTarget::recovery, {std::nullopt, std::string(EmergencyKitFileIntake::tooLargeText)});
    EXPECT_EQ(model->errorMessage.get(), std::optional<std::string>(EmergencyKitFileIntake::tooLargeText));

    // Emptied first, so that an empty line after the next delivery means that nothing was
    // reported.
    model->screen().clearErrorMessage();
    window->deliverKitFile(Model::KitTarget::recovery, {std::nullopt, std::nullopt});
    EXPECT_EQ(model->errorMessage.get(), std::nullopt) << "an unreadable file changes nothing";
    EXPECT_EQ(model->recovery().recoveryKeyInput.get(), "");

    // A file that was read is the model's to look through, which it does away from the form.
    window->deliverKitFile(Model::KitTarget::recovery, {std::string("no key in here"), std::nullopt});
    const std::optional<std::string> noRecoveryKey(
        "No Recovery Key was found in that file. Choose your Velmora Emergency Kit PDF.");
    // The search does not finish within the call, so the message has to be waited for.
    EXPECT_TRUE(runUntil([&] { return model->errorMessage.get() == noRecoveryKey; }));

    // The same text for the other target: the target decides which key is looked for and so which
    // message appears. The old message can stay, since the two texts differ and the wait ends only
    // on the new one.
    window->deliverKitFile(Model::KitTarget::signIn, {std::string("no key in here"), std::nullopt});
    const std::optional<std::string> noSecretKey("No Secret Key was found in that file. Choose your Velmora Emergency Kit PDF.");
    EXPECT_TRUE(runUntil([&] { return model->errorMessage.get() == noSecretKey; }));
}

TEST_F(OnboardingModel, TheSecretKeyWaitTriggerFollowsTheSignInStepWaitingForAKey) {
    EXPECT_EQ(window->iCloudSecretKeyPollTrigger(), "") << "the address step";
    serviceAccount("grace@velmora.test");
    continueWith(" Grace@Velmora.test ");
    ASSERT_TRUE(model->signIn().needsSecretKey.get());
    EXPECT_EQ(window->iCloudSecretKeyPollTrigger(), "grace@velmora.test");
    // Only the phase changes; the sign-in step and its need for a key were in place a moment ago,
    // so the phase alone empties the trigger.
    arrange(Phase::working());
    EXPECT_EQ(window->iCloudSecretKeyPollTrigger(), "") << "only while signed out";
}

TEST(OnboardingProviderHint, NamesTheProvidersInAnEnglishList) {
    using P = AccountOAuthProvider;
    // With no providers there is no hint at all, not a sentence with a gap in it.
    EXPECT_EQ(Model::providerSignInHint({}), std::nullopt);
    // Two names are joined by "or" alone; three take commas, with one before the "or" as well.
    struct Case {
        std::vector<P> providers;
        const char* names;
    } cases[] = {
        {{P::apple}, "Apple"},
        {{P::apple, P::google}, "Apple or Google"},
        {{P::github, P::google}, "GitHub or Google"},
        {{P::apple, P::github, P::google}, "Apple, GitHub, or Google"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Model::providerSignInHint(c.providers),
                  std::optional<std::string>(std::string("Signed up with ") + c.names +
                                             "? Choose Change to go back and continue with it."));
    }
    EXPECT_EQ(Model::providerButtonTitle(P::github), "Continue with GitHub");
}

} // namespace onboarding_model_tests
} // namespace velmora

namespace velmora::onboarding_model_tests {

// The e-mailed code step: reached from the credentials step once a code is sent, left by Back or
// by a change of address (the code forgotten either way), and gone once the code has signed in, so
// that a later return to signing in (here: giving up the master password) starts at the password.
TEST_F(OnboardingModel, TheCodeStepComesAfterTheCodeIsSentAndGoesWithIt) {
    const std::string address = "from-the-website@velmora.test";
    // No password hash but a confirmed address: the account can sign in by code and has no master
    // password, which is why it ends on the master-password form below.
    service->createUser(address, std::nullopt, true);
    continueWith(address);
    ASSERT_EQ(window->visibleStep(), Step::credentials);
    EXPECT_TRUE(window->isSignInCodeDisabled());

    // A failed assertion in here returns only from the lambda, so each use is followed by its own
    // fatal check that the code step is shown.
    const auto send = [&] {
        JoinHandle<void> sending = spawn(main, window->sendSignInCode());
        ASSERT_TRUE(runUntil([&] { return sending.isDone(); }));
        main.runUntilIdle();
    };
    send();
    ASSERT_EQ(window->visibleStep(), Step::emailCode);
    window->backFromSignInCode();
    EXPECT_EQ(window->visibleStep(), Step::credentials);
    EXPECT_EQ(model->signIn().signInCodeSentTo.get(), std::nullopt);

    // Back has forgotten the first code, so the step can be reached again only by sending another.
    send();
    ASSERT_EQ(window->visibleStep(), Step::emailCode);
    model->email.set("someone-else@velmora.test");
    main.runUntilIdle();
    EXPECT_EQ(window->visibleStep(), Step::address) << "another address leaves the code step";
    EXPECT_EQ(model->signIn().signInCodeSentTo.get(), std::nullopt);

    // The other address took the window back to the address step, so the address must be checked
    // again before a code can be sent.
    continueWith(address);
    send();
    ASSERT_EQ(window->visibleStep(), Step::emailCode);
    // Three codes have been sent to this address by now; the last one is typed.
    model->signIn().signInCode.set(service->lastCode(address, "signin").value_or(""));
    EXPECT_FALSE(window->isSignInCodeDisabled());
    // Submitted on the view model directly, so the window gets no call of its own and has to
    // notice the sign-in by itself.
    JoinHandle<void> signingIn = spawn(main, model->signIn().submitSignInCode());
    ASSERT_TRUE(runUntil([&] { return signingIn.isDone(); }));
    main.runUntilIdle();
    ASSERT_EQ(window->form(), Form::masterPassword);
    // Read from step(), the stored value, because the master-password form hides the steps at this
    // point and a code step left behind would surface only later.
    EXPECT_EQ(window->step(), Step::credentials) << "the spent code step is not kept for later";

    // Giving up is what brings the sign-in form back, and with it whatever step was stored.
    JoinHandle<void> abandoning = spawn(main, model->signup().abandonSignup());
    ASSERT_TRUE(runUntil([&] { return abandoning.isDone(); }));
    main.runUntilIdle();
    EXPECT_EQ(window->form(), Form::signIn);
    EXPECT_NE(window->visibleStep(), Step::emailCode);
}

TEST_F(OnboardingModel, ClosingTheWindowForgetsTheCodeItAskedFor) {
    const std::string address = "closing@velmora.test";
    service->createUser(address, std::nullopt, true);
    continueWith(address);
    JoinHandle<void> sending = spawn(main, window->sendSignInCode());
    ASSERT_TRUE(runUntil([&] { return sending.isDone(); }));
    // Makes sure there is a code to forget; otherwise the check after closing would pass without
    // proving anything.
    ASSERT_EQ(model->signIn().signInCodeSentTo.get(), std::optional<std::string>(address));
    // Drops the test's reference, so the window's cleanup runs here while the view model lives on.
    window.reset();
    EXPECT_EQ(model->signIn().signInCodeSentTo.get(), std::nullopt) << "the next window starts at the address";

    // A window that asked for nothing leaves another flow's message alone as it goes.
    window = Model::make(model, main);
    showError("The account could not be signed out.");
    // Forgetting on close belongs to a code this window asked for; with none, the shared error
    // line is not its to clear. TearDown() resets the pointer once more, which does nothing to an
    // empty shared_ptr.
    window.reset();
    EXPECT_EQ(model->errorMessage.get(), std::optional<std::string>("The account could not be signed out."));
}

} // namespace velmora::onboarding_model_tests
