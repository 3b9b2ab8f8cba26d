// Sign-in, unlock and the vault state of the account facade over scripted collaborators: where
// each failure ends, what it leaves, which Secret Key is used and how it is kept, and how a
// cancelled attempt ends.
#include "tests/core/account_enrollment_signin/SignInFakes.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velmora {
namespace {

using namespace velmora::testing;
using Lines = std::vector<std::string>;

// Lines of one successful flow, in the order its stages end; shared by the tests that expect a
// full sign-in.
const Lines signInSpansOK{"account.sign_in", "auth_srp ok",        "bootstrap ok",
                          "kdf_unwrap ok",   "device_register ok", "flow ok"};

// One fresh rig per case, with one thing broken. The auth stage covers finding the Secret Key,
// deriving, calling the service and storing the session, so a failure there leaves nobody signed
// in. From the bootstrap stage on the session is already stored and stays, while the vault remains
// locked.
TEST(SignInFlow, EachFailureEndsInItsStageAndLeavesTheStateTheFlowReachedThere) {
    const struct {
        const char* label;
        std::function<void(SignInRig&)> arrange;
        std::optional<std::string> typed; // "" stands for the account's own key
        // Null means the right password.
        const char* password;
        const char* error;
        // Zero shows that the failure came before the service was called at all; one, that the
        // service was asked.
        int serviceSignIns;
        bool signedInAfter;
        Lines spans;
    } cases[] = {
        {"no Secret Key typed, held or saved", [](SignInRig&) {}, std::nullopt, nullptr, "needed", 0, false,
         {"account.sign_in", "auth_srp failed", "flow failed"}},
        {"the held Secret Key cannot be read", [](SignInRig& r) { r.keychain->refuseReads = true; }, std::nullopt,
         nullptr, "keychain", 0, false, {"account.sign_in", "auth_srp failed", "flow failed"}},
        {"another account's Secret Key", [](SignInRig&) {}, AccountSecretKey::generate("bob@velmora.test"), nullptr,
         "anotherAccount", 0, false, {"account.sign_in", "auth_srp failed", "flow failed"}},
        {"the derivation fails", [](SignInRig& r) { r.kdf->fails = true; }, "", nullptr, "malformed", 0, false,
         {"account.sign_in", "auth_srp failed", "flow failed"}},
        {"the service refuses the auth hash", [](SignInRig&) {}, "", "wrong password", "invalidCredentials", 1, false,
         {"account.sign_in", "auth_srp failed", "flow failed"}},
        // The session manager does not keep in memory a session it could not store.
        {"the session cannot be stored", [](SignInRig& r) { r.sessionStore->refuseSaves = true; }, "", nullptr,
         "keychain", 1, false, {"account.sign_in", "auth_srp failed", "flow failed"}},
        {"the profile request fails",
         [](SignInRig& r) { r.profiles->fetchFailure = std::make_exception_ptr(AccountProfileError::server(500, {})); },
         "", nullptr, "profile", 1, true, {"account.sign_in", "auth_srp ok", "bootstrap failed", "flow failed"}},
        {"no profile", [](SignInRig& r) { r.profiles->row.reset(); }, "", nullptr, "noVaultEnrolled", 1, true,
         {"account.sign_in", "auth_srp ok", "bootstrap failed", "flow failed"}},
        {"a passwordless profile", [](SignInRig& r) { r.profiles->row->protectedVaultKey.reset(); }, "", nullptr,
         "passwordNotEnrolled", 1, true, {"account.sign_in", "auth_srp ok", "bootstrap failed", "flow failed"}},
        {"a version-1 key record", [](SignInRig& r) { r.profiles->row->kdfParams->version = 1; }, "", nullptr,
         "versionMismatch", 1, true,
         {"account.sign_in", "auth_srp ok", "bootstrap ok", "kdf_unwrap failed", "flow failed"}},
        {"no key record", [](SignInRig& r) { r.profiles->row->kdfParams.reset(); }, "", nullptr, "versionMismatch", 1,
         true, {"account.sign_in", "auth_srp ok", "bootstrap ok", "kdf_unwrap failed", "flow failed"}},
        {"the wrap does not open with these keys",
         [](SignInRig& r) {
             // The right vault key for the right user, wrapped under an unrelated key.
             // Authentication and the profile checks pass, and the flow fails at opening the wrap.
             r.profiles->row->protectedVaultKey =
                 AccountCrypto::wrapVaultKey(r.vaultKey, SymmetricKey::random(), signInUser, 1);
         },
         "", nullptr, "unwrapFailed", 1, true,
         {"account.sign_in", "auth_srp ok", "bootstrap ok", "kdf_unwrap failed", "flow failed"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        SignInRig rig;
        // Has to come before the case's changes: it writes the profile row that some of them edit,
        // and it derives keys, which would throw if the derivation were already set to fail.
        rig.account(rig.keysV2(signInPassword, rig.secretKey));
        c.arrange(rig);
        std::optional<std::string> typed = c.typed;
        // The key is generated with the rig, so the table cannot name it and uses an empty string
        // in its place. A case without a typed key has no value and is left alone.
        if (typed && typed->empty()) typed = rig.secretKey;
        const auto attempt = rig.signIn(typed, c.password ? c.password : signInPassword);
        EXPECT_EQ(errorLabel(attempt.error), c.error);
        // Nothing was put in the synchronised copy, so no attempt may claim to have used it.
        EXPECT_FALSE(attempt.usedSavedICloudKey.has_value());
        EXPECT_EQ(rig.auth->signInCalls, c.serviceSignIns);
        EXPECT_EQ(rig.isSignedIn(), c.signedInAfter);
        // Memory, this computer's copy, the unlock post and the device registration are checked
        // apart, since each is a separate effect of opening the vault.
        EXPECT_FALSE(rig.isUnlocked());
        EXPECT_TRUE(rig.vaultCopies->copies.empty());
        EXPECT_EQ(rig.tracer->lines, c.spans);
        EXPECT_EQ(rig.unlockPosts, 0);
        EXPECT_TRUE(rig.devices->registered.empty());
    }
}

// Starting a sign-in drops the held vault key without waiting for the service's verdict, so a mere
// typing mistake costs the user an unlocked vault, though not the session.
TEST(SignInFlow, AMistypedSignInAfterAnEarlierOneHasAlreadyLockedTheVaultAndErasedItsCopy) {
    SignInRig rig;
    rig.account(rig.keysV2(signInPassword, rig.secretKey));
    // The setup has to succeed fully, with key and copy both present, or the checks for their
    // absence below would prove nothing.
    ASSERT_FALSE(rig.signIn(rig.secretKey).error);
    ASSERT_TRUE(rig.isUnlocked());
    ASSERT_EQ(rig.vaultCopies->copies.count(signInUser), 1u);
    // Leaves the second attempt's spans alone in the record.
    rig.tracer->lines.clear();

    // No Secret Key is typed: the first sign-in kept it as the current one. That is why the
    // attempt reaches the service and ends with refused credentials, not with a missing key.
    const auto attempt = rig.signIn(std::nullopt, "wrong password");
    EXPECT_EQ(errorLabel(attempt.error), "invalidCredentials");
    // The earlier session stays; the key it held and this computer's copy are gone.
    EXPECT_TRUE(rig.isSignedIn());
    EXPECT_FALSE(rig.isUnlocked());
    EXPECT_TRUE(rig.vaultCopies->copies.empty());
    // One post for one lost key, counted over both sign-ins: the first had nothing to lock.
    EXPECT_EQ(rig.lockPosts, 1);
    EXPECT_EQ(rig.tracer->lines, (Lines{"account.sign_in", "auth_srp failed", "flow failed"}));
}

// Follows a successful sign-in through all of its lasting effects, then repeats it in the throwing
// form.
TEST(SignInFlow, ASignInOpensTheVaultRecordsTheCommitmentKeepsTheKeyAndRegistersThisComputer) {
    SignInRig rig;
    rig.account(rig.keysV2(signInPassword, rig.secretKey));
    const auto attempt = rig.signIn(rig.secretKey);
    ASSERT_TRUE(attempt.unlocked()) << errorLabel(attempt.error);

    EXPECT_EQ(rig.tracer->lines, signInSpansOK);
    // One derivation serves both the auth hash and the key that opens the wrap; a second one would
    // make a real sign-in wait twice.
    EXPECT_EQ(rig.kdf->derivations, 1);
    EXPECT_EQ(rig.unlockPosts, 1);
    ASSERT_TRUE(rig.isUnlocked());
    // The held key and the stored copy are compared by content with the key that was wrapped, so
    // opening something else would not pass.
    EXPECT_TRUE(AccountEnrollment::sameKey(*rig.time.run(rig.sessions->vaultKey()), rig.vaultKey));
    EXPECT_TRUE(AccountEnrollment::sameKey(rig.vaultCopies->copies.at(signInUser), rig.vaultKey));
    // The profile had no commitment: this key's is written to it.
    EXPECT_EQ(rig.profiles->commitmentsWritten,
              (std::vector<std::string>{*AccountCrypto::vaultKeyCommitment(rig.vaultKey, signInUser)}));
    EXPECT_EQ(rig.secretKeys->current(signInEmail), rig.secretKey);
    // The computer name wins over the host name "desk", and exactly one registration is made.
    EXPECT_EQ(rig.devices->registered, (std::vector<std::string>{"Ada's desk|Linux"}));
    EXPECT_EQ(rig.time.run(rig.enrollment->unlock().vaultState()), AccountVaultState::password);

    // The throwing form agrees.
    rig.tracer->lines.clear();
    // Without a typed key this works because the first sign-in stored it. Success is a return
    // value here, and the spans are the same as before.
    EXPECT_EQ(rig.time.run(rig.enrollment->signIn().signIn(signInEmail, signInPassword, std::nullopt)),
              AccountEnrollment::UnlockOutcome::unlocked);
    EXPECT_EQ(rig.tracer->lines, signInSpansOK);
    // Where the other form reports an error in its attempt, this one throws it.
    EXPECT_THROW(rig.time.run(rig.enrollment->signIn().signIn(signInEmail, "wrong", std::nullopt)), AccountAuthError);
}

// The sources are tried in a fixed order: typed, then stored on this computer, then the
// synchronised copy. Whichever one signs in ends as this computer's current key, and the attempt
// names the saved copy when that was the source.
TEST(SignInFlow, TheSecretKeyIsTypedElseHeldElseTheSavedCopyAndIsKeptByItsSource) {
    // Well formed and made for the same address, so nothing rejects it on sight; it merely leads
    // to another auth hash than the accepted one.
    const std::string other = AccountSecretKey::generate(signInEmail);
    const struct {
        const char* label;
        // Text made of blanks alone counts as nothing typed, so the search goes on to the next
        // source.
        std::optional<std::string> typed; // "key" stands for the account's key
        bool current;                     // the account's key stored as this computer's current one
        bool pending;                     // ... as the pending one
        bool saved;                       // ... in the synchronised copy
        // Makes the order visible: if the stored key were preferred over the typed one, the
        // service would refuse the attempt.
        bool otherCurrent;                // another key of the address stored as current
        bool usesSavedCopy;
        bool currentAfter;                // the account's key is current afterwards
        bool pendingAfter;
    } cases[] = {
        {"typed beats a wrong stored key, and replaces it", "key", false, false, false, true, false, true, false},
        {"typed blank falls through to the held key", " \n\t", true, false, false, false, false, true, false},
        {"a pending key alone is used and promoted", std::nullopt, false, true, false, false, false, true, false},
        {"the saved copy, kept as current", std::nullopt, false, false, true, false, true, true, false},
        {"a blank typed key with only the saved copy", "  ", false, false, true, false, true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        SignInRig rig;
        rig.account(rig.keysV2(signInPassword, rig.secretKey));
        // No case sets both this and the other current key, so neither call overwrites the other.
        if (c.current) rig.secretKeys->setCurrent(rig.secretKey, signInEmail);
        if (c.otherCurrent) rig.secretKeys->setCurrent(other, signInEmail);
        if (c.pending) rig.secretKeys->setPending(rig.secretKey, signInEmail);
        if (c.saved) rig.cloud->store(rig.secretKey, signInEmail);
        std::optional<std::string> typed = c.typed;
        // False for a case with no typed key, since an empty optional never equals a value; blank
        // texts pass through unchanged too.
        if (typed == "key") typed = rig.secretKey;
        const auto attempt = rig.signIn(typed);
        EXPECT_TRUE(attempt.unlocked()) << errorLabel(attempt.error);
        // Carries the key itself, not a flag, so the caller learns which saved key took part.
        EXPECT_EQ(attempt.usedSavedICloudKey, c.usesSavedCopy ? std::optional(rig.secretKey) : std::nullopt);
        // The first case starts with another key as current and ends with the account's own, so
        // presence alone would not show the replacement.
        EXPECT_EQ(rig.secretKeys->current(signInEmail) == rig.secretKey, c.currentAfter);
        // A pending key that signed in moves to current and leaves the pending place, so this is
        // false in every case here.
        EXPECT_EQ(rig.secretKeys->pending(signInEmail).has_value(), c.pendingAfter);
    }

    // A failure after the saved copy was read still says it was used.
    SignInRig rig;
    rig.account(rig.keysV2(signInPassword, rig.secretKey));
    rig.cloud->store(rig.secretKey, signInEmail);
    // The saved key is right and the password wrong, so the service refuses the hash after the key
    // has already been read.
    const auto attempt = rig.signIn(std::nullopt, "wrong password");
    EXPECT_EQ(errorLabel(attempt.error), "invalidCredentials");
    EXPECT_EQ(attempt.usedSavedICloudKey, rig.secretKey);
    // A key is kept just when the attempt it served succeeds; the report of its use above does not
    // depend on that.
    EXPECT_FALSE(rig.secretKeys->current(signInEmail).has_value());
}

// Hooks cancel at a chosen moment and let the interrupted call finish, so each case shows where
// the flow next notices. Before the service call there is no session to undo. Afterwards the
// attempt signs out at the service and clears the stored session, even if the vault had been
// opened.
TEST(SignInFlow, ACancelledAttemptEndsCancelledAndSignsOutOnceTheNewSessionWasStored) {
    const struct {
        const char* label;
        // The hooks keep a reference to the source, which lives until the attempt and its checks
        // are over.
        std::function<void(SignInRig&, CancellationSource&)> arrange;
        int serviceSignIns;
        int serviceSignOuts;
        // The last stage line tells where the cancellation was noticed. Cancelled during the
        // fetch, the bootstrap stage still ends ok and the unwrap stage reports it; cancelled
        // during the service call, no further stage is opened.
        Lines spans;
    } cases[] = {
        {"while deriving, before the service call",
         [](SignInRig& r, CancellationSource& s) { r.kdf->onDerive = [&s] { s.cancel(); }; }, 0, 0,
         {"account.sign_in", "auth_srp cancelled", "flow cancelled"}},
        {"while the service signs in",
         [](SignInRig& r, CancellationSource& s) { r.auth->duringSignIn = [&s] { s.cancel(); }; }, 1, 1,
         {"account.sign_in", "auth_srp ok", "flow cancelled"}},
        {"while the profile is fetched",
         [](SignInRig& r, CancellationSource& s) { r.profiles->duringFetch = [&s] { s.cancel(); }; }, 1, 1,
         {"account.sign_in", "auth_srp ok", "bootstrap ok", "kdf_unwrap cancelled", "flow cancelled"}},
        {"while the profile fetch is dropped by a cancellation",
         [](SignInRig& r, CancellationSource&) { r.profiles->fetchFailure = std::make_exception_ptr(CancelledError()); },
         1, 1, {"account.sign_in", "auth_srp ok", "bootstrap cancelled", "flow cancelled"}},
        {"while the commitment is written, with the vault open",
         [](SignInRig& r, CancellationSource& s) { r.profiles->duringCommit = [&s] { s.cancel(); }; }, 1, 1,
         {"account.sign_in", "auth_srp ok", "bootstrap ok", "kdf_unwrap cancelled", "flow cancelled"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        SignInRig rig;
        rig.account(rig.keysV2(signInPassword, rig.secretKey));
        CancellationSource source;
        // After the account is prepared, because that derives keys too: a hook set earlier would
        // cancel the source before the attempt began.
        c.arrange(rig, source);
        const auto attempt = rig.signIn(rig.secretKey, signInPassword, source.token());
        // The fetch that throws a cancellation ends the same way, although its token was never
        // cancelled: the error alone is enough.
        EXPECT_EQ(errorLabel(attempt.error), "cancelled");
        EXPECT_EQ(rig.auth->signInCalls, c.serviceSignIns);
        // Matches the number of service sign-ins in each case, so a session that was given out is
        // also returned.
        EXPECT_EQ(rig.auth->signOutCalls, c.serviceSignOuts);
        EXPECT_FALSE(rig.isSignedIn());
        EXPECT_FALSE(rig.isUnlocked());
        // In the case that cancels during the commitment write the vault was open by then, so its
        // key and this computer's copy have to be taken back.
        EXPECT_TRUE(rig.vaultCopies->copies.empty());
        EXPECT_FALSE(rig.sessionStore->stored.has_value());
        EXPECT_EQ(rig.tracer->lines, c.spans);
        // Nothing of the attempt is kept.
        EXPECT_FALSE(rig.secretKeys->current(signInEmail).has_value());
        EXPECT_TRUE(rig.devices->registered.empty());
    }
}

// An unlock works on an existing session and has no auth stage, so whatever goes wrong, being
// signed in or not is the same afterwards as before.
TEST(SignInFlow, UnlockFailuresLeaveTheSessionAsItWasAndEndInTheirStage) {
    // A missing session, row or wrapped key is found while the profile is being read, before any
    // key is looked for.
    const Lines bootstrapFailed{"account.unlock", "bootstrap failed", "flow failed"};
    // The profile was usable; the Secret Key, its version or the password was not.
    const Lines unwrapFailed{"account.unlock", "bootstrap ok", "kdf_unwrap failed", "flow failed"};
    const struct {
        const char* label;
        bool signedIn;
        std::function<void(SignInRig&)> arrange;
        std::optional<std::string> typed;
        const char* password;
        const char* error;
        Lines spans;
    } cases[] = {
        {"no session", false, [](SignInRig&) {}, std::nullopt, nullptr, "notSignedIn", bootstrapFailed},
        {"no profile", true, [](SignInRig& r) { r.profiles->row.reset(); }, std::nullopt, nullptr, "noVaultEnrolled",
         bootstrapFailed},
        {"a passwordless profile", true, [](SignInRig& r) { r.profiles->row->protectedVaultKey.reset(); },
         std::nullopt, nullptr, "passwordNotEnrolled", bootstrapFailed},
        {"a version-2 account with no Secret Key anywhere", true, [](SignInRig&) {}, std::nullopt, nullptr, "needed",
         unwrapFailed},
        {"the Secret Keys cannot be read", true, [](SignInRig& r) { r.keychain->refuseReads = true; }, std::nullopt,
         nullptr, "keychain", unwrapFailed},
        {"a wrong master password", true,
         [](SignInRig& r) { r.secretKeys->setCurrent(r.secretKey, signInEmail); }, std::nullopt, "wrong password",
         "unwrapFailed", unwrapFailed},
        {"a version-1 account while this computer holds a Secret Key", true,
         [](SignInRig& r) {
             // Replaces the version-2 account prepared by the loop. The session that was opened
             // before stays valid, so the unlock gets as far as comparing versions.
             r.account(r.keysV1(signInPassword));
             // A stored Secret Key shows that this computer expects version 2, so a profile
             // offering version 1 is refused and not silently accepted, even though the password
             // is right.
             r.secretKeys->setCurrent(r.secretKey, signInEmail);
         },
         std::nullopt, nullptr, "versionMismatch", unwrapFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        SignInRig rig;
        rig.account(rig.keysV2(signInPassword, rig.secretKey));
        // Goes straight to the session manager, so no vault key is held and no span is recorded
        // before the unlock under test.
        if (c.signedIn) rig.signedIn();
        c.arrange(rig);
        // An unlock does not ask the service about the password. A wrong one therefore shows up as
        // a wrap that does not open, where a sign-in would report invalid credentials.
        EXPECT_EQ(errorLabel(rig.unlock(c.typed, c.password ? c.password : signInPassword)), c.error);
        EXPECT_EQ(rig.tracer->lines, c.spans);
        EXPECT_EQ(rig.isSignedIn(), c.signedIn);
        EXPECT_FALSE(rig.isUnlocked());
        EXPECT_EQ(rig.unlockPosts, 0);
    }
}

// The order of sources is that of a sign-in, but a pending key is treated differently: an unlock
// uses it and leaves it pending, while a sign-in promotes it.
TEST(SignInFlow, UnlockTakesTheTypedThenStoredThenSavedKeyAndKeepsOnlyWhatTookPart) {
    const struct {
        const char* label;
        // False prepares a version-1 account, whose keys involve no Secret Key.
        bool version2;
        bool typed;
        bool pending;
        bool saved;
        bool currentAfter;
        bool pendingAfter;
        // Counts just the copies made by the unlock. A typed key is copied to the synchronised
        // store, while one that came from there is not written back.
        int savedCopyWrites;
    } cases[] = {
        {"a pending key alone stays pending and is not copied", true, false, true, false, false, true, 0},
        {"the saved copy becomes this computer's key", true, false, false, true, true, false, 0},
        {"a typed key is kept and copied", true, true, false, false, true, false, 1},
        // The typed key took no part in a version-1 unlock: kept, it would refuse the next unlock.
        {"a version-1 account ignores a typed key", false, true, false, false, false, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        SignInRig rig;
        rig.account(c.version2 ? rig.keysV2(signInPassword, rig.secretKey) : rig.keysV1(signInPassword));
        rig.signedIn();
        if (c.pending) rig.secretKeys->setPending(rig.secretKey, signInEmail);
        if (c.saved) rig.cloud->store(rig.secretKey, signInEmail);
        // Read after the arranging store above, so that a copy placed by the test is not taken for
        // one made by the flow.
        const int copiesBefore = rig.cloud->storeAttemptCount();
        ASSERT_EQ(errorLabel(rig.unlock(c.typed ? std::optional(rig.secretKey) : std::nullopt)), "none");
        EXPECT_EQ(rig.tracer->lines, (Lines{"account.unlock", "bootstrap ok", "kdf_unwrap ok", "device_register ok",
                                            "flow ok"}));
        EXPECT_TRUE(rig.isUnlocked());
        EXPECT_EQ(rig.unlockPosts, 1);
        // For the version-1 case both places stay empty although a key was typed.
        EXPECT_EQ(rig.secretKeys->current(signInEmail).has_value(), c.currentAfter);
        EXPECT_EQ(rig.secretKeys->pending(signInEmail).has_value(), c.pendingAfter);
        EXPECT_EQ(rig.cloud->storeAttemptCount() - copiesBefore, c.savedCopyWrites);
        // The fresh profile had no commitment, so the first unlock records one.
        EXPECT_EQ(rig.profiles->commitmentsWritten.size(), 1u);
        EXPECT_EQ(rig.devices->registered.size(), 1u);
        // Unlocking again later still works with what was kept.
        EXPECT_EQ(errorLabel(rig.unlock(std::nullopt)), "none");
    }

    // The salt comes from the trimmed, lower-cased address: any spelling of it opens the vault.
    SignInRig rig;
    // With version 1 no Secret Key is needed, which leaves the password and the address's spelling
    // as the sole inputs that can make the unlock fail.
    rig.account(rig.keysV1(signInPassword));
    rig.signedIn();
    EXPECT_EQ(rig.time.run(rig.enrollment->unlock().unlock("  ADA@Velmora.TEST\n", signInPassword, std::nullopt)),
              AccountEnrollment::UnlockOutcome::unlocked);
}

// Uses a background executor that stands still until the test runs it, so the device registration
// can be caught between being scheduled and being done.
TEST(SignInFlow, DiscardingTheKeyCancelsTheBackgroundWorkAndPostsOnlyWhenAKeyWasHeld) {
    SignInRig rig(true);
    rig.account(rig.keysV2(signInPassword, rig.secretKey));
    // The sign-in returns unlocked while the registration is still waiting, so it does not depend
    // on it.
    ASSERT_TRUE(rig.signIn(rig.secretKey).unlocked());
    ASSERT_EQ(rig.lockPosts, 0);

    // The registration started by the sign-in has not run yet; the discard drops it.
    rig.time.run(rig.enrollment->discardVaultKey());
    EXPECT_EQ(rig.lockPosts, 1);
    EXPECT_FALSE(rig.isUnlocked());
    EXPECT_TRUE(rig.vaultCopies->copies.empty());
    // Running everything that is left shows that the registration was cancelled; before this, an
    // empty list could have meant that it was still waiting.
    rig.runBackground();
    EXPECT_TRUE(rig.devices->registered.empty());

    // Nothing held: no post.
    rig.time.run(rig.enrollment->discardVaultKey());
    // Still one after two discards: a post tells listeners that a key was lost, and the second
    // discard had none to lose.
    EXPECT_EQ(rig.lockPosts, 1);

    // An unlock schedules it again, and left alone it runs.
    ASSERT_EQ(errorLabel(rig.unlock(std::nullopt)), "none");
    // The unlock needed no typed key, since discarding the vault key leaves the Secret Key that
    // the sign-in stored.
    rig.runBackground();
    EXPECT_EQ(rig.devices->registered.size(), 1u);
}

// The action is used up by the first hold that succeeds. A refused hold neither runs it nor uses
// it up.
TEST(SignInFlow, TheActionAfterHoldingRunsOnceAfterASuccessfulHoldOnly) {
    SignInRig rig;
    rig.account(rig.keysV2(signInPassword, rig.secretKey));
    int runs = 0;
    // Registered before any session exists, so the same registration has to survive the refused
    // hold and serve the later sign-in.
    rig.enrollment->setAfterHoldingVaultKey([&runs]() -> Task<void> {
        ++runs;
        co_return;
    });
    // Refused: no session for the key.
    EXPECT_THROW(rig.time.run(rig.enrollment->holdVaultKey(rig.vaultKey, signInUser)), AccountAuthError);
    EXPECT_EQ(runs, 0);
    ASSERT_TRUE(rig.signIn(rig.secretKey).unlocked());
    // The sign-in holds the vault key through the enrollment, which sets off the waiting action.
    EXPECT_EQ(runs, 1);
    ASSERT_EQ(errorLabel(rig.unlock(std::nullopt)), "none");
    // The unlock holds the key again, but the action was spent by the sign-in and the count does
    // not move.
    EXPECT_EQ(runs, 1);
}

// The state is read from the profile and needs a session, but not an open vault: no key is held at
// any point here.
TEST(SignInFlow, TheVaultStateFollowsTheProfile) {
    SignInRig rig;
    rig.account(rig.keysV2(signInPassword, rig.secretKey));
    EXPECT_THROW(rig.time.run(rig.enrollment->unlock().vaultState()), AccountAuthError);
    // From here on the session is fixed and just the profile changes between the checks.
    rig.signedIn();
    EXPECT_EQ(rig.time.run(rig.enrollment->unlock().vaultState()), AccountVaultState::password);
    // The row without its wrapped key is a passwordless account; a missing row, checked next, is
    // an account with no vault.
    rig.profiles->row->protectedVaultKey.reset();
    EXPECT_EQ(rig.time.run(rig.enrollment->unlock().vaultState()), AccountVaultState::passwordless);
    rig.profiles->row.reset();
    EXPECT_EQ(rig.time.run(rig.enrollment->unlock().vaultState()), AccountVaultState::none);
    // A failed request has to stay distinct from an absent row. Reported as "none", an outage
    // would look like an account without a vault.
    rig.profiles->fetchFailure = std::make_exception_ptr(AccountProfileError::server(503, {}));
    EXPECT_THROW(rig.time.run(rig.enrollment->unlock().vaultState()), AccountProfileError);
    // Asking for the state is not a flow, so even the failing requests leave no spans.
    EXPECT_TRUE(rig.tracer->lines.empty());
}

// A second enrollment over the same collaborators has the capability switched off. Anything it
// touched would show in the rig's counters, tracer or session manager.
TEST(SignInFlow, WithAccountsOffEveryFlowRefusesBeforeTouchingAnything) {
    SignInRig rig;
    rig.account(rig.keysV2(signInPassword, rig.secretKey));
    AccountEnrollment::Dependencies d;
    d.sessions = rig.sessions;
    d.profiles = rig.profiles;
    d.deviceIdentity = rig.deviceIdentity;
    d.kdf = rig.kdf;
    d.secretKeys = rig.secretKeys;
    d.iCloudSecretKeySync = rig.cloud;
    d.authTracer = rig.tracer;
    d.notificationCenter = rig.center;
    d.executor = &rig.time.executor;
    // Forces the capability off for this enrollment alone; the rig's own one is unaffected.
    d.capabilityOverride = false;
    const auto off = AccountEnrollment::make(std::move(d));
    rig.signedIn();
    // The key is held through the session manager directly, because a sign-in would have added
    // derivations and spans that the checks below expect to be absent.
    rig.time.run(rig.sessions->holdVaultKey(rig.vaultKey, signInUser));
    // Baseline taken after the setup, so that just the refused flows can change it.
    const int locksBefore = rig.lockPosts;

    // The refusal has to come before the usual first step of a sign-in, which drops the held vault
    // key. The vault is still open at the end because of that order.
    const auto attempt = rig.time.run(off->signIn().signInWithICloudSource(signInEmail, signInPassword, rig.secretKey));
    EXPECT_EQ(errorLabel(attempt.error), "accountCapabilityDisabled");
    EXPECT_THROW(rig.time.run(off->unlock().unlock(signInEmail, signInPassword, rig.secretKey)), AccountAuthError);
    EXPECT_THROW(rig.time.run(off->unlock().vaultState()), AccountAuthError);
    EXPECT_TRUE(rig.tracer->lines.empty());
    // Valid credentials and a valid key were given, so zero shows that the refusal did not wait
    // for them to be used.
    EXPECT_EQ(rig.kdf->derivations, 0);
    EXPECT_EQ(rig.lockPosts, locksBefore);
    EXPECT_TRUE(rig.isUnlocked());
}

// The enrollment here is built without a tracer, so it has to fall back on the registry, which the
// whole process shares.
TEST(SignInFlow, WithoutATracerOfItsOwnTheFlowUsesTheInstalledOne) {
    SignInRig rig;
    rig.account(rig.keysV2(signInPassword, rig.secretKey));
    AccountEnrollment::Dependencies d;
    d.sessions = rig.sessions;
    d.profiles = rig.profiles;
    d.deviceIdentity = rig.deviceIdentity;
    d.kdf = rig.kdf;
    d.secretKeys = rig.secretKeys;
    d.iCloudSecretKeySync = rig.cloud;
    d.notificationCenter = rig.center;
    d.executor = &rig.time.executor;
    const auto untraced = AccountEnrollment::make(std::move(d));

    // Nothing installed: the flow runs the same and nothing is recorded.
    EXPECT_FALSE(rig.time.run(untraced->signIn().signInWithICloudSource(signInEmail, signInPassword, rig.secretKey)).error);
    // The second sign-in runs on the same enrollment, made before this tracer existed, so the
    // installed one is looked up when a flow runs and not when the enrollment is made.
    auto installed = std::make_shared<RecordingTracer>();
    AccountAuthTraceRegistry::setTracer(installed);
    EXPECT_FALSE(rig.time.run(untraced->signIn().signInWithICloudSource(signInEmail, signInPassword, rig.secretKey)).error);
    // Removed before the checks, so that a failing expectation cannot leave it recording the flows
    // of later tests.
    AccountAuthTraceRegistry::setTracer(nullptr);
    // Exactly one flow's lines: the run before the installation added none.
    EXPECT_EQ(installed->lines, signInSpansOK);
    // The rig's tracer was given to its own enrollment and not to this one, so sharing the other
    // collaborators does not pull it in.
    EXPECT_TRUE(rig.tracer->lines.empty());
}

// The wrap itself is valid and opens; it is the key inside that has the wrong size. Opening
// successfully is therefore not enough, and the size is checked before the key is held or
// committed.
TEST(SignInFlow, AWrappedKeyOfAnotherSizeIsRefusedAsMalformedAndNothingIsHeld) {
    SignInRig rig;
    // Kept in a variable because the replacement wrap has to be made under the same key-encryption
    // key as the profile's own.
    const PasswordKeys keys = rig.keysV2(signInPassword, rig.secretKey);
    rig.account(keys);
    // Just the wrapped key is exchanged. The accepted hash and key record still fit, so the
    // attempt gets through authentication.
    rig.profiles->row->protectedVaultKey =
        AccountCrypto::wrapVaultKey(SymmetricKey::random(128), keys.kek(), signInUser, 1);
    const auto attempt = rig.signIn(rig.secretKey);
    EXPECT_EQ(errorLabel(attempt.error), "malformed");
    // The failure comes after the session was stored, and as with other unwrap failures the user
    // stays signed in with a locked vault.
    EXPECT_TRUE(rig.isSignedIn());
    EXPECT_FALSE(rig.isUnlocked());
    // A commitment to the refused key would outlast this attempt in the profile, so none may be
    // written.
    EXPECT_TRUE(rig.profiles->commitmentsWritten.empty());
    EXPECT_EQ(rig.tracer->lines, (Lines{"account.sign_in", "auth_srp ok", "bootstrap ok", "kdf_unwrap failed",
                                        "flow failed"}));
}

// Two separate signs of cancellation are checked, the error's type and the flow's token. Either
// one is enough, so a flow that was cancelled is not counted as a failure in the traces.
TEST(SignInFlow, AFailureIsClassifiedCancelledWhenItIsACancellationOrTheFlowWasCancelled) {
    CancellationSource cancelled;
    cancelled.cancel();
    const auto plain = std::make_exception_ptr(AccountAuthError::make(AccountAuthError::Code::invalidCredentials));
    const auto cancellation = std::make_exception_ptr(CancelledError());
    EXPECT_EQ(classifyAccountAuthFailure(plain), AccountAuthOutcome::failed);
    // A default token stands for a flow that cannot be cancelled and gives the same result as
    // passing none.
    EXPECT_EQ(classifyAccountAuthFailure(plain, CancellationToken{}), AccountAuthOutcome::failed);
    // An ordinary error that comes up once the flow is cancelled is taken as a consequence of
    // that, whatever its type.
    EXPECT_EQ(classifyAccountAuthFailure(plain, cancelled.token()), AccountAuthOutcome::cancelled);
    EXPECT_EQ(classifyAccountAuthFailure(cancellation), AccountAuthOutcome::cancelled);
    // With no error at all the token alone decides, so a null pointer has to be accepted here.
    EXPECT_EQ(classifyAccountAuthFailure(nullptr, cancelled.token()), AccountAuthOutcome::cancelled);
}

} // namespace
} // namespace velmora
