// The address step and the credentials step against the test account service: which Secret Key
// the address step asks for, taking over the session already here, the sign-in attempt with its
// failures, the busy guard, cancelling, and the slow-sign-in notice on the manual clock.
#include "tests/app/account_support/AccountModelFixture.hpp"

#include "app/account/AccountCredentialsStep.hpp"
#include "app/account/AccountMessages.hpp"
#include "core/account/keys/AccountSecretKey.hpp"
#include "core/account/keys/AccountSecretKeyError.hpp"
#include "core/account/keys/EmergencyKitDocument.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <future>

namespace velmora {
namespace {

constexpr const char* signInPassword = "a long and memorable passphrase";
// Compared letter for letter with the model's notice, including the single ellipsis character at
// its end.
constexpr const char* slowNotice = "Signing in and opening your vault\u2026";

class SignInSteps : public testing::AccountViewModelOverService {
protected:
    // An account on the service that the master password and `secretKey` sign in to, as account
    // creation writes it (version-2 keys).
    std::string serviceAccount(const std::string& address, bool withVault = true) {
        // Kept in the fixture so that the test can type it later; a second account made in the
        // same test replaces it.
        secretKey = AccountSecretKey::generate(address);
        Argon2idKDF kdf;
        // The address goes into the key derivation parameters and also into reading the Secret
        // Key, so one spelling has to be used throughout or the keys will not match at sign-in.
        const AccountKDFParams params = AccountKDFParams::forLoginV2(address);
        const SymmetricKey v2Master = AccountCrypto::masterKeyV2(
            kdf.deriveMasterKey(signInPassword, params),
            AccountSecretKey::secretPart(AccountSecretKey::parse(secretKey, address), address));
        // The master key takes both the password and the Secret Key. From it come the hash the
        // service checks and the key that wraps the vault key, so a wrong password and a wrong
        // Secret Key both fail at the service.
        const PasswordKeys keys{params, v2Master};
        // The user is created before the profile because the wrapped vault key is bound to the
        // account ID returned here.
        const std::string accountID = service->createUser(address, AccountCrypto::authHashStringV2(v2Master), true);
        if (!withVault) return accountID; // made on the website; no master password yet
        const AccountProfile profile(params, AccountCrypto::wrapVaultKey(key, keys.kek(), accountID, 1), std::nullopt,
                                     std::nullopt, 1);
        // The token comes straight from the service, past the facade, so storing the profile
        // leaves no session on the facade for the tests to trip over.
        syncWait(stack->profiles->insert(profile, accountID, service->signInDirectly(address).accessToken));
        return accountID;
    }
    // The address step for `address`, as the window runs it.
    bool addressStep(const std::string& address) {
        // The text is set as typed, spaces and all. The result is true when the session already
        // here took over, and false when the credentials step follows or the step did not apply.
        model->email.set(address);
        return run(model->signIn().continueWithEmail());
    }
    // Holds the facade's queue until released, so an attempt stays in flight while the test acts.
    void holdFacade() {
        // This local hides the member flag of the same name. The posted job holds its own copy of
        // the shared future and blocks the facade's queue until the promise is set. The future can
        // be taken only once, so a test may hold the facade only once.
        auto released = gate.get_future().share();
        facade->executor().post([released] { released.wait(); });
    }
    void releaseFacade() {
        // Setting a promise twice throws, and `TearDown` calls this again after a test that has
        // already released, so the flag turns the second call into nothing.
        if (!released) gate.set_value();
        released = true;
    }
    void TearDown() override {
        // A failed ASSERT can leave the test before it releases the queue. The base teardown must
        // not meet a facade that is still blocked, so the release comes first.
        releaseFacade();
        AccountViewModelOverService::TearDown();
    }

    std::string secretKey;
    std::promise<void> gate;
    bool released = false;
};

TEST_F(SignInSteps, TheCredentialsStepSignsInAndOpensTheVault) {
    serviceAccount("grace@velmora.test");
    EXPECT_FALSE(addressStep(" grace@velmora.test\n"));
    EXPECT_TRUE(model->signIn().needsSecretKey.get()); // nothing of this account is kept here yet
    model->email.set("grace@velmora.test");
    model->signIn().password.set(signInPassword);
    model->signIn().secretKeyInput.set(secretKey);
    run(model->signIn().performCancellableSignIn());
    EXPECT_EQ(model->phase.get(), Phase::unlocked());
    EXPECT_EQ(model->errorMessage.get(), std::nullopt);
    // The typed key is cleared once it has been used, so it does not stay in the form.
    EXPECT_EQ(model->signIn().secretKeyInput.get(), "");
    EXPECT_FALSE(model->signIn().needsSecretKey.get());
    EXPECT_TRUE(model->screen().hasMasterPassword.get());
    EXPECT_FALSE(model->signIn().signInInFlight.get());
    EXPECT_EQ(model->signIn().slowSignInMessage.get(), std::nullopt);
    // One attempt raises the generation by one, from 0 to 1.
    EXPECT_EQ(model->signIn().signInGeneration(), 1u);
    EXPECT_TRUE(syncWait(facade->isUnlocked()));
    // The Secret Key state is read again: the key just kept can be shown.
    EXPECT_TRUE(model->secretKey().canShowSecretKey.get());
}

TEST_F(SignInSteps, FailedAttemptsReturnToTheCredentialsStepWithTheirMessage) {
    struct Case {
        const char* name;
        bool secretKeyShown;
        std::string password;
        // A function and not a string, because the table is built before `serviceAccount`
        // generates the key; each case gets the real key and returns what is typed.
        std::function<std::string(const std::string& key)> typedKey;
        std::string message;
    };
    // A wrong password and a wrong but well-formed Secret Key share one message, so the user is
    // not told which of them failed. A field with only spaces and a line break counts as empty,
    // and gives the same message as a hidden field with no key kept here.
    const std::vector<Case> cases = {
        {"a wrong password with the field shown", true, "wrong password", [](const std::string& k) { return k; },
         "Incorrect email, password or Secret Key. Check the Secret Key against your Emergency Kit."},
        {"a well-formed Secret Key of the account that is not its key", true, signInPassword,
         [](const std::string&) { return AccountSecretKey::generate("grace@velmora.test"); },
         "Incorrect email, password or Secret Key. Check the Secret Key against your Emergency Kit."},
        {"the field shown but empty", true, signInPassword, [](const std::string&) { return std::string("  \n"); },
         AccountMessages::friendlyMessage(
             std::make_exception_ptr(AccountSecretKeyError(AccountSecretKeyError::Code::needed)))},
        {"the field hidden but no key kept here", false, signInPassword, [](const std::string&) { return std::string(); },
         AccountMessages::friendlyMessage(
             std::make_exception_ptr(AccountSecretKeyError(AccountSecretKeyError::Code::needed)))},
    };
    serviceAccount("grace@velmora.test");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round starts again on the address step, whatever the round before left behind.
        AccountViewModelArrangement(*model).setPhase(Phase::signedOut());
        model->email.set("grace@velmora.test");
        EXPECT_FALSE(addressStep("grace@velmora.test"));
        model->signIn().password.set(c.password);
        model->signIn().secretKeyInput.set(c.typedKey(secretKey));
        // Has to follow the address step, which shows the field because no key is kept here; set
        // earlier, it would be overwritten.
        if (!c.secretKeyShown) AccountViewModelArrangement(*model).setNeedsSecretKey(false);
        run(model->signIn().performCancellableSignIn());
        EXPECT_EQ(model->phase.get(), Phase::signedOut());
        EXPECT_EQ(model->errorMessage.get(), std::optional<std::string>(c.message));
        // True for the hidden case as well: the failure brings the field up so that the key can be
        // entered.
        EXPECT_TRUE(model->signIn().needsSecretKey.get());
        // The password stays in its field, so the user can correct it without typing it all again.
        EXPECT_EQ(model->signIn().password.get(), c.password);
        EXPECT_FALSE(model->signIn().signInInFlight.get());
        EXPECT_FALSE(syncWait(facade->isSignedIn()));
    }
}

TEST_F(SignInSteps, AWrongPasswordKeepsTheSecretKeyThisComputerHolds) {
    serviceAccount("grace@velmora.test");
    // A first sign-in keeps the Secret Key here; then the user signs out.
    addressStep("grace@velmora.test");
    model->signIn().password.set(signInPassword);
    model->signIn().secretKeyInput.set(secretKey);
    run(model->signIn().performCancellableSignIn());
    ASSERT_EQ(model->phase.get(), Phase::unlocked());
    // Signing out ends the session but leaves the Secret Key on this computer, which the next
    // address step shows by not asking for it.
    run(model->signOut());
    ASSERT_EQ(model->phase.get(), Phase::signedOut());

    EXPECT_FALSE(addressStep("grace@velmora.test"));
    EXPECT_FALSE(model->signIn().needsSecretKey.get());
    EXPECT_TRUE(model->signIn().secretKeyHeldHere.get());
    model->signIn().password.set("an old passphrase");
    run(model->signIn().performCancellableSignIn());
    EXPECT_EQ(model->phase.get(), Phase::signedOut());
    // The field shows in case the key is what changed, and the message says the held key is kept.
    EXPECT_TRUE(model->signIn().needsSecretKey.get());
    EXPECT_TRUE(model->signIn().secretKeyHeldHere.get());
    EXPECT_EQ(model->errorMessage.get(),
              std::optional<std::string>("Incorrect email or password \u2014 or the Secret Key this computer holds no "
                                         "longer fits this account. The key is kept: try your password again, or "
                                         "enter the Secret Key from your Emergency Kit."));
    // Built by hand from the model's state, with the right password in place of the old one. The
    // Secret Key field is shown and empty, which would hold the button back if the last value, the
    // key held here, were not true.
    const AccountCredentialsStep::Inputs step{model->phase.get(),
                                              model->email.get(),
                                              signInPassword,
                                              model->signIn().needsSecretKey.get(),
                                              model->signIn().secretKeyInput.get(),
                                              false,
                                              model->signIn().secretKeyHeldHere.get()};
    EXPECT_FALSE(AccountCredentialsStep::isSignInDisabled(step)) << "an empty Secret Key field does not hold it back";

    // The right password, the field left empty: the held key signs in.
    model->signIn().password.set(signInPassword);
    run(model->signIn().performCancellableSignIn());
    EXPECT_EQ(model->phase.get(), Phase::unlocked());
    EXPECT_EQ(model->errorMessage.get(), std::nullopt);
    // The failed attempt and the later good one both leave the held key as it was.
    EXPECT_EQ(secretKeys->current("grace@velmora.test"), std::optional<std::string>(secretKey));

    // Another account's address is not covered by this computer's key.
    run(model->signOut());
    addressStep("grace@velmora.test");
    // Only the address field changes and no address step is run, so the answer has to follow the
    // text in the field.
    model->email.set("hal@velmora.test");
    EXPECT_FALSE(model->signIn().secretKeyHeldHere.get());
}

TEST_F(SignInSteps, SigningInToAnAccountWithoutAVaultYetShowsItsCreationStep) {
    // The user exists on the service but has no profile, so there is a session to open and no
    // vault.
    serviceAccount("new@velmora.test", false);
    addressStep("new@velmora.test");
    model->signIn().password.set(signInPassword);
    model->signIn().secretKeyInput.set(secretKey);
    run(model->signIn().performCancellableSignIn());
    EXPECT_EQ(model->phase.get(), Phase::needsMasterPassword("new@velmora.test"));
    EXPECT_EQ(model->errorMessage.get(), std::nullopt);
    EXPECT_FALSE(model->signIn().signInInFlight.get());
    // The session stays although there is no vault yet; the creation step needs it.
    EXPECT_TRUE(syncWait(facade->isSignedIn()));
}

TEST_F(SignInSteps, ASecondPressWhileSigningInStartsNoSecondAttempt) {
    serviceAccount("grace@velmora.test");
    addressStep("grace@velmora.test");
    model->signIn().password.set(signInPassword);
    model->signIn().secretKeyInput.set(secretKey);
    // Held before the press, so the attempt is sure to be in flight when the second press comes.
    holdFacade();
    JoinHandle<void> first = spawn(main, model->signIn().performCancellableSignIn());
    main.runUntilIdle();
    ASSERT_TRUE(model->signIn().signInInFlight.get());
    JoinHandle<void> second = spawn(main, model->signIn().performCancellableSignIn());
    main.runUntilIdle();
    // The second press is done while the facade is still blocked, so it returned at the guard and
    // never waited on the facade.
    EXPECT_TRUE(second.isDone());
    EXPECT_FALSE(first.isDone());
    // A second attempt would have made this 2.
    EXPECT_EQ(model->signIn().signInGeneration(), 1u);
    releaseFacade();
    ASSERT_TRUE(runUntil([&] { return first.isDone(); }));
    EXPECT_EQ(model->phase.get(), Phase::unlocked());
}

TEST_F(SignInSteps, ACancelledAttemptEndsSignedOutAndWritesNothingLater) {
    serviceAccount("grace@velmora.test");
    addressStep("grace@velmora.test");
    model->signIn().password.set(signInPassword);
    model->signIn().secretKeyInput.set(secretKey);
    holdFacade();
    JoinHandle<void> attempt = spawn(main, model->signIn().performCancellableSignIn());
    main.runUntilIdle();
    ASSERT_TRUE(model->signIn().signInInFlight.get());
    // Spawned and not run to its end, because the facade is still held and cancelling may have to
    // wait for it. Running the main queue first lets the cancel take hold before the attempt can
    // go on.
    JoinHandle<void> cancelling = spawn(main, model->signIn().cancelSignIn());
    main.runUntilIdle();
    releaseFacade();
    ASSERT_TRUE(runUntil([&] { return cancelling.isDone(); }));
    EXPECT_EQ(model->phase.get(), Phase::signedOut());
    EXPECT_FALSE(model->signIn().signInInFlight.get());
    // Starting the attempt made it 1 and cancelling made it 2, so the attempt still in flight
    // belongs to an older generation.
    EXPECT_EQ(model->signIn().signInGeneration(), 2u);
    // Taken after the cancel is done and before the attempt is waited for, so any phase written by
    // the late outcome would show as a higher count.
    const std::uint64_t transitions = model->screen().phaseTransitions();
    ASSERT_TRUE(runUntil([&] { return attempt.isDone(); }));
    // The late outcome changed no field and left no session.
    EXPECT_EQ(model->screen().phaseTransitions(), transitions);
    EXPECT_EQ(model->phase.get(), Phase::signedOut());
    EXPECT_EQ(model->errorMessage.get(), std::nullopt);
    EXPECT_EQ(model->signIn().slowSignInMessage.get(), std::nullopt);
    // Well past the three-second threshold on the manual clock: a notice timer left over from the
    // cancelled attempt would have fired by now.
    main.advance(std::chrono::seconds(10));
    EXPECT_EQ(model->signIn().slowSignInMessage.get(), std::nullopt);
    EXPECT_FALSE(syncWait(facade->isSignedIn()));
    EXPECT_FALSE(syncWait(facade->isUnlocked()));
}

TEST_F(SignInSteps, TheSlowSignInNoticeShowsOnlyAfterTheThreshold) {
    serviceAccount("grace@velmora.test");
    addressStep("grace@velmora.test");
    model->signIn().password.set(signInPassword);
    model->signIn().secretKeyInput.set(secretKey);
    // Keeps the attempt from finishing while the clock is moved by hand; no real time passes.
    holdFacade();
    JoinHandle<void> attempt = spawn(main, model->signIn().performCancellableSignIn());
    main.runUntilIdle();
    ASSERT_TRUE(model->signIn().signInInFlight.get());
    // The threshold is 3000 milliseconds: at 2999 there is no notice, and the one millisecond
    // added below brings it up.
    main.advance(std::chrono::milliseconds(2999));
    EXPECT_EQ(model->signIn().slowSignInMessage.get(), std::nullopt);
    main.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(model->signIn().slowSignInMessage.get(), std::optional<std::string>(slowNotice));
    releaseFacade();
    ASSERT_TRUE(runUntil([&] { return attempt.isDone(); }));
    // The end of the attempt takes the notice away again.
    EXPECT_EQ(model->signIn().slowSignInMessage.get(), std::nullopt);
    EXPECT_EQ(model->phase.get(), Phase::unlocked());
}

TEST_F(SignInSteps, TheAddressOfTheSessionHereOpensItWithoutTheCredentialsStep) {
    struct Case {
        const char* name;
        std::string address;
        // Sets up the account and its session for the address. What is left on this computer and
        // the kind of vault decide the phase expected.
        std::function<void(const std::string&)> arrange;
        Phase expected;
    };
    const std::vector<Case> cases = {
        {"this computer's copy opens the vault", "ada@velmora.test",
         [this](const std::string& a) { keepStoredCopy(passwordAccount(a)); }, Phase::unlocked()},
        {"a password vault without a copy", "bea@velmora.test", [this](const std::string& a) { passwordAccount(a); },
         Phase::locked("bea@velmora.test")},
        {"a passwordless vault", "cy@velmora.test", [this](const std::string& a) { passwordlessAccount(a); },
         Phase::needsVaultKey()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The session of the round before has to go first, or the address step would be tried
        // against the wrong account.
        syncWait(facade->signOut());
        AccountViewModelArrangement(*model).setPhase(Phase::signedOut());
        c.arrange(c.address);
        model->signIn().password.set("typed before");
        std::string typed = "  " + c.address + " ";
        typed[2] = static_cast<char>(std::toupper(static_cast<unsigned char>(typed[2])));
        EXPECT_TRUE(addressStep(typed));
        EXPECT_EQ(model->phase.get(), c.expected);
        EXPECT_EQ(model->email.get(), c.address);
        // This way in skips the credentials step, so a password typed earlier must not stay behind
        // in its field.
        EXPECT_EQ(model->signIn().password.get(), "");
    }
}

TEST_F(SignInSteps, TheAddressStepGoesOnToTheCredentialsStepOtherwise) {
    // Leaves a session for this address, so the first check below shows that a session alone is
    // not enough: the address has to be its own.
    passwordAccount("ada@velmora.test");
    // Another account's address while a session is here.
    EXPECT_FALSE(addressStep("bob@velmora.test"));
    EXPECT_EQ(model->phase.get(), Phase::signedOut());
    EXPECT_TRUE(model->signIn().needsSecretKey.get());
    // An empty address: the Secret Key field stays hidden.
    EXPECT_FALSE(addressStep("  "));
    EXPECT_FALSE(model->signIn().needsSecretKey.get());
    // Not on the address step: nothing changes.
    AccountViewModelArrangement(*model).setPhase(Phase::locked("ada@velmora.test"));
    // The address step returns false here as well, so the result alone does not show that it was
    // refused; the kept password and the unchanged phase do.
    model->signIn().password.set("kept");
    EXPECT_FALSE(addressStep("ada@velmora.test"));
    EXPECT_EQ(model->phase.get(), Phase::locked("ada@velmora.test"));
    EXPECT_EQ(model->signIn().password.get(), "kept");
}

TEST_F(SignInSteps, ASetupCodeFillsTheSecretKeyOnlyForItsOwnAccountAndOnlyOnce) {
    const std::string key = AccountSecretKey::generate("grace@velmora.test");
    // The link is what the model finds when it adopts one; address and key travel together, so the
    // key can be held back from any other account.
    waitingLink = AddAccountLinkModel::AddAccountLink{"grace@velmora.test", key};
    run(model->addAccountLink().adoptAddAccountLink());
    ASSERT_TRUE(model->addAccountLink().consumeSetupCodeContinue());
    EXPECT_FALSE(addressStep("bob@velmora.test")); // another address discards the code
    EXPECT_EQ(model->signIn().secretKeyInput.get(), "");
    // The right address comes too late: the code went with the first address step, and the field
    // stays empty.
    EXPECT_FALSE(addressStep("grace@velmora.test"));
    EXPECT_EQ(model->signIn().secretKeyInput.get(), "");

    waitingLink = AddAccountLinkModel::AddAccountLink{"grace@velmora.test", key};
    run(model->addAccountLink().adoptAddAccountLink());
    // The code's account is matched without regard to capitals. The link had to be put in place
    // and adopted again, because the first one was used up.
    EXPECT_FALSE(addressStep("Grace@Velmora.test"));
    EXPECT_EQ(model->signIn().secretKeyInput.get(), key);
    EXPECT_TRUE(model->signIn().needsSecretKey.get());
}

} // namespace
} // namespace velmora

namespace velmora {
namespace {

// Reads the Secret Key out of an Emergency Kit's text and puts it into the sign-in form, for the
// address step and for the unlock form.
class KitSignIn : public testing::AccountViewModelOverService {
protected:
    // Uses the same code that writes real kits, so the reader is tested against the true layout. A
    // null key gives a kit without a Secret Key, and the fixed date keeps the text the same on
    // every run.
    static std::string kitText(const std::string& address, const std::optional<std::string>& key) {
        return EmergencyKitDocument::plainText(std::string(64, 'a'), address, Date::fromTimeIntervalSince1970(1'800'000'000),
                                               true, key);
    }
};

TEST_F(KitSignIn, AKitFillsTheSecretKeyOfItsOwnAccountOnly) {
    const std::string graceKey = AccountSecretKey::generate("grace@velmora.test");
    struct Case {
        const char* name;
        // Decides whose kit is accepted: signed out, it is compared with the address field;
        // locked, with the account named in the phase, and the address field is left alone.
        Phase phase;
        std::string typedAddress;
        std::string kit;
        std::string address;                // the address field afterwards
        std::string secretKeyField;         // the Secret Key field afterwards
        std::optional<std::string> message;
    };
    const std::string anotherAccount = AccountMessages::friendlyMessage(
        std::make_exception_ptr(AccountSecretKeyError(AccountSecretKeyError::Code::anotherAccount)));
    const std::vector<Case> cases = {
        {"the kit's address fills an empty address field", Phase::signedOut(), "", kitText("grace@velmora.test", graceKey),
         "grace@velmora.test", graceKey, std::nullopt},
        {"the typed address's own kit", Phase::signedOut(), "Grace@velmora.test", kitText("grace@velmora.test", graceKey),
         "Grace@velmora.test", graceKey, std::nullopt},
        {"the unlock form's account", Phase::locked("grace@velmora.test"), "", kitText("grace@velmora.test", graceKey), "",
         graceKey, std::nullopt},
        {"another account's kit", Phase::signedOut(), "bob@velmora.test", kitText("grace@velmora.test", graceKey),
         "bob@velmora.test", "typed", anotherAccount},
        {"a kit without a Secret Key", Phase::signedOut(), "grace@velmora.test", kitText("grace@velmora.test", std::nullopt),
         "grace@velmora.test", "typed",
         "No Secret Key was found in that file. Choose your Velmora Emergency Kit PDF."},
        {"not a kit at all", Phase::signedOut(), "grace@velmora.test", "%PDF-1.7 binary", "grace@velmora.test", "typed",
         "No Secret Key was found in that file. Choose your Velmora Emergency Kit PDF."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AccountViewModelArrangement(*model).setPhase(c.phase);
        AccountViewModelArrangement(*model).setErrorMessage(std::nullopt);
        // Hidden before each round, so a field that shows afterwards was brought up by the kit.
        AccountViewModelArrangement(*model).setNeedsSecretKey(false);
        model->email.set(c.typedAddress);
        // A marker: a good kit replaces it, and a refused one has to leave it.
        model->signIn().secretKeyInput.set("typed");
        run(model->signIn().applyEmergencyKitSignIn(c.kit));
        EXPECT_EQ(model->errorMessage.get(), c.message);
        EXPECT_EQ(model->email.get(), c.address);
        EXPECT_EQ(model->signIn().secretKeyInput.get(), c.secretKeyField);
        // The field shows exactly when the kit was accepted, which is when there is no message.
        EXPECT_EQ(model->signIn().needsSecretKey.get(), !c.message.has_value());
    }
}

} // namespace
} // namespace velmora
