// The unlock form and the Emergency Kit form against the test account service: failed attempts
// keep the form with the right message and fields, an account without a master password or
// without a vault moves to its own form, the Recovery Key opens the vault however it was typed,
// and leaving the Emergency Kit form signs out.
#include "tests/app/account_support/AccountModelFixture.hpp"

#include "app/account/AccountUnlockForm.hpp"
#include "app/sync/FirstRunAccountSync.hpp"
#include "core/account/keys/AccountSecretKey.hpp"
#include "platform/foundation/UserDefaults.hpp"

#include <gtest/gtest.h>

namespace velmora {
namespace {

// Drives the unlock and Emergency Kit forms through the model: a test stores an account in the
// service, puts the model in a starting phase with arrange(), fills the inputs and runs an action,
// then checks phase, message and fields, often with the facade's own answer beside them. The
// account helpers keep one order: create the user, sign in, then insert the profile, because the
// insert needs the session's access token and the wrapped keys need the account ID. The vault key
// and login hash come from the base fixture, while the Recovery Key and the held Secret Key belong
// to this one.
class UnlockForms : public testing::AccountViewModelOverService {
protected:
    // A signed-in account whose vault only `recoveryKey` opens.
    std::string passwordlessAccountWithKnownKey(const std::string& address) {
        const std::string accountID = service->createUser(address, hash, true);
        syncWait(manager->signIn(address, hash));
        // The wrapping key is derived from the member recoveryKey, so a test can type that key's
        // hex and expect the vault to open. The account ID goes into the wrap as well, which is
        // why the user is created first.
        const AccountCrypto::WrappedKey recovery = AccountCrypto::wrapVaultKey(key, AccountCrypto::deriveRecoveryKEK(recoveryKey), accountID, 1);
        // The first two arguments, the password's KDF parameters and the password-wrapped key,
        // stay empty. Only the recovery wrap is given, so no password can open this vault.
        // accountWithHeldSecretKey fills the same constructor the other way round.
        const AccountProfile profile(std::nullopt, std::nullopt, recovery, std::nullopt, 1,
                                     AccountCrypto::vaultKeyCommitment(key, accountID));
        syncWait(stack->profiles->insert(profile, accountID, syncWait(manager->currentAccessToken(false))));
        return accountID;
    }
    // Sets the phase without running any action of the model, so a test can start on a form that
    // doesn't fit the stored account, such as the unlock form for an account without a master
    // password.
    void arrange(Phase phase) { AccountViewModelArrangement(*model).setPhase(std::move(phase)); }
    // A signed-in account with version-2 keys, `password` and a Secret Key this computer keeps.
    void accountWithHeldSecretKey(const std::string& address, const std::string& password) {
        heldSecretKey = AccountSecretKey::generate(address);
        Argon2idKDF kdf;
        const AccountKDFParams params = AccountKDFParams::forLoginV2(address);
        // The master key mixes the key derived from the password with the secret part of the
        // Secret Key. Changing either one gives a different master key, which is why a failed
        // attempt may have to name both. Parsing and reducing the Secret Key use the address it
        // was generated for.
        const SymmetricKey master = AccountCrypto::masterKeyV2(
            kdf.deriveMasterKey(password, params),
            AccountSecretKey::secretPart(AccountSecretKey::parse(heldSecretKey, address), address));
        const PasswordKeys keys{params, master};
        // One master key has two uses: its auth hash is the login credential given to the service,
        // and keys.kek() wraps the vault key. Both must come from the same master, or the account
        // could sign in and still not open its vault.
        const std::string auth = AccountCrypto::authHashStringV2(master);
        const std::string accountID = service->createUser(address, auth, true);
        syncWait(manager->signIn(address, auth));
        const AccountProfile profile(params, AccountCrypto::wrapVaultKey(key, keys.kek(), accountID, 1), std::nullopt,
                                     std::nullopt, 1);
        syncWait(stack->profiles->insert(profile, accountID, syncWait(manager->currentAccessToken(false))));
        // Keeps the Secret Key on this computer under the account's address. Attempts that leave
        // the Secret Key field empty depend on this step.
        secretKeys->setCurrent(heldSecretKey, address);
    }
    // Copies the model's present values into the form's inputs and asks the form which controls
    // are enabled, so the rule for the unlock button is tested without a window.
    AccountUnlockForm::Controls formControls() const {
        AccountUnlockForm::Inputs inputs;
        inputs.password = model->signIn().password.get();
        inputs.needsSecretKey = model->signIn().needsSecretKey.get();
        inputs.secretKeyInput = model->signIn().secretKeyInput.get();
        inputs.secretKeyHeldHere = model->signIn().secretKeyHeldHere.get();
        return AccountUnlockForm::controls(inputs);
    }

    // GoogleTest builds a new fixture object for each test, so each test gets its own Recovery
    // Key.
    const SymmetricKey recoveryKey = AccountCrypto::generateRecoveryKey();
    std::string heldSecretKey;
};

// Three attempts in a row on the same form, each starting from what the one before left behind: a
// wrong password with the held key, the right password with a wrong typed key, and the right
// password with the field empty.
TEST_F(UnlockForms, AWrongPasswordKeepsTheSecretKeyThisComputerHoldsAndSaysWhichMayBeWrong) {
    accountWithHeldSecretKey("ada@velmora.test", "the right passphrase");
    arrange(Phase::locked("ada@velmora.test"));
    model->signIn().password.set("an old passphrase");
    run(model->signIn().unlock());
    EXPECT_EQ(model->phase.get(), Phase::locked("ada@velmora.test"));
    // The field shows, for a key that may have changed; the held one still counts.
    EXPECT_TRUE(model->signIn().needsSecretKey.get());
    EXPECT_TRUE(model->signIn().secretKeyHeldHere.get());
    EXPECT_EQ(
        model->errorMessage.get(),
        std::optional<std::string>("Incorrect password \u2014 or the Secret Key this computer holds no longer fits "
                                   "this account. The key is kept: try your password again, or enter the Secret "
                                   "Key from your Emergency Kit."));
    // The failed attempt must not drop or replace the stored key; the last attempt below succeeds
    // only because it is still there.
    EXPECT_EQ(secretKeys->current("ada@velmora.test"), std::optional<std::string>(heldSecretKey));
    model->signIn().password.set("the right passphrase");
    EXPECT_TRUE(formControls().unlockEnabled) << "the empty Secret Key field does not hold the unlock back";

    // A typed Secret Key that is well formed but wrong: the message names both.
    model->signIn().secretKeyInput.set(AccountSecretKey::generate("ada@velmora.test"));
    // The password is right by now, so the failure comes from the typed key alone. It also shows
    // that a typed key is used in place of the held one: falling back to the held key would have
    // opened the vault here.
    run(model->signIn().unlock());
    EXPECT_EQ(model->errorMessage.get(),
              std::optional<std::string>(
                  "Incorrect password or Secret Key. Check the Secret Key against your Emergency Kit."));
    EXPECT_EQ(model->phase.get(), Phase::locked("ada@velmora.test"));

    // The right password with the field emptied opens the vault with the held key.
    model->signIn().secretKeyInput.set({});
    run(model->signIn().unlock());
    EXPECT_EQ(model->phase.get(), Phase::unlocked());
    EXPECT_FALSE(model->signIn().needsSecretKey.get());
    // The phase is only what the screen shows, so the facade is asked too whether the vault is
    // really open.
    EXPECT_TRUE(syncWait(facade->isUnlocked()));
}

TEST_F(UnlockForms, AWrongMasterPasswordKeepsTheFormAndAsksForTheSecretKey) {
    passwordAccount("ada@velmora.test");
    arrange(Phase::locked("ada@velmora.test"));
    model->signIn().password.set("not the password");
    run(model->signIn().unlock());
    EXPECT_EQ(model->phase.get(), Phase::locked("ada@velmora.test"));
    EXPECT_EQ(model->errorMessage.get(), std::optional<std::string>("Incorrect email or password."));
    // The message speaks of email and password only, but the form also starts to ask for the
    // Secret Key, and the typed password stays so it can be corrected.
    EXPECT_TRUE(model->signIn().needsSecretKey.get());
    EXPECT_EQ(model->signIn().password.get(), "not the password");
    // The busy flag has to clear on failure as well, since unlock() returns at once while it is
    // set and the form could not be tried again.
    EXPECT_FALSE(model->signIn().unlockBusy.get());
    EXPECT_FALSE(syncWait(facade->isUnlocked()));
}

TEST_F(UnlockForms, AnAccountWithoutAMasterPasswordMovesToTheEmergencyKitForm) {
    passwordlessAccountWithKnownKey("kim@velmora.test");
    arrange(Phase::locked("kim@velmora.test"));
    model->signIn().password.set("typed anyway");
    // Text left in the other form's field must be gone when that form opens, so it is filled
    // beforehand to make the clearing visible.
    model->recovery().recoveryKeyInput.set("left over");
    run(model->signIn().unlock());
    EXPECT_EQ(model->phase.get(), Phase::needsVaultKey());
    EXPECT_EQ(model->errorMessage.get(), std::nullopt);
    EXPECT_EQ(model->signIn().password.get(), "");
    EXPECT_EQ(model->recovery().recoveryKeyInput.get(), "");
    EXPECT_FALSE(model->signIn().unlockBusy.get());
}

TEST_F(UnlockForms, AnAccountWithoutAVaultMovesToMasterPasswordSetup) {
    // A user is created and signed in but no profile is inserted, which is how an account without
    // a vault looks to unlock().
    service->createUser("lee@velmora.test", hash, true);
    syncWait(manager->signIn("lee@velmora.test", hash));
    arrange(Phase::locked("lee@velmora.test"));
    // A different text in the email field shows that the move to setup replaces it with the
    // account's own address.
    model->email.set("someone typed this");
    model->signIn().password.set("typed");
    run(model->signIn().unlock());
    EXPECT_EQ(model->phase.get(), Phase::needsMasterPassword("lee@velmora.test"));
    EXPECT_EQ(model->email.get(), "lee@velmora.test");
    EXPECT_EQ(model->signIn().password.get(), "");
    EXPECT_EQ(model->errorMessage.get(), std::nullopt);
    EXPECT_FALSE(model->signIn().unlockBusy.get());
}

TEST_F(UnlockForms, ASecondPressWhileAnUnlockRunsReturnsAtOnce) {
    passwordAccount("ada@velmora.test");
    arrange(Phase::locked("ada@velmora.test"));
    model->signIn().password.set("wrong");
    // Spawning and running until idle takes the first unlock to the point where it waits for an
    // answer. The assertion on unlockBusy makes sure it has not finished yet, or the second press
    // would test nothing.
    JoinHandle<void> first = spawn(main, model->signIn().unlock());
    main.runUntilIdle();
    ASSERT_TRUE(model->signIn().unlockBusy.get());
    // A marker message: if the second unlock() cleared or set the error before returning, this
    // text would be lost.
    AccountViewModelArrangement(*model).setErrorMessage("the first attempt's");
    JoinHandle<void> second = spawn(main, model->signIn().unlock());
    main.runUntilIdle();
    // The second call changed nothing and did not wait for the facade.
    EXPECT_TRUE(second.isDone());
    EXPECT_EQ(model->errorMessage.get(), std::optional<std::string>("the first attempt's"));
    // The first attempt is run to its end so that no coroutine is still working on the model when
    // the test leaves.
    ASSERT_TRUE(runUntil([&] { return first.isDone(); }));
    EXPECT_FALSE(model->signIn().unlockBusy.get());
}

TEST_F(UnlockForms, TheUnlockActionsDoNothingOutsideTheirForms) {
    struct Case {
        const char* name;
        Phase phase;
        std::function<Task<void>(AccountViewModel&)> press;
    };
    const std::vector<Case> cases = {
        {"unlock while signed out", Phase::signedOut(), [](AccountViewModel& m) { return m.signIn().unlock(); }},
        {"unlock on the kit form", Phase::needsVaultKey(), [](AccountViewModel& m) { return m.signIn().unlock(); }},
        {"kit unlock on the unlock form", Phase::locked("ada@velmora.test"),
         [](AccountViewModel& m) { return m.recovery().unlockWithEmergencyKit(); }},
        {"biometric unlock while unlocked", Phase::unlocked(),
         [](AccountViewModel& m) { return m.signIn().unlockWithBiometrics(); }},
        {"leaving the kit form from the unlock form", Phase::locked("ada@velmora.test"),
         [](AccountViewModel& m) { return m.recovery().cancelVaultKeyPrompt(); }},
    };
    // A signed-in account is needed for the last row: had cancelVaultKeyPrompt() run outside its
    // form, the facade would no longer be signed in.
    passwordAccount("ada@velmora.test");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        arrange(c.phase);
        model->recovery().recoveryKeyInput.set("kept");
        // Counting transitions also catches a phase that changes and comes back, which comparing
        // phases would miss. The count is read after arrange(), so the arranging is left out.
        const std::uint64_t transitions = model->screen().phaseTransitions();
        run(c.press(*model));
        EXPECT_EQ(model->screen().phaseTransitions(), transitions);
        EXPECT_EQ(model->errorMessage.get(), std::nullopt);
        EXPECT_EQ(model->recovery().recoveryKeyInput.get(), "kept");
        EXPECT_TRUE(syncWait(facade->isSignedIn()));
    }
}

TEST_F(UnlockForms, TheRecoveryKeyOpensTheVaultTypedInGroupsOverLines) {
    passwordlessAccountWithKnownKey("kim@velmora.test");
    arrange(Phase::needsVaultKey());
    const std::string hex = AccountCrypto::recoveryKeyHex(recoveryKey);
    std::string typed = "  ";
    // Cuts the hex into groups of eight. With 64 digits, i runs from 0 to 56, and i % 32 is 24 at
    // i = 24 and i = 56, so a newline follows the fourth and eighth groups and a space and tab
    // follow the others. The text thus begins with spaces and ends with a newline.
    for (std::size_t i = 0; i < hex.size(); i += 8) typed += hex.substr(i, 8) + (i % 32 == 24 ? "\n" : " \t");
    model->recovery().recoveryKeyInput.set(typed);
    run(model->recovery().unlockWithEmergencyKit());
    EXPECT_EQ(model->phase.get(), Phase::unlocked());
    EXPECT_EQ(model->errorMessage.get(), std::nullopt);
    EXPECT_EQ(model->recovery().recoveryKeyInput.get(), "");
    EXPECT_FALSE(model->recovery().recoveryBusy.get());
    EXPECT_EQ(model->biometricUnlock().biometricSetupOffer.get(), std::nullopt);
    EXPECT_TRUE(syncWait(facade->isUnlocked()));
}

TEST_F(UnlockForms, AnotherAccountsRecoveryKeyKeepsTheFormAndTheText) {
    passwordlessAccountWithKnownKey("kim@velmora.test");
    arrange(Phase::needsVaultKey());
    // This key has the correct form, so the refusal comes from the key not fitting the vault and
    // not from how the text looks.
    const std::string other = AccountCrypto::recoveryKeyHex(AccountCrypto::generateRecoveryKey());
    model->recovery().recoveryKeyInput.set(other);
    run(model->recovery().unlockWithEmergencyKit());
    EXPECT_EQ(model->phase.get(), Phase::needsVaultKey());
    EXPECT_EQ(model->errorMessage.get(),
              std::optional<std::string>(
                  "That recovery key doesn't match this account. Check your Emergency Kit and try again."));
    EXPECT_EQ(model->recovery().recoveryKeyInput.get(), other);
    EXPECT_FALSE(model->recovery().recoveryBusy.get());
    EXPECT_FALSE(syncWait(facade->isUnlocked()));
}

TEST_F(UnlockForms, LeavingTheEmergencyKitFormSignsOutAndForgetsTheAccount) {
    passwordlessAccountWithKnownKey("kim@velmora.test");
    arrange(Phase::needsVaultKey());
    // The first-run choice is stored first, because the check that it has been removed would
    // otherwise pass without any removal.
    defaults->set(FirstRunAccountSync::accountChosenAtFirstRunKey, DefaultsValue(true));
    model->recovery().recoveryKeyInput.set("half typed");
    run(model->recovery().cancelVaultKeyPrompt());
    EXPECT_EQ(model->phase.get(), Phase::signedOut());
    EXPECT_EQ(model->recovery().recoveryKeyInput.get(), "");
    EXPECT_FALSE(defaults->objectForKey(FirstRunAccountSync::accountChosenAtFirstRunKey).has_value());
    EXPECT_TRUE(model->deviceList().devices.get().empty());
    EXPECT_FALSE(syncWait(facade->isSignedIn()));
}

TEST_F(UnlockForms, BiometricUnlockIsRefusedVisiblyAndLeavesThePhase) {
    passwordAccount("ada@velmora.test");
    for (const Phase& form : {Phase::locked("ada@velmora.test"), Phase::needsVaultKey()}) {
        arrange(form);
        // Both rounds expect the same text, so the message is cleared first; otherwise the first
        // round's message would satisfy the second.
        AccountViewModelArrangement(*model).setErrorMessage(std::nullopt);
        run(model->signIn().unlockWithBiometrics());
        EXPECT_EQ(model->phase.get(), form);
        EXPECT_EQ(model->errorMessage.get(),
                  std::optional<std::string>("Biometric unlock isn't available on this computer."));
        EXPECT_FALSE(model->biometricUnlock().biometricPromptBusy.get());
        EXPECT_FALSE(model->biometricUnlock().biometricUnlockEnabled.get());
    }
    AccountViewModelArrangement(*model).setErrorMessage(std::nullopt);
    run(model->biometricUnlock().setBiometricUnlock(true));
    EXPECT_EQ(model->errorMessage.get(), std::optional<std::string>("Biometric unlock isn't available on this computer."));
    AccountViewModelArrangement(*model).setErrorMessage(std::nullopt);
    // Only turning the setting on is refused with a message. Turning it off is accepted silently,
    // and the setting stays off either way.
    run(model->biometricUnlock().setBiometricUnlock(false));
    EXPECT_EQ(model->errorMessage.get(), std::nullopt);
    EXPECT_FALSE(model->biometricUnlock().biometricUnlockEnabled.get());
    EXPECT_FALSE(model->biometricUnlock().biometricPromptBusy.get());
}

} // namespace
} // namespace velmora
