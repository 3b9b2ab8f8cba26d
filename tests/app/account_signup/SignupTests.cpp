// Account setup with a master password in the sign-up model, against the test account
// service: the new account's kit, the sessions that changed meanwhile, an account that already
// had a vault, and giving up.
#include "tests/app/account_support/AccountModelFixture.hpp"

#include "app/account/AccountMessages.hpp"
#include "app/account/AccountIdentitySection.hpp"
#include "app/account/UnsavedEmergencyKit.hpp"
#include "core/account/AccountAuthError.hpp"
#include "core/account/identity/AccountSessionManager.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/UserDefaults.hpp"

#include <mutex>
#include <optional>
#include <string>

namespace velmora {
namespace {

using Phase = AccountViewModel::Phase;
// Submits the master password setup form in the model and follows each outcome through the phase,
// the error message, the recovery kit and the setup notice. A typical test signs an account in
// with newAccount(), opens the form with onTheSetupForm(), which fills in this password, and runs
// createMasterPassword(). The form's phase carries an address of its own, which setup compares
// with the live session. To reach the states between steps, the tests make the service hold, lose
// or fail chosen answers. The last test checks the texts for failures alone, without a service.
constexpr const char* chosen = "correct horse battery staple";

// newAccount() belongs before onTheSetupForm(): the first gives the manager a session, the second
// only touches the model, and setup writes to the account of the live session.
class SignupInTheModel : public testing::AccountViewModelOverService {
protected:
    void SetUp() override {
        AccountViewModelOverService::SetUp();
    }
    // Signed in on the website, no vault yet.
    std::string newAccount(const std::string& address) {
        // The user starts without a login hash, so the session has to come from the e-mailed code
        // verified below and not from a password sign-in.
        const std::string accountID = service->createUser(address, std::nullopt, false);
        syncWait(manager->resendConfirmationEmail(address));
        syncWait(manager->verifyEmailCode(address, service->lastCode(address, "signup").value_or("")));
        return accountID;
    }
    // Changes the model only and leaves the session as it is, so a test can open the form for an
    // address other than the signed-in one.
    void onTheSetupForm(const std::string& address) {
        AccountViewModelArrangement(*model).setPhase(Phase::needsMasterPassword(address));
        model->signIn().password.set(chosen);
    }
};

TEST_F(SignupInTheModel, ANewAccountShowsItsKitAndOpens) {
    newAccount("ada@velmora.test");
    onTheSetupForm("ada@velmora.test");
    run(model->signup().createMasterPassword());

    EXPECT_EQ(model->errorMessage.get(), std::nullopt);
    EXPECT_EQ(model->phase.get(), Phase::unlocked());
    EXPECT_EQ(model->email.get(), "ada@velmora.test");
    ASSERT_TRUE(model->recoveryKit().recoveryKeyHex.get().has_value());
    // 64 hex digits at four bits each make a 256-bit Recovery Key.
    EXPECT_EQ(model->recoveryKit().recoveryKeyHex.get()->size(), 64u);
    EXPECT_EQ(model->recoveryKit().recoveryKitAddress.get(),
              (AccountRecoveryKitModel::RecoveryKitAddress{AccountRecoveryKitModel::RecoveryKitAddress::Kind::account,
                                                           "ada@velmora.test"}));
    EXPECT_TRUE(model->recoveryKit().recoveryKitSecretKey.get().has_value());
    EXPECT_TRUE(model->screen().hasMasterPassword.get());
    // Once setup succeeds, the password leaves the form. After a lost answer it stays for another
    // try, as the resumed setup test shows.
    EXPECT_EQ(model->signIn().password.get(), "");
    EXPECT_FALSE(model->signup().signupBusy.get());
    // The Secret Key state was read again: the key the kit carries can be shown.
    EXPECT_TRUE(model->secretKey().canShowSecretKey.get());
    EXPECT_TRUE(syncWait(facade->isUnlocked()));
}

TEST_F(SignupInTheModel, ASubmitThatCannotRunChangesNothing) {
    newAccount("ada@velmora.test");
    struct Case {
        const char* name;
        Phase phase;
        std::string password;
    } cases[] = {
        {"another phase", Phase::signedOut(), chosen},
        {"an empty password", Phase::needsMasterPassword("ada@velmora.test"), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AccountViewModelArrangement(*model).setPhase(c.phase);
        model->signIn().password.set(c.password);
        // The marker message shows that a refused submit returns before it clears or sets the
        // error, so an earlier message stays on screen.
        AccountViewModelArrangement(*model).setErrorMessage("kept");
        run(model->signup().createMasterPassword());
        EXPECT_EQ(model->errorMessage.get(), "kept");
        EXPECT_EQ(model->phase.get(), c.phase);
        EXPECT_EQ(model->recoveryKit().recoveryKeyHex.get(), std::nullopt);
    }
    EXPECT_FALSE(syncWait(facade->isUnlocked()));
}

TEST_F(SignupInTheModel, ASessionThatChangedBeforeTheSubmitIsNotSetUp) {
    newAccount("ada@velmora.test");
    onTheSetupForm("grace@velmora.test"); // the form was for another account
    run(model->signup().createMasterPassword());
    EXPECT_EQ(model->errorMessage.get(),
              "You're signed in to a different account now, so setup didn't continue. The password you entered wasn't saved.");
    EXPECT_EQ(model->signIn().password.get(), "");
    // Only leaving the other account's form is required here; which phase follows is left open.
    EXPECT_NE(model->phase.get(), Phase::needsMasterPassword("grace@velmora.test"));
    EXPECT_FALSE(model->signup().signupBusy.get());

    syncWait(manager->signOut());
    // The form has to be filled again, because the first submit emptied the password and moved the
    // phase. Without this the second submit would return silently and never reach the check for a
    // session.
    onTheSetupForm("ada@velmora.test");
    run(model->signup().createMasterPassword());
    EXPECT_EQ(model->errorMessage.get(), "You were signed out, so setup didn't continue. Start again to create your account.");
    EXPECT_EQ(model->phase.get(), Phase::signedOut());
}

TEST_F(SignupInTheModel, AnAccountThatAlreadyHasAVaultSaysSo) {
    struct Case {
        const char* name;
        bool passwordless;
        bool storedCopy;
        std::string message;
        Phase phase;
    } cases[] = {
        {"a master password, this computer's copy", false, true, "This account already has a master password.", Phase::unlocked()},
        {"a master password, no copy", false, false, "This account already has a master password. Enter it to unlock.",
         Phase::locked("")},
        {"no master password, no copy", true, false,
         "This account already exists and has no master password, so the password you entered wasn't saved. Open your "
         "vault with its Emergency Kit.",
         Phase::needsVaultKey()},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The counter gives ada1, ada2 and ada3, so each round creates an account of its own on
        // the same service.
        const std::string address = "ada" + std::to_string(++n) + "@velmora.test";
        const std::string accountID = c.passwordless ? passwordlessAccount(address) : passwordAccount(address);
        // With the stored copy this computer can open the vault itself, which is why the first row
        // ends unlocked while the second has to ask for the password.
        if (c.storedCopy) keepStoredCopy(accountID);
        onTheSetupForm(address);
        run(model->signup().createMasterPassword());
        EXPECT_EQ(model->errorMessage.get(), c.message);
        EXPECT_EQ(model->phase.get(), c.phase.is(Phase::Kind::locked) ? Phase::locked(address) : c.phase);
        EXPECT_EQ(model->signIn().password.get(), "");
        EXPECT_EQ(model->screen().isConfirmedPasswordless.get(), c.passwordless);
        EXPECT_FALSE(model->signup().signupBusy.get());
        // No kit may appear here: the vault already exists, and setup must not put new keys in
        // place of those its owner holds.
        EXPECT_EQ(model->recoveryKit().recoveryKeyHex.get(), std::nullopt);
        // The first row leaves the vault open; locking it keeps that from carrying over into the
        // next round, which expects a locked form.
        syncWait(facade->lock(true));
    }
}

TEST_F(SignupInTheModel, GivingUpSignsOutAndDropsTheOnboardingChoice) {
    newAccount("ada@velmora.test");
    // Stored beforehand so that its removal by abandonSignup() can be seen.
    defaults->set(FirstRunAccountSync::accountChosenAtFirstRunKey, true);
    onTheSetupForm("ada@velmora.test");
    run(model->signup().abandonSignup());
    EXPECT_EQ(model->phase.get(), Phase::signedOut());
    EXPECT_EQ(model->signIn().password.get(), "");
    EXPECT_FALSE(defaults->objectForKey(FirstRunAccountSync::accountChosenAtFirstRunKey).has_value());
    EXPECT_TRUE(model->deviceList().devices.get().empty());
    EXPECT_FALSE(syncWait(facade->isSignedIn()));
}

// An earlier attempt stored the vault but never got its answer, so nobody saw its Recovery Key:
// the next submit replaces that key and shows the new kit, or, when the replacement cannot be
// written, says a kit is still to be made, and the kit regeneration then makes it.
TEST_F(SignupInTheModel, AResumedSetupShowsANewKitOrSaysOneIsOwed) {
    const std::string owedNotice =
        "This account was already set up, and it's now unlocked. If you never saved its Emergency Kit, you can "
        "generate one now. It's how you get back in if you forget your master password.";
    for (const bool replacementFails : {false, true}) {
        SCOPED_TRACE(replacementFails ? "the replacement fails" : "the replacement is written");
        const std::string address = replacementFails ? "grace@velmora.test" : "lin@velmora.test";
        newAccount(address);
        // Only the first write loses its answer. The second submit then finds the vault stored and
        // takes the path for a resumed setup.
        service->loseNextAnswers("POST /rest/v1/profiles", 1);
        onTheSetupForm(address);
        run(model->signup().createMasterPassword());
        ASSERT_TRUE(model->errorMessage.get().has_value()) << "the lost answer is a failure";
        EXPECT_EQ(model->phase.get(), Phase::needsMasterPassword(address));
        EXPECT_EQ(model->signIn().password.get(), chosen) << "kept for the next try";

        // Replacing the Recovery Key of a stored vault first needs a reauthentication challenge.
        // Failing that request stops the replacement but not the unlock, and failing it just once
        // lets the regeneration further down succeed.
        if (replacementFails) service->failNext("/session/reauth/challenge", 1, 503, R"({"message":"down"})");
        run(model->signup().createMasterPassword());
        EXPECT_EQ(model->phase.get(), Phase::unlocked());
        EXPECT_TRUE(model->screen().hasMasterPassword.get());
        if (!replacementFails) {
            ASSERT_TRUE(model->recoveryKit().recoveryKeyHex.get().has_value());
            EXPECT_EQ(model->recoveryKit().recoveryKeyHex.get()->size(), 64u);
            EXPECT_EQ(model->signup().setupNotice.get(), std::nullopt);
            // Puts the kit away as the user would, so that it is not still on show when the next
            // round expects none.
            model->recoveryKit().acknowledgeRecoveryKey();
        } else {
            EXPECT_EQ(model->recoveryKit().recoveryKeyHex.get(), std::nullopt);
            EXPECT_EQ(model->signup().setupNotice.get(), owedNotice);
            // The settings' button makes the owed kit with the password the prompt proves.
            run(model->recovery().regenerateEmergencyKit());
            EXPECT_EQ(model->reauth().pendingReauthAction.get(), ReauthAction::regenerateEmergencyKit());
            EXPECT_EQ(run(model->recovery().runRegenerateEmergencyKit(std::string(chosen))), nullptr);
            ASSERT_TRUE(model->recoveryKit().recoveryKeyHex.get().has_value());
            EXPECT_EQ(model->signup().setupNotice.get(), std::nullopt);
            EXPECT_EQ(model->recoveryKit().recoveryKitAddress.get(),
                      AccountRecoveryKitModel::RecoveryKitAddress::of(address));
        }
        // The next round signs in another account, so this session is ended first.
        syncWait(facade->signOut());
    }
}

// A new account owes its Emergency Kit from the start of its creation until the user keeps a kit:
// a run that ends with the vault already open (a crash while the kit is on show, or before; here
// the computer restarts with the kit unkept) leaves the record, so that the next launch says no
// kit was saved; keeping the kit made then settles it. A failed attempt owes nothing.
TEST_F(SignupInTheModel, ANewAccountsKitIsOwedFromItsCreationUntilAKitIsKept) {
    // The hook hands the model the settings store that the record below reads. It must be set
    // before makeModel(), since the model already built was given its dependencies without it.
    adjustDependencies = [this](AccountViewModel::Dependencies& v) { v.settings = defaults.get(); };
    model = makeModel();
    // Created before any setup and still used after the restart, so owedFor() has to read the
    // store on each call, and the defaults object has to stay in place through buildComputer().
    const UnsavedEmergencyKit record(*defaults);

    newAccount("ada@velmora.test");
    // It is the read of the profile that fails, not the write, so this attempt ends without a
    // vault and without a debt.
    service->failNext("GET /rest/v1/profiles", 1, 500, "{}");
    onTheSetupForm("ada@velmora.test");
    run(model->signup().createMasterPassword());
    ASSERT_TRUE(model->errorMessage.get().has_value());
    EXPECT_EQ(record.owedFor(), std::nullopt) << "a failed attempt owes no kit";

    std::mutex seenMutex;
    std::optional<std::string> owedWhenUnlocked;
    // Reads the record at the moment the unlock is announced; a check after setup could not tell
    // whether the kit was owed before the vault opened or only later. The lambda refers to the
    // mutex and the optional, and the token, declared after them, is destroyed first.
    const ObservationToken watch =
        center->addObserver(AccountSessionManager::vaultDidUnlock, [&](const Notification&) {
            std::lock_guard lock(seenMutex);
            owedWhenUnlocked = UnsavedEmergencyKit(*defaults).owedFor();
        });
    run(model->signup().createMasterPassword());
    ASSERT_EQ(model->phase.get(), Phase::unlocked());
    ASSERT_TRUE(model->recoveryKit().recoveryKeyHex.get().has_value());
    {
        // The observer may run on another thread, so its result is read under the same lock.
        std::lock_guard lock(seenMutex);
        EXPECT_EQ(owedWhenUnlocked, "ada@velmora.test") << "the vault opened before the kit was owed";
    }
    EXPECT_EQ(record.owedFor(), "ada@velmora.test");

    // Cut short with the kit on show: after the restart the account opens with the kit still owed,
    // and Account & Sync says so, with no way to put the notice away but keeping a kit.
    buildComputer();
    run(model->checkForRestoredSession());
    ASSERT_EQ(model->phase.get(), Phase::unlocked());
    EXPECT_EQ(record.owedFor(), "ada@velmora.test");
    // Works out the notice afresh from the current model on each call, so the same lambda serves
    // before and after the new kit is made and kept.
    const auto paneNotice = [this] {
        return AccountIdentitySection::setupNotice(AccountIdentitySection::State::of(*model));
    };
    ASSERT_TRUE(paneNotice().has_value());
    EXPECT_EQ(paneNotice()->text, UnsavedEmergencyKit::paneNotice);
    EXPECT_EQ(paneNotice()->generateKit.title, "Generate Emergency Kit\u2026");
    EXPECT_FALSE(paneNotice()->dismiss.has_value());
    // The launch's notice sends the user to that pane by the name the settings window gives it.
    EXPECT_NE(std::string(UnsavedEmergencyKit::noticeMessage).find("Settings \u203a Account & Sync:"),
              std::string::npos);

    run(model->recovery().regenerateEmergencyKit());
    ASSERT_EQ(run(model->recovery().runRegenerateEmergencyKit(std::string(chosen))), nullptr);
    ASSERT_TRUE(model->recoveryKit().recoveryKeyHex.get().has_value());
    // Making a kit does not settle the debt, since it could be lost before anyone saves it. Only
    // acknowledgeRecoveryKey() clears the record, and the pane's notice goes with it.
    EXPECT_EQ(record.owedFor(), "ada@velmora.test") << "owed until the new kit is kept";
    EXPECT_TRUE(paneNotice().has_value());
    model->recoveryKit().acknowledgeRecoveryKey();
    EXPECT_EQ(record.owedFor(), std::nullopt);
    EXPECT_FALSE(paneNotice().has_value());
}

TEST_F(SignupInTheModel, ASecondSubmitOrGivingUpWhileSetupRunsDoesNothing) {
    newAccount("ada@velmora.test");
    onTheSetupForm("ada@velmora.test");
    // Holding the answer to the profile write stops the first setup halfway, with its request
    // already at the service.
    service->holdAnswers("POST /rest/v1/profiles");
    JoinHandle<void> first = spawn(main, model->signup().createMasterPassword());
    // Waiting for the held request makes sure the later calls meet a running setup and not one
    // that has yet to start.
    ASSERT_TRUE(runUntil([&] { return service->heldRequests("POST /rest/v1/profiles") == 1; }));
    EXPECT_TRUE(model->signup().signupBusy.get());
    run(model->signup().createMasterPassword());
    run(model->signup().abandonSignup());
    EXPECT_TRUE(syncWait(facade->isSignedIn())) << "giving up waits for the setup";
    // The count is still one, so the second submit sent no second write.
    EXPECT_EQ(service->heldRequests("POST /rest/v1/profiles"), 1);
    service->releaseAnswers("POST /rest/v1/profiles");
    // The held setup then finishes as usual, so neither of the ignored calls disturbed it.
    ASSERT_TRUE(runUntil([&] { return first.isDone(); }));
    EXPECT_EQ(model->phase.get(), Phase::unlocked());
    EXPECT_TRUE(model->recoveryKit().recoveryKeyHex.get().has_value());
    EXPECT_FALSE(model->signup().signupBusy.get());
}

// The session was replaced while the account was being written: the set-up account is not
// opened under the other session's screen.
TEST_F(SignupInTheModel, ASessionReplacedDuringTheWriteHandsOverToTheLiveSession) {
    newAccount("ada@velmora.test");
    onTheSetupForm("ada@velmora.test");
    service->holdAnswers("POST /rest/v1/profiles");
    JoinHandle<void> first = spawn(main, model->signup().createMasterPassword());
    ASSERT_TRUE(runUntil([&] { return service->heldRequests("POST /rest/v1/profiles") == 1; }));
    // The other account signs in while the first one's write is still held, so setup finds a
    // different session when its answer arrives.
    service->createUser("grace@velmora.test", hash, true);
    syncWait(manager->signIn("grace@velmora.test", hash));
    service->releaseAnswers("POST /rest/v1/profiles");
    ASSERT_TRUE(runUntil([&] { return first.isDone(); }));
    EXPECT_FALSE(model->signup().signupBusy.get());
    EXPECT_NE(model->phase.get(), Phase::unlocked());
    // The checks name the phases that would be wrong, the opened vault and the old account's form,
    // and leave open which screen the live session gets.
    EXPECT_NE(model->phase.get(), Phase::needsMasterPassword("ada@velmora.test"));
    EXPECT_EQ(model->signup().setupNotice.get(), std::nullopt);
    EXPECT_FALSE(syncWait(facade->isUnlocked()));
}

// signupMessage() is called on the class with an exception pointer, so these cases need no
// fixture, model or session.
TEST(SignupMessages, EachFailureHasItsText) {
    struct Case {
        std::exception_ptr error;
        std::string text;
    } cases[] = {
        {std::make_exception_ptr(AccountAuthError::passwordRejected("Password must be at least 12 characters.")),
         "Password must be at least 12 characters."},
        {std::make_exception_ptr(AccountAuthError::passwordRejected(std::nullopt)),
         "That password doesn't meet the requirements. Try a longer, stronger one."},
        {std::make_exception_ptr(AccountAuthError::make(AccountAuthError::Code::invalidCredentials)),
         "This account's master password couldn't be set. If it already has one, sign out and sign in with it."},
        {std::make_exception_ptr(AccountAuthError::make(AccountAuthError::Code::rateLimited)),
         "Too many attempts. Please wait a moment and try again."},
        {std::make_exception_ptr(AccountAuthError::make(AccountAuthError::Code::sessionRevoked)),
         AccountMessages::sessionRevokedMessage()},
        {std::make_exception_ptr(std::runtime_error("boom")), "Something went wrong. Please check your connection and try again."},
    };
    for (const Case& c : cases) EXPECT_EQ(AccountSignupModel::signupMessage(c.error), c.text);
}

} // namespace
} // namespace velmora
