// Account setup with a master password in the account view model, against the test account
// service: the new account's kit, the sessions that changed meanwhile, an account that already
// had a vault, and giving up.
#include "tests/app/account_viewmodel/ViewModelFixture.hpp"
#include "tests/app/account_viewmodel_vb/NeighbourFlowStandIns.hpp"

#include "core/account/AccountAuthError.hpp"
#include "platform/foundation/UserDefaults.hpp"

namespace velmora {
namespace {

using Phase = AccountViewModel::Phase;
// Used by the form helper and by the case table below, so a case that differs only in its phase
// still carries a password that could be submitted.
constexpr const char* chosen = "correct horse battery staple";

// The session and the form are arranged apart: newAccount() signs the manager in, while
// onTheSetupForm() only puts the view model in its phase with a password typed. A test can
// therefore make the two disagree, run createMasterPassword() or abandonSignup(), and read the
// outcome from the model's fields and from the facade.
class SignupInTheModel : public testing::AccountViewModelOverService {
protected:
    void SetUp() override {
        AccountViewModelOverService::SetUp();
        // The counters are one static object for the whole process. Without this reset, the count
        // of one refresh expected below would include refreshes from tests that ran earlier.
        testing::neighbourFlowCalls() = {};
    }
    // Signed in on the website, no vault yet.
    std::string newAccount(const std::string& address) {
        const std::string accountID = service->createUser(address, std::nullopt, false);
        syncWait(manager->resendConfirmationEmail(address));
        // Read after the resend, so the code is the latest one mailed for "signup". A missing mail
        // becomes an empty code here, not a read of an empty optional.
        syncWait(manager->verifyEmailCode(address, service->lastCode(address, "signup").value_or("")));
        return accountID;
    }
    // Sets the phase directly and leaves the session alone, so `address` is the one the form was
    // opened for, which need not be the one signed in.
    void onTheSetupForm(const std::string& address) {
        AccountViewModelArrangement(*model).setPhase(Phase::needsMasterPassword(address));
        model->password.set(chosen);
    }
};

TEST_F(SignupInTheModel, ANewAccountShowsItsKitAndOpens) {
    newAccount("ada@velmora.test");
    onTheSetupForm("ada@velmora.test");
    run(model->createMasterPassword());

    EXPECT_EQ(model->errorMessage.get(), std::nullopt);
    EXPECT_EQ(model->phase.get(), Phase::unlocked());
    EXPECT_EQ(model->email.get(), "ada@velmora.test");
    ASSERT_TRUE(model->recoveryKeyHex.get().has_value());
    // Hex takes two digits a byte, so 64 digits are a 32-byte key.
    EXPECT_EQ(model->recoveryKeyHex.get()->size(), 64u);
    EXPECT_EQ(model->recoveryKitAddress.get(), (AccountViewModel::RecoveryKitAddress{
                                                   AccountViewModel::RecoveryKitAddress::Kind::account, "ada@velmora.test"}));
    EXPECT_TRUE(model->recoveryKitSecretKey.get().has_value());
    EXPECT_TRUE(model->hasMasterPassword.get());
    // The typed password is dropped once setup succeeds, so it does not linger in an observable
    // field.
    EXPECT_EQ(model->password.get(), "");
    EXPECT_FALSE(model->signupBusy.get());
    EXPECT_EQ(testing::neighbourFlowCalls().secretKeyRefreshes, 1);
    // Asked of the facade as well, since the model's phase alone would not show that the vault
    // itself is open.
    EXPECT_TRUE(syncWait(facade->isUnlocked()));
}

// The account and its session are in order, so in each case a single thing stops the submit: the
// phase in the first, the empty password in the second.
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
        model->password.set(c.password);
        // A marker no flow would write. A submit that cleared or replaced the error line before
        // noticing it cannot run would be caught by it.
        AccountViewModelArrangement(*model).setErrorMessage("kept");
        run(model->createMasterPassword());
        EXPECT_EQ(model->errorMessage.get(), "kept");
        EXPECT_EQ(model->phase.get(), c.phase);
        EXPECT_EQ(model->recoveryKeyHex.get(), std::nullopt);
    }
    EXPECT_FALSE(syncWait(facade->isUnlocked()));
}

// Two ways for the session to differ from the form, each with its own message: signed in as
// someone else, then not signed in at all.
TEST_F(SignupInTheModel, ASessionThatChangedBeforeTheSubmitIsNotSetUp) {
    newAccount("ada@velmora.test");
    onTheSetupForm("grace@velmora.test"); // the form was for another account
    run(model->createMasterPassword());
    EXPECT_EQ(model->errorMessage.get(),
              "You're signed in to a different account now, so setup didn't continue. The password you entered wasn't saved.");
    EXPECT_EQ(model->password.get(), "");
    // Pins down only that the form for the wrong address is gone, not which phase replaces it.
    EXPECT_NE(model->phase.get(), Phase::needsMasterPassword("grace@velmora.test"));
    EXPECT_FALSE(model->signupBusy.get());

    syncWait(manager->signOut());
    // The form's address now matches the account that was signed in, so the missing session is the
    // only reason left to refuse.
    onTheSetupForm("ada@velmora.test");
    run(model->createMasterPassword());
    EXPECT_EQ(model->errorMessage.get(), "You were signed out, so setup didn't continue. Start again to create your account.");
    EXPECT_EQ(model->phase.get(), Phase::signedOut());
}

// Setup must not replace an existing vault. Where the user lands depends on two facts: whether
// this computer keeps a copy that can open the vault, and, without one, whether there is a master
// password to ask for.
TEST_F(SignupInTheModel, AnAccountThatAlreadyHasAVaultSaysSo) {
    struct Case {
        const char* name;
        bool passwordless;
        bool storedCopy;
        std::string message;
        // The table is built before the addresses exist, so locked("") means "locked for this
        // case's address"; the comparison in the loop puts the address in.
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
        // All cases share one service, so each gets an address of its own: ada1, ada2, ada3.
        const std::string address = "ada" + std::to_string(++n) + "@velmora.test";
        const std::string accountID = c.passwordless ? passwordlessAccount(address) : passwordAccount(address);
        // Stored before the submit, because the copy is what separates the first case, which ends
        // unlocked, from the second, which ends locked.
        if (c.storedCopy) keepStoredCopy(accountID);
        onTheSetupForm(address);
        run(model->createMasterPassword());
        EXPECT_EQ(model->errorMessage.get(), c.message);
        EXPECT_EQ(model->phase.get(), c.phase.is(Phase::Kind::locked) ? Phase::locked(address) : c.phase);
        EXPECT_EQ(model->password.get(), "");
        EXPECT_EQ(model->isConfirmedPasswordless.get(), c.passwordless);
        EXPECT_FALSE(model->signupBusy.get());
        // No kit is offered, as no new vault was made.
        EXPECT_EQ(model->recoveryKeyHex.get(), std::nullopt);
        // The facade is shared by the loop too. The first case ends unlocked, and that must not
        // carry over to the next account.
        syncWait(facade->lock(true));
    }
}

TEST_F(SignupInTheModel, GivingUpSignsOutAndDropsTheOnboardingChoice) {
    newAccount("ada@velmora.test");
    // Set beforehand, so that finding no value afterwards proves the key was removed; a stored
    // false would still count as a value.
    defaults->set(FirstRunAccountSync::accountChosenAtFirstRunKey, true);
    onTheSetupForm("ada@velmora.test");
    run(model->abandonSignup());
    EXPECT_EQ(model->phase.get(), Phase::signedOut());
    EXPECT_EQ(model->password.get(), "");
    EXPECT_FALSE(defaults->objectForKey(FirstRunAccountSync::accountChosenAtFirstRunKey).has_value());
    EXPECT_TRUE(model->devices.get().empty());
    EXPECT_FALSE(syncWait(facade->isSignedIn()));
}

TEST(SignupMessages, EachFailureHasItsText) {
    struct Case {
        // Held as exception_ptr, the form signupMessage() takes, so that account errors and an
        // unrelated exception type fit one table. A rejected password shows the service's own
        // reason when there is one and a general text otherwise; the text of an unrelated
        // exception ("boom") is not shown.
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
         AccountViewModel::sessionRevokedMessage()},
        {std::make_exception_ptr(std::runtime_error("boom")), "Something went wrong. Please check your connection and try again."},
    };
    for (const Case& c : cases) EXPECT_EQ(AccountViewModel::signupMessage(c.error), c.text);
}

} // namespace
} // namespace velmora
