// Account creation, the passwordless vault and the Emergency Kit regeneration over fakes: each
// failure at each step, and what it leaves done.
#include "tests/core/account_enrollment_creation/CreationFakes.hpp"

#include "platform/runtime/SleepFor.hpp"

#include <gtest/gtest.h>

namespace velmora {
namespace {

using namespace velmora::testing;
using Kind = AccountCreationOutcome::Kind;

// Turns the Recovery Key bytes of a kit back into the key type that the derivation takes.
SymmetricKey keyOf(const SecureBytes& bytes) { return SymmetricKey(std::span<const std::uint8_t>(bytes.data(), bytes.size())); }

// Each row breaks one step and then reads what the fakes kept, which pins the order of the steps:
// read the profile, keep a pending Secret Key, derive, set the password, insert the row, hold the
// key. A failed derivation, for example, leaves a pending key but no password, and a failed insert
// leaves both but no row.
TEST(AccountCreation, ANewAccountFailingAtEachStepLeavesWhatTheStepsBeforeItWrote) {
    struct Case {
        const char* label;
        std::function<void(CreationRig&)> setUp;
        std::string expectedEmail;
        std::string error;
        bool passwordSet;
        bool rowStored;
        // True for failures from the derivation onward. The Secret Key is put away before it is
        // first used, so a retry can find the one that the password hash was made with.
        bool pendingLeft;
        bool unlocked;
    };
    const std::vector<Case> cases = {
        {"created", [](CreationRig&) {}, creationEmail, "none", true, true, false, true},
        {"another spelling of the address", [](CreationRig&) {}, "  ADA@Velmora.test\n", "none", true, true, false,
         true},
        {"a blank expected address", [](CreationRig&) {}, " \n", "notSignedIn", false, false, false, false},
        {"another account's address", [](CreationRig&) {}, "grace@velmora.test", "notSignedIn", false, false, false,
         false},
        {"a session without an address",
         [](CreationRig& r) {
             // Replaces the rig's session with one whose address is only blanks. The fake ignores
             // the credentials, so the "hash" passed to signIn has no meaning.
             r.auth->signInAnswer = r.session(creationUser, std::string(" \n"));
             r.time.run(r.sessions->signIn(creationEmail, "hash"));
         },
         creationEmail, "emailUnavailable", false, false, false, false},
        {"the profile cannot be read", [](CreationRig& r) { r.profiles->fail("fetch", serverError(500)); },
         creationEmail, "profile 500", false, false, false, false},
        {"the pending Secret Key cannot be kept", [](CreationRig& r) { r.keychain->refuseReads = true; },
         creationEmail, "keychain", false, false, false, false},
        {"the key derivation fails", [](CreationRig& r) { r.kdf->fails = true; }, creationEmail, "malformed: refused",
         false, false, true, false},
        {"the identity service refuses the password",
         [](CreationRig& r) {
             // Refused after the derivation and before the password is stored, so the pending key
             // is the only thing left behind.
             r.auth->passwordFailure = std::make_exception_ptr(AccountAuthError::passwordRejected("too short"));
         },
         creationEmail, "passwordRejected", false, false, true, false},
        {"the insert fails", [](CreationRig& r) { r.profiles->fail("insert", serverError(503)); }, creationEmail,
         "profile 503", true, false, true, false},
        {"the insert lands but its answer is lost",
         [](CreationRig& r) { r.profiles->fail("insert", serverError(502), true); }, creationEmail, "profile 502",
         true, true, true, false},
        {"another computer stored a row first",
         [](CreationRig& r) {
             // The hook puts the row in place after the flow's first read found none, so the
             // conflict shows only at the insert. By then the password has been changed, which is
             // why this row expects passwordSet.
             r.profiles->duringInsert = [&r]() -> Task<void> {
                 r.profiles->row = AccountProfile(std::nullopt, std::nullopt, std::nullopt, std::nullopt, 1);
                 co_return;
             };
         },
         creationEmail, "alreadyExists", true, true, true, false},
        // Best effort after the vault exists.
        {"the terms record fails at the service", [](CreationRig& r) { r.profiles->fail("terms", serverError(500)); },
         creationEmail, "none", true, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        CreationRig rig;
        c.setUp(rig);
        const auto [outcome, error] = rig.create(creationPassword, c.expectedEmail);
        EXPECT_EQ(creationError(error), c.error);
        // The checks below read the pending key through the same keychain, so the refusal has to
        // be lifted first.
        rig.keychain->refuseReads = false;
        EXPECT_EQ(rig.auth->password.has_value(), c.passwordSet);
        EXPECT_EQ(rig.profiles->row.has_value(), c.rowStored);
        EXPECT_EQ(rig.secretKeys->pending(creationEmail).has_value(), c.pendingLeft);
        EXPECT_EQ(rig.isUnlocked(), c.unlocked);
        if (!error) {
            ASSERT_TRUE(outcome);
            EXPECT_EQ(outcome->kind, Kind::created);
            // Both must be there before the lines below dereference them.
            ASSERT_TRUE(outcome->recoveryKey && outcome->secretKey);
            EXPECT_EQ(outcome->recoveryKey->size(), 32u);
            // Shows that the key handed to the user opens the wrap in the stored row, and that it
            // opens to the vault key the session now holds.
            EXPECT_TRUE(rig.recoveryOpens(*outcome->recoveryKey));
            // On success the pending Secret Key becomes the current one, and it is the same one
            // the caller is shown.
            EXPECT_EQ(rig.secretKeys->current(creationEmail), outcome->secretKey);
            // The password at the service is the hash of the password and this Secret Key.
            EXPECT_EQ(rig.auth->password,
                      AccountCrypto::authHashStringV2(rig.keysV2(creationPassword, *outcome->secretKey).masterKey));
            const AccountProfile& row = *rig.profiles->row;
            EXPECT_EQ(row.kdfParams, AccountKDFParams::forLoginV2(creationEmail));
            EXPECT_EQ(row.keyEpoch, 1u);
            EXPECT_EQ(row.iCloudKeyBackupOff, false);
            EXPECT_FALSE(row.protectedVaultKeyPRF.has_value());
            // Computed from the held key, so a row that committed to any other vault key would
            // fail here.
            EXPECT_EQ(row.vaultKeyCommitment,
                      AccountCrypto::vaultKeyCommitment(*rig.sessions->vaultKey(creationUser), creationUser));
            EXPECT_EQ(rig.terms->dates, std::vector<std::string>{"2026-11-21"});
            // The device registration is not finished when the creation answers; the executor has
            // to run dry before the list can be checked.
            rig.time.executor.runUntilIdle();
            EXPECT_EQ(rig.devices->registered, std::vector<std::string>{"Ada's desk|Linux"});
        } else {
            // A failed creation must leave no trace of accepted terms or of a registered device,
            // whichever step failed.
            EXPECT_TRUE(rig.terms->dates.empty());
            EXPECT_TRUE(rig.devices->registered.empty());
        }
    }
}

TEST(AccountCreation, TheTermsAreRecordedHereAndAtTheServiceAndAFailureThereIsOnlyLogged) {
    CreationRig rig;
    ASSERT_FALSE(rig.create().second);
    // This check uses the constant and the next one the literal, so together they pin the
    // constant's value. Whoever changes the terms date has to update the literals in these tests
    // as well.
    EXPECT_EQ(rig.terms->dates, std::vector<std::string>{TermsAcceptance::currentTermsDate});
    EXPECT_EQ(rig.profiles->termsRecorded, std::vector<std::string>{"2026-11-21"});

    CreationRig refused;
    refused.profiles->fail("terms", serverError(500));
    ASSERT_FALSE(refused.create().second);
    // The record on this computer does not depend on the service: it is kept although the call to
    // the service failed.
    EXPECT_EQ(refused.terms->dates, std::vector<std::string>{"2026-11-21"});
    EXPECT_TRUE(refused.profiles->termsRecorded.empty());
}

TEST(AccountCreation, ARetryAfterAFailureBeforeTheInsertReusesThePendingSecretKey) {
    CreationRig rig;
    // One script only, so it is used up by the first attempt and the second insert goes through.
    rig.profiles->fail("insert", serverError(503));
    ASSERT_TRUE(rig.create().second);
    const std::optional<std::string> pending = rig.secretKeys->pending(creationEmail);
    ASSERT_TRUE(pending);
    const auto [outcome, error] = rig.create();
    ASSERT_FALSE(error) << creationError(error);
    EXPECT_EQ(outcome->kind, Kind::created);
    // The first attempt already stored a password hash made with the pending key. With the same
    // key the retry derives the same hash, which the service reports as unchanged; a new key would
    // have changed the password a second time.
    EXPECT_EQ(outcome->secretKey, pending);
}

TEST(AccountCreation, TheHoldRefusedStillAnswersTheKitAndSkipsTheHookAndTheRegistration) {
    CreationRig rig;
    int hookRuns = 0;
    // Counts the runs so the test can show that the hook stays idle when the vault key is not
    // held.
    rig.enrollment->setAfterHoldingVaultKey([&hookRuns]() -> Task<void> {
        ++hookRuns;
        co_return;
    });
    // Another account signs in while the row is being stored.
    rig.profiles->duringInsert = [&rig]() -> Task<void> {
        auto signingOut = rig.sessions->signOut();
        co_await std::move(signingOut);
    };
    const auto [outcome, error] = rig.create();
    ASSERT_FALSE(error) << creationError(error);
    // The row is already stored when the hold is refused, with a recovery wrap that this key
    // opens. An error at this point would keep that key from the user.
    EXPECT_EQ(outcome->kind, Kind::created);
    EXPECT_TRUE(outcome->recoveryKey.has_value());
    EXPECT_EQ(hookRuns, 0);
    // Run dry first, or an empty list would only mean that the registration had not had its turn
    // yet.
    rig.time.executor.runUntilIdle();
    EXPECT_TRUE(rig.devices->registered.empty());

    // Accepted: the hook runs once, before the registration, and is gone afterwards.
    CreationRig accepted;
    // Each entry notes how many devices were registered when the hook ran, so "hook, 0 registered"
    // proves the order and not just that both happened.
    std::vector<std::string> order;
    accepted.enrollment->setAfterHoldingVaultKey([&]() -> Task<void> {
        order.push_back("hook, " + std::to_string(accepted.devices->registered.size()) + " registered");
        co_return;
    });
    ASSERT_FALSE(accepted.create().second);
    accepted.time.executor.runUntilIdle();
    EXPECT_EQ(order, std::vector<std::string>{"hook, 0 registered"});
    EXPECT_EQ(accepted.devices->registered.size(), 1u);
    ASSERT_FALSE(accepted.create().second); // resumed: nothing left to run
    // The second creation finds the finished account. The hook was used up by the first hold, so
    // the count stays at one.
    EXPECT_EQ(order.size(), 1u);
}

// With a row already stored, creation tries to open it with the typed password and the keys kept
// here. If that works the account counts as already set up; if not, the caller gets an error and
// the vault stays locked.
TEST(AccountCreation, AResumedAccountOpensWithTheKeysThisComputerHas) {
    struct Case {
        const char* label;
        // Prepares the row and this computer's keys; answers the Secret Key the row was made with.
        std::function<void(CreationRig&)> setUp;
        std::string error;
        // Empty for rows that end in an error; the checks on the outcome are then skipped.
        std::optional<Kind> kind;
        bool unlocked;
    };
    // Shared by the table's lambdas through a reference capture, so it has to be declared before
    // the table and outlive it.
    const std::string otherKey = AccountSecretKey::generate(creationEmail);
    const std::vector<Case> cases = {
        {"the current Secret Key opens it: already set up",
         [&](CreationRig& r) {
             r.secretKeys->setCurrent(otherKey, creationEmail);
             r.rowUnder(r.keysV2(creationPassword, otherKey));
         },
         "none", Kind::alreadySetUp, true},
        {"a wrong password", [&](CreationRig& r) {
             // The Secret Key fits, so the password alone is what keeps the row shut.
             r.secretKeys->setCurrent(otherKey, creationEmail);
             r.rowUnder(r.keysV2("another password", otherKey));
         },
         "alreadyExists", std::nullopt, false},
        {"another computer's Secret Key",
         [&](CreationRig& r) { r.rowUnder(r.keysV2(creationPassword, AccountSecretKey::generate(creationEmail))); },
         "alreadyExists", std::nullopt, false},
        {"a passwordless row",
         [&](CreationRig& r) {
             // A row without parameters or wraps gives the password nothing to open. The check at
             // the end of the loop shows that the flow notices this before it derives anything.
             r.profiles->row = AccountProfile(std::nullopt, std::nullopt, std::nullopt, std::nullopt, 1);
         },
         "alreadyExists", std::nullopt, false},
        {"a version-1 row while a current Secret Key is stored",
         [&](CreationRig& r) {
             // The password would open this row, as the next case shows. The stored Secret Key
             // does not fit a version-1 row, and the flow refuses instead of ignoring the key.
             r.secretKeys->setCurrent(otherKey, creationEmail);
             r.rowUnder(r.keysV1(creationPassword));
         },
         "versionMismatch", std::nullopt, false},
        // The move to version 2 is not available here: logged, and the vault opens as it is.
        {"a version-1 row", [&](CreationRig& r) { r.rowUnder(r.keysV1(creationPassword)); }, "none",
         Kind::alreadySetUp, true},
        {"the row cannot be read", [&](CreationRig& r) {
             // The password fits, so the error can only come from the read. It must be reported as
             // it is and not be taken for a missing or foreign row.
             r.rowUnder(r.keysV1(creationPassword));
             r.profiles->fail("fetch", serverError(500));
         },
         "profile 500", std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        CreationRig rig;
        c.setUp(rig);
        // Both values are taken after setUp, because setUp itself sets the password and derives
        // keys with the same counter.
        const std::optional<std::string> passwordBefore = rig.auth->password;
        const int derivationsBefore = rig.kdf->derivations;
        const auto [outcome, error] = rig.create();
        EXPECT_EQ(creationError(error), c.error);
        EXPECT_EQ(rig.isUnlocked(), c.unlocked);
        if (c.kind) {
            ASSERT_TRUE(outcome);
            EXPECT_EQ(outcome->kind, *c.kind);
            EXPECT_FALSE(outcome->showsEmergencyKit());
            // The held key is the one wrapped in the existing row, so resuming did not mint a new
            // vault.
            EXPECT_TRUE(rig.heldIs(rig.vaultKey));
            // The password was already this hash: "unchanged" counted as done.
            EXPECT_EQ(rig.auth->password, passwordBefore);
            // The terms are recorded for a resumed account too, once per call.
            EXPECT_EQ(rig.terms->dates.size(), 1u);
        }
        // Found by its text, so the label here and the one in the table must stay identical.
        if (std::string(c.label) == "a passwordless row") {
            EXPECT_EQ(rig.kdf->derivations, derivationsBefore);
        }
    }
}

TEST(AccountCreation, AResumeAfterALostInsertAnswerReplacesTheUnseenRecoveryKey) {
    CreationRig rig;
    // The last argument makes the row land before the error is thrown. The caller gets an
    // exception and no outcome, so nobody has seen the Recovery Key that fits the stored wrap.
    rig.profiles->fail("insert", serverError(504), true);
    ASSERT_EQ(creationError(rig.create().second), "profile 504");
    // Copied now, because the second call replaces the wrap in the row.
    const AccountCrypto::WrappedKey firstWrap = *rig.profiles->row->protectedVaultKeyRecovery;
    const std::string pending = *rig.secretKeys->pending(creationEmail);

    const auto [outcome, error] = rig.create();
    ASSERT_FALSE(error) << creationError(error);
    // The kit failure is printed here because a kit that could not be replaced comes back inside
    // the outcome, not as an error.
    ASSERT_EQ(outcome->kind, Kind::resumedWithNewEmergencyKit) << creationError(outcome->kitFailure);
    EXPECT_TRUE(outcome->showsEmergencyKit());
    ASSERT_TRUE(outcome->kit);
    const RegeneratedEmergencyKit& kit = *outcome->kit;
    EXPECT_TRUE(kit.hasMasterPassword);
    EXPECT_EQ(kit.email, creationEmail);
    // Only the Recovery Key is new. The Secret Key stays, since the stored password and the
    // password wrap were both made with it.
    EXPECT_EQ(kit.secretKey, pending);
    EXPECT_EQ(outcome->secretKey, pending);
    // The pending key became the account's; the new Recovery Key opens the row, the earlier wrap
    // is gone, and the new key does not open it.
    EXPECT_EQ(rig.secretKeys->current(creationEmail), pending);
    EXPECT_FALSE(rig.secretKeys->pending(creationEmail).has_value());
    EXPECT_TRUE(rig.recoveryOpens(kit.recoveryKey));
    EXPECT_NE(*rig.profiles->row->protectedVaultKeyRecovery, firstWrap);
    // Tried on the old wrap to show that a fresh Recovery Key was made, instead of the lost one
    // being used again.
    EXPECT_THROW(AccountCrypto::unwrapVaultKey(firstWrap, AccountCrypto::deriveRecoveryKEK(keyOf(kit.recoveryKey)),
                                               creationUser),
                 AccountCryptoError);
    EXPECT_TRUE(rig.auth->windowOpen);
    // The resume opened the window itself, with the password it was given, and needed a single
    // challenge for it.
    EXPECT_EQ(rig.auth->challenges, 1);

    // Once done, a further call has nothing to replace.
    const auto [again, againError] = rig.create();
    ASSERT_FALSE(againError);
    // The Secret Key has moved from pending to current, so the row opens as in the first case of
    // the table above and the new Recovery Key is left alone.
    EXPECT_EQ(again->kind, Kind::alreadySetUp);
}

// The recovery wrap stays as it was in both cases, but the account is open and usable. So the
// failure travels in the outcome beside the Secret Key, and the call itself does not fail.
TEST(AccountCreation, AResumeWhoseRecoveryKeyCannotBeReplacedSaysTheKitIsOwed) {
    const struct {
        const char* label;
        std::function<void(CreationRig&)> breakIt;
        std::string kitFailure;
    } cases[] = {
        {"the window cannot be opened and the write is refused",
         [](CreationRig& r) { r.auth->challengeFailure = std::make_exception_ptr(AccountAuthError::server(503, "")); },
         "server 503"},
        {"the write fails and did not land",
         [](CreationRig& r) { r.profiles->fail("recovery", serverError(500)); }, "writeNotConfirmed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        CreationRig rig;
        rig.profiles->fail("insert", serverError(504), true);
        ASSERT_TRUE(rig.create().second);
        const AccountCrypto::WrappedKey firstWrap = *rig.profiles->row->protectedVaultKeyRecovery;
        const std::string pending = *rig.secretKeys->pending(creationEmail);
        // Applied after the first creation, so that the scripted failure meets the resume and not
        // the run that prepares it.
        c.breakIt(rig);
        const auto [outcome, error] = rig.create();
        ASSERT_FALSE(error) << creationError(error);
        EXPECT_EQ(outcome->kind, Kind::resumedEmergencyKitOwed);
        EXPECT_FALSE(outcome->showsEmergencyKit());
        EXPECT_EQ(creationError(outcome->kitFailure), c.kitFailure);
        EXPECT_EQ(outcome->secretKey, pending);
        // The account itself is finished and open; only the kit is owed.
        EXPECT_TRUE(rig.isUnlocked());
        EXPECT_EQ(rig.secretKeys->current(creationEmail), pending);
        // The old wrap must survive a failed replacement unchanged.
        EXPECT_EQ(*rig.profiles->row->protectedVaultKeyRecovery, firstWrap);

        // Regenerating afterwards, with the password, delivers it.
        const auto [kit, kitError] = rig.regenerate(std::nullopt, creationPassword);
        ASSERT_FALSE(kitError) << creationError(kitError);
        EXPECT_TRUE(rig.recoveryOpens(kit->recoveryKey));
    }
}

// Both flows change keys on one account, so they take turns. Run side by side, the regeneration
// could read a profile that the creation had not stored yet.
TEST(AccountCreation, AKitRegenerationWaitsForTheCreationThatHoldsTheKeyChangeTurn) {
    CreationRig rig;
    std::vector<std::string> order;
    // The row takes ten (virtual) seconds to store.
    rig.profiles->duringInsert = [&rig, &order]() -> Task<void> {
        order.push_back("insert starts");
        // Suspends until the test moves the clock, which leaves the creation parked in the middle
        // of its insert for as long as the checks need.
        co_await sleepFor(rig.time.executor, std::chrono::seconds(10));
        order.push_back("insert ends");
    };
    JoinHandle<AccountCreationOutcome> creating =
        rig.time.start(rig.enrollment->creation().createAccountAfterEmailVerification(creationPassword, creationEmail));
    ASSERT_EQ(order, std::vector<std::string>{"insert starts"});
    // The hook runs before the store notes the insert, so that call is not in this count yet. It
    // must not grow while the regeneration waits.
    const std::size_t callsBefore = rig.profiles->calls.size();
    JoinHandle<RegeneratedEmergencyKit> regenerating =
        rig.time.start(rig.enrollment->creation().regenerateEmergencyKit(std::nullopt, creationPassword));
    // Not a step of it runs while the creation holds the turn.
    EXPECT_FALSE(regenerating.isDone());
    EXPECT_EQ(rig.profiles->calls.size(), callsBefore);
    // Ten seconds end the insert. Running until idle then lets the creation finish and the waiting
    // regeneration take its turn.
    rig.time.executor.advance(std::chrono::seconds(10));
    rig.time.executor.runUntilIdle();
    // result() is read only after both are known to be done; a flow that is stuck fails here.
    ASSERT_TRUE(creating.isDone() && regenerating.isDone());
    const AccountCreationOutcome created = creating.result();
    const RegeneratedEmergencyKit kit = regenerating.result();
    // It ran on the finished account: its key replaced the creation's.
    EXPECT_TRUE(rig.recoveryOpens(kit.recoveryKey));
    // The creation's kit was right when it was made, but one row holds one recovery wrap and the
    // later write wins.
    EXPECT_FALSE(rig.recoveryOpens(*created.recoveryKey));
}

TEST(AccountCreation, AccountsSwitchedOffAskNothing) {
    CreationRig rig;
    // A second facade over the rig's collaborators, with several left unset. The refusal comes
    // before any of them would be needed.
    AccountEnrollment::Dependencies d;
    d.sessions = rig.sessions;
    d.profiles = rig.profiles;
    d.deviceIdentity = rig.deviceIdentity;
    d.kdf = rig.kdf;
    d.secretKeys = rig.secretKeys;
    // Decides the switch directly, so the test does not depend on settings or on the environment.
    d.capabilityOverride = false;
    d.executor = &rig.time.executor;
    const auto off = AccountEnrollment::make(std::move(d));
    EXPECT_EQ(creationError(rig.attempt(off->creation().createAccountAfterEmailVerification(creationPassword, creationEmail)).second),
              "accountCapabilityDisabled");
    EXPECT_EQ(creationError(rig.attempt(off->creation().enrollPasswordless()).second), "accountCapabilityDisabled");
    EXPECT_EQ(creationError(rig.attempt(off->creation().regenerateEmergencyKit(std::nullopt, creationPassword)).second),
              "accountCapabilityDisabled");
    // No store call and no derivation: each of the three entries refuses before it reads a profile
    // or works on a key.
    EXPECT_TRUE(rig.profiles->calls.empty());
    EXPECT_EQ(rig.kdf->derivations, 0);
}

// --- the passwordless vault ---

TEST(PasswordlessVault, TheInsertAndWhatARefusedInsertTurnsOutToBe) {
    // After a failed insert the flow reads the row again to learn what happened. Its own row means
    // success, another vault's row means alreadyExists, and no row or an unreadable one means the
    // insert's own error.
    const struct {
        const char* label;
        std::function<void(CreationRig&)> setUp;
        std::string error;
        bool unlocked;
    } cases[] = {
        {"minted", [](CreationRig&) {}, "none", true},
        {"the account already has a row",
         [](CreationRig& r) { r.profiles->row = AccountProfile(std::nullopt, std::nullopt, std::nullopt, std::nullopt, 1); },
         "malformed: account already enrolled", false},
        {"the row cannot be read", [](CreationRig& r) { r.profiles->fail("fetch", serverError(500)); }, "profile 500",
         false},
        {"the insert fails and nothing landed", [](CreationRig& r) { r.profiles->fail("insert", serverError(500)); },
         "profile 500", false},
        {"the insert's answer is lost but the row landed",
         [](CreationRig& r) { r.profiles->fail("insert", serverError(502), true); }, "none", true},
        {"another computer stored its vault first",
         [](CreationRig& r) {
             // Stored between the flow's first read and its insert. The wrap holds another vault
             // key under another Recovery Key, so the flow must not take the row for its own.
             r.profiles->duringInsert = [&r]() -> Task<void> {
                 r.profiles->row = AccountProfile(
                     std::nullopt, std::nullopt,
                     AccountCrypto::wrapVaultKey(r.vaultKey, AccountCrypto::deriveRecoveryKEK(r.earlierRecoveryKey),
                                                 creationUser, 1),
                     std::nullopt, 1);
                 co_return;
             };
         },
         "alreadyExists", false},
        {"the insert fails and the read after it fails too: the insert's error",
         [](CreationRig& r) {
             // Two scripts in the "fetch" queue: the null one lets the first read pass and find no
             // row, and the 500 meets the read after the failed insert. The insert's 503 is
             // reported because it is the original cause.
             r.profiles->fail("insert", serverError(503));
             r.profiles->fail("fetch", nullptr); // the first read finds no row
             r.profiles->fail("fetch", serverError(500));
         },
         "profile 503", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        CreationRig rig;
        c.setUp(rig);
        const auto [recoveryKey, error] = rig.attempt(rig.enrollment->creation().enrollPasswordless());
        EXPECT_EQ(creationError(error), c.error);
        EXPECT_EQ(rig.isUnlocked(), c.unlocked);
        if (!error) {
            ASSERT_TRUE(recoveryKey);
            EXPECT_EQ(recoveryKey->size(), 32u);
            EXPECT_TRUE(rig.recoveryOpens(*recoveryKey));
            const AccountProfile& row = *rig.profiles->row;
            // Neither derivation parameters nor a password wrap: of the two wraps, only the
            // recovery wrap exists, so the Recovery Key in the answer matters all the more.
            EXPECT_FALSE(row.kdfParams.has_value());
            EXPECT_FALSE(row.protectedVaultKey.has_value());
            EXPECT_EQ(row.keyEpoch, 1u);
            EXPECT_EQ(row.iCloudKeyBackupOff, false);
            // Taken from the held key, so equality shows that the row and the session are about
            // the same vault key.
            const auto commitment = AccountCrypto::vaultKeyCommitment(*rig.sessions->vaultKey(creationUser), creationUser);
            EXPECT_EQ(row.vaultKeyCommitment, commitment);
            EXPECT_FALSE(rig.ledger->hasConflict(creationUser));
            EXPECT_EQ(rig.terms->dates, std::vector<std::string>{"2026-11-21"});
            EXPECT_EQ(rig.profiles->termsRecorded, std::vector<std::string>{"2026-11-21"});
            rig.time.executor.runUntilIdle();
            // Holding the new key also registers this computer, exactly once.
            EXPECT_EQ(rig.devices->registered.size(), 1u);
        } else {
            // No terms are recorded unless the vault exists, whether the failure came from the
            // read or from the insert.
            EXPECT_TRUE(rig.terms->dates.empty());
        }
    }
}

TEST(PasswordlessVault, AHoldRefusedStillAnswersTheRecoveryKey) {
    CreationRig rig;
    // The sign-out falls in the middle of the insert: the row is stored afterwards, but there is
    // no longer a session that could hold its key.
    rig.profiles->duringInsert = [&rig]() -> Task<void> {
        auto signingOut = rig.sessions->signOut();
        co_await std::move(signingOut);
    };
    const auto [recoveryKey, error] = rig.attempt(rig.enrollment->creation().enrollPasswordless());
    ASSERT_FALSE(error) << creationError(error);
    // The Recovery Key is answered all the same, because the stored row has no password wrap to
    // fall back on.
    EXPECT_EQ(recoveryKey->size(), 32u);
    // The key was not held, so the vault is locked here and no device is registered.
    EXPECT_FALSE(rig.isUnlocked());
    rig.time.executor.runUntilIdle();
    EXPECT_TRUE(rig.devices->registered.empty());
}

// --- the Emergency Kit regeneration ---

TEST(EmergencyKitRegeneration, EachRefusalAndWhatIsWritten) {
    // One Secret Key for the whole table, so the check on the kit can compare against it for every
    // successful row.
    const std::string secretKey = AccountSecretKey::generate(creationEmail);
    struct Case {
        const char* label;
        std::function<void(CreationRig&)> setUp;
        std::optional<std::string> password;
        std::string error;
        // Whether the recovery wrap in the row changed, even where the caller sees an error.
        bool written;
        // Requests made by the regeneration itself, failed ones included. The zero for a wrong
        // password shows that it is turned down before the service is asked for a challenge.
        int challenges;
    };
    // The healthy starting point: a version-2 row, its Secret Key on this computer and the vault
    // key held. Most rows call this first and then spoil one thing.
    const auto account = [secretKey](CreationRig& r) {
        r.secretKeys->setCurrent(secretKey, creationEmail);
        r.rowUnder(r.keysV2(creationPassword, secretKey));
        r.holding();
    };
    const std::vector<Case> cases = {
        {"with the password: a window opens and the wrap is written", account, creationPassword, "none", true, 1},
        {"with the password and a window already open: no challenge",
         [&](CreationRig& r) {
             account(r);
             // Opens the window ahead of time. This makes a challenge of its own, which is not
             // charged to the row because counting starts after setUp.
             ASSERT_NO_THROW(r.time.run(r.sessions->proveSessionReauth(
                 SessionReauthPurpose::keys, *r.auth->password, creationUser, std::nullopt)));
         },
         creationPassword, "none", true, 0},
        {"without a password or a window", account, std::nullopt, "reauthRequired", false, 0},
        {"the vault is locked",
         [&](CreationRig& r) {
             // The same account without the call to holding, so the session has no vault key that
             // could be wrapped again.
             r.secretKeys->setCurrent(secretKey, creationEmail);
             r.rowUnder(r.keysV2(creationPassword, secretKey));
         },
         creationPassword, "unwrapFailed", false, 0},
        {"a wrong password", account, std::string("not it"), "reauthFailed", false, 0},
        {"no profile",
         [&](CreationRig& r) {
             account(r);
             // Removed after the account is set up, so the vault key is still held and the missing
             // row is the only thing wrong.
             r.profiles->row.reset();
         },
         creationPassword, "notSignedIn", false, 0},
        {"a passwordless account given a password",
         [&](CreationRig& r) {
             // There is a commitment for the held key but nothing made from a password, so the
             // given password cannot be checked or used to open a window.
             r.profiles->row = AccountProfile(std::nullopt, std::nullopt, std::nullopt, std::nullopt, 1,
                                              AccountCrypto::vaultKeyCommitment(r.vaultKey, creationUser));
             r.holding();
         },
         creationPassword, "reauthUnavailable", false, 0},
        {"a version-2 account without its Secret Key here",
         [&](CreationRig& r) {
             account(r);
             // The row and the password are still right, but a version-2 master key cannot be
             // derived without the Secret Key.
             r.secretKeys->remove(creationEmail);
         },
         creationPassword, "needed", false, 0},
        {"the password opens another vault key than the one held",
         [&](CreationRig& r) {
             account(r);
             // The same keys as in the row, so the wrap opens without an error. Only the
             // comparison with the held key can reveal that it contains a different vault key.
             const PasswordKeys keys = r.keysV2(creationPassword, secretKey);
             r.profiles->row->protectedVaultKey =
                 AccountCrypto::wrapVaultKey(SymmetricKey::random(), keys.kek(), creationUser, 1);
         },
         creationPassword, "unwrapFailed", false, 0},
        {"the window fails to open: its error when the write is refused",
         [&](CreationRig& r) {
             account(r);
             // The write is refused because the window stayed shut, but the caller is told the
             // cause, the 503 from the challenge.
             r.auth->challengeFailure = std::make_exception_ptr(AccountAuthError::server(503, ""));
         },
         creationPassword, "server 503", false, 1},
        {"the write answers no row", [&](CreationRig& r) {
             account(r);
             // A definite answer, unlike a server failure, so it reaches the caller unchanged.
             r.profiles->fail("recovery", std::make_exception_ptr(AccountProfileError::noRowMatched()));
         },
         creationPassword, "noRowMatched", false, 1},
        {"the write's answer is lost but it landed", [&](CreationRig& r) {
             account(r);
             // The new wrap is in the row although the call failed. The flow finds it there and
             // hands over the kit as a success.
             r.profiles->fail("recovery", serverError(502), true);
         },
         creationPassword, "none", true, 1},
        {"the write fails and did not land", [&](CreationRig& r) {
             account(r);
             r.profiles->fail("recovery", serverError(500));
         },
         creationPassword, "writeNotConfirmed", false, 1},
        {"the write fails and the profile cannot be read again", [&](CreationRig& r) {
             account(r);
             // The write does not land, but the read that would show this fails as well, so the
             // flow can claim neither success nor failure.
             r.profiles->fail("recovery", serverError(500));
             r.profiles->fail("fetch", nullptr); // the flow's own read
             r.profiles->fail("fetch", serverError(500));
         },
         creationPassword, "writeOutcomeUnknown", false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        CreationRig rig;
        c.setUp(rig);
        const int challengesBefore = rig.auth->challenges;
        // Without a row both this and the later value are empty, so the case with no profile
        // counts as nothing written.
        const auto before = rig.profiles->row ? rig.profiles->row->protectedVaultKeyRecovery : std::nullopt;
        const auto [kit, error] = rig.regenerate(std::nullopt, c.password);
        EXPECT_EQ(creationError(error), c.error);
        EXPECT_EQ(rig.auth->challenges - challengesBefore, c.challenges);
        const auto after = rig.profiles->row ? rig.profiles->row->protectedVaultKeyRecovery : std::nullopt;
        // Compares the wraps instead of looking at calls, so a write whose answer was lost still
        // counts as written.
        EXPECT_EQ(after != before, c.written);
        if (!error) {
            ASSERT_TRUE(kit);
            EXPECT_TRUE(rig.recoveryOpens(kit->recoveryKey));
            // The write replaces the wrap, so the earlier Recovery Key no longer opens the
            // account.
            EXPECT_FALSE(rig.recoveryOpens(bytesOf(rig.earlierRecoveryKey)));
            EXPECT_EQ(kit->secretKey, secretKey);
            EXPECT_TRUE(kit->hasMasterPassword);
            EXPECT_EQ(kit->email, creationEmail);
        }
    }
}

TEST(EmergencyKitRegeneration, ALockedVaultAsksNothingAndTheKitShowsTheRightSecretKey) {
    CreationRig locked;
    const std::string secretKey = AccountSecretKey::generate(creationEmail);
    locked.secretKeys->setCurrent(secretKey, creationEmail);
    locked.rowUnder(locked.keysV2(creationPassword, secretKey));
    // keysV2 above used the same counter, so it is set back to make the zero below speak for the
    // regeneration alone.
    locked.kdf->derivations = 0;
    EXPECT_EQ(creationError(locked.regenerate(std::nullopt, creationPassword).second), "unwrapFailed");
    // The missing vault key is noticed before the profile is read, so a locked vault costs neither
    // a request nor a slow derivation.
    EXPECT_TRUE(locked.profiles->calls.empty());
    EXPECT_EQ(locked.kdf->derivations, 0);

    // A key just established is shown in its canonical form; without one, this computer's key.
    CreationRig rig;
    rig.secretKeys->setCurrent(secretKey, creationEmail);
    rig.rowUnder(rig.keysV2(creationPassword, secretKey));
    rig.holding();
    std::string typed = secretKey;
    // tolower is undefined for negative values, hence the detour through unsigned char.
    for (char& ch : typed) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    const auto [proven, provenError] = rig.regenerate(typed, creationPassword);
    ASSERT_FALSE(provenError) << creationError(provenError);
    // The key was passed in lower case and comes back as generate() spelled it, so the kit shows
    // the canonical form and not what was typed.
    EXPECT_EQ(proven->secretKey, secretKey);

    // Two in a row: two Recovery Keys, and only the last opens the stored wrap.
    const auto [second, secondError] = rig.regenerate(std::nullopt, std::nullopt);
    ASSERT_FALSE(secondError) << creationError(secondError);
    EXPECT_NE(second->recoveryKey, proven->recoveryKey);
    EXPECT_TRUE(rig.recoveryOpens(second->recoveryKey));
    EXPECT_FALSE(rig.recoveryOpens(proven->recoveryKey));
    EXPECT_EQ(second->secretKey, secretKey);
    // Regeneration wraps the same vault key again. The key itself does not change, so its epoch
    // stays at 1.
    EXPECT_EQ(rig.profiles->row->keyEpoch, 1u);

    // A passwordless account's kit: no Secret Key, no master password.
    CreationRig passwordless;
    ASSERT_FALSE(passwordless.attempt(passwordless.enrollment->creation().enrollPasswordless()).second);
    // Without a password there is no proof that could open the window, so the flag is set by hand.
    passwordless.auth->windowOpen = true; // as after an e-mailed code
    const auto [kit, kitError] = passwordless.regenerate(std::nullopt, std::nullopt);
    ASSERT_FALSE(kitError) << creationError(kitError);
    EXPECT_FALSE(kit->hasMasterPassword);
    // A passwordless account never had a Secret Key, so the kit leaves it out instead of inventing
    // one.
    EXPECT_FALSE(kit->secretKey.has_value());
    EXPECT_TRUE(passwordless.recoveryOpens(kit->recoveryKey));
}

TEST(EmergencyKitRegeneration, CancellingWhileTheWindowOpensWritesNothing) {
    CreationRig rig;
    const std::string secretKey = AccountSecretKey::generate(creationEmail);
    rig.secretKeys->setCurrent(secretKey, creationEmail);
    rig.rowUnder(rig.keysV2(creationPassword, secretKey));
    rig.holding();
    // Declared before the hook that captures it by reference, since the hook runs inside the
    // regeneration below.
    CancellationSource cancel;
    // The challenge is cancelled and then also fails. The expected label shows that the
    // cancellation wins over the 503.
    rig.auth->duringChallenge = [&cancel] { cancel.cancel(); };
    rig.auth->challengeFailure = std::make_exception_ptr(AccountAuthError::server(503, ""));
    // A copy of the wrap, because the test ends by comparing it with what the row holds after the
    // cancelled call.
    const auto before = rig.profiles->row->protectedVaultKeyRecovery;
    const auto [kit, error] = rig.regenerate(std::nullopt, creationPassword, cancel.token());
    EXPECT_EQ(creationError(error), "cancelled");
    EXPECT_EQ(rig.profiles->row->protectedVaultKeyRecovery, before);
}

} // namespace
} // namespace velmora
