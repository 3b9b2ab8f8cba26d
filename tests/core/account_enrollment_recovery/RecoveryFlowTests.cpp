// Recovery, the Recovery Key unlock and provider sign-in over scripted collaborators: what is read
// before anything is sent, where each failure after the new password ends and what it leaves,
// and the outcomes of a provider sign-in.
#include "tests/core/account_enrollment_recovery/RecoveryFakes.hpp"

#include "core/account/keys/AccountSecretKey.hpp"
#include "tests/support/LogCapture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

namespace velmora::testing {
namespace {

// Builds the error without throwing it, since the scripted collaborators take a stored
// exception_ptr under the name of the call that should fail, as in failures["confirm"].
std::exception_ptr authFailure(AccountAuthError::Code code) { return std::make_exception_ptr(AccountAuthError::make(code)); }
// The text "down" goes into the error, but the log lines expected below show only the status, as
// in "server 500", so a message that reached the log would fail those rows.
std::exception_ptr serverFailure(int status) {
    return std::make_exception_ptr(AccountAuthError::server(status, "down"));
}

// Each row runs one whole recovery on its own rig and compares the error as text. A refused row
// must also leave the list of auth calls empty and the count of key derivations at 0, which is
// what proves the input was read first.
TEST(RecoveryInput, TheCodeAndTheRecoveryKeyAreReadBeforeAnythingIsSent) {
    // Shared by the rows for a hashed token, a token on the verify path and an access token. The
    // text says only that a message is present, so its wording can change without touching these
    // rows.
    const std::string older = "AccountAuthError.server(status: 400, message: <present>)";
    // Used only to build malformed keys: dropping the first digit leaves 63, adding "a" makes 65,
    // and "g" in place of the first digit keeps 64 characters with one that is not hex.
    const std::string hex = AccountCrypto::recoveryKeyHex(SymmetricKey::random());
    struct Case {
        const char* name;
        // What the user pastes as the code: either the bare digits or a whole link that carries
        // them.
        std::string otp;
        // none: the rig's own Recovery Key; "UPPER": its upper-case form with spaces around.
        std::optional<std::string> hex;
        // The text recoveryError gives for the outcome; "none" stands for a recovery that finished
        // without an error.
        std::string error;
    } cases[] = {
        {"a code with spaces and a newline", " 482913\n", std::nullopt, "none"},
        {"a recovery link carrying the code", "https://velmora.app/reset?type=recovery&token=482913", std::nullopt,
         "none"},
        {"a link without a type", "https://velmora.app/reset?token=482913", std::nullopt, "none"},
        {"a code in the fragment", "velmora://reset#type=recovery&token=482913", std::nullopt, "none"},
        {"a link of another kind", "https://velmora.app/reset?type=signup&token=482913", std::nullopt,
         "AccountAuthError.linkTypeMismatch"},
        {"a hashed token", "https://velmora.app/reset?type=recovery&token_hash=abc", std::nullopt, older},
        {"a token on the verify path", "https://velmora.app/auth/v1/verify?token=abc", std::nullopt, older},
        {"an access token", "https://velmora.app/reset#access_token=abc", std::nullopt, older},
        {"63 digits", recoveryCode, hex.substr(1), "malformed(recovery key hex)"},
        {"65 digits", recoveryCode, hex + "a", "malformed(recovery key hex)"},
        {"a letter that is not hex", recoveryCode, "g" + hex.substr(1), "malformed(recovery key hex)"},
        {"groups with spaces", recoveryCode, hex.substr(0, 4) + " " + hex.substr(4), "malformed(recovery key hex)"},
        {"upper case with spaces around", recoveryCode, "UPPER", "none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecoveryRig rig;
        std::optional<std::string> key = c.hex;
        // The rig's Recovery Key exists only once the rig does, so the table holds a marker that
        // is replaced here. An empty optional never equals the marker and goes on to recover() as
        // it is.
        if (key == "UPPER") {
            key = "  " + rig.recoveryHex() + "\n";
            // toupper is undefined for negative values, so each char passes through unsigned char
            // first. The spaces and the newline come out unchanged.
            for (char& ch : *key) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        }
        const auto [secretKey, error] = rig.recover(c.otp, key);
        EXPECT_EQ(recoveryError(error), c.error);
        // A stored hash shows that the flow got past reading the input and set the new password,
        // not merely that no error came back.
        if (c.error == "none") {
            EXPECT_TRUE(rig.auth->confirmedHash.has_value());
        } else {
            EXPECT_TRUE(rig.auth->calls.empty()) << "nothing is sent for input that cannot be read";
            EXPECT_EQ(rig.kdf->derivations, 0) << "read before the costly derivation";
        }
    }
}

// One rig serves all the attempts on purpose: the pending Secret Key made by the first must
// survive the later failures and be the one the successful attempt returns.
TEST(RecoveryInput, AttemptsThatStopBeforeTheResetKeepOnePendingSecretKeyAndChangeNothing) {
    RecoveryRig rig;
    // Well-formed hex of the wrong key, so it passes the reading step and can be refused only when
    // it is tried on the wrap.
    const std::string otherHex = AccountCrypto::recoveryKeyHex(SymmetricKey::random());

    // The list of calls stops at "challenge", with no "confirm" after it, so a wrong Recovery Key
    // is noticed while the old password still stands.
    const auto [none, wrongKey] = rig.recover(recoveryCode, otherHex);
    EXPECT_EQ(recoveryError(wrongKey), "unwrapFailed");
    EXPECT_EQ(rig.auth->calls, (std::vector<std::string>{"challenge"})) << "refused after the challenge";
    // Kept as the baseline for the comparisons below. A flow that made a new key on each attempt
    // would pass the has_value checks but fail those.
    const std::optional<std::string> pending = rig.secretKeys->pending(recoveryEmail);
    ASSERT_TRUE(pending.has_value());
    EXPECT_FALSE(rig.secretKeys->current(recoveryEmail).has_value());

    rig.auth->failures["challenge"] = authFailure(AccountAuthError::Code::codeExpiredOrInvalid);
    EXPECT_EQ(recoveryError(rig.recover().second), "AccountAuthError.codeExpiredOrInvalid");
    // The challenge failure set above is not cleared, yet this attempt is expected to get as far
    // as the confirm call. The test therefore relies on a scripted failure being used up by the
    // call that raises it.
    rig.auth->failures["confirm"] = authFailure(AccountAuthError::Code::rateLimited);
    EXPECT_EQ(recoveryError(rig.recover().second), "AccountAuthError.rateLimited");
    EXPECT_FALSE(rig.auth->confirmedHash.has_value());
    EXPECT_EQ(rig.secretKeys->pending(recoveryEmail), pending);
    EXPECT_EQ(rig.profiles->columnWrites, 0);
    EXPECT_FALSE(rig.time.run(rig.sessions->isSignedIn()));

    // Unlike the entries in failures, this is a plain flag that stays set, so it has to be turned
    // off again before the attempt that should succeed.
    rig.kdf->fails = true;
    EXPECT_EQ(recoveryError(rig.recover().second), "malformed(refused)");
    rig.kdf->fails = false;

    // The attempt that goes through uses that same key.
    const auto [secretKey, error] = rig.recover();
    ASSERT_FALSE(error) << recoveryError(error);
    EXPECT_EQ(secretKey, pending);
}

// Follows a recovery that succeeds and checks each thing it leaves behind: the Secret Key's place,
// the hash sent, the profile row, the order of calls, and the open vault with its notices.
TEST(RecoveryCompletion, TheNewWrapIsWrittenTheOtherSessionsEndAndTheVaultOpens) {
    RecoveryRig rig;
    int hookRuns = 0;
    // Counts how often the hook runs. It must run once for the one vault key held, so a second
    // hold within the same recovery would show up here.
    rig.enrollment->setAfterHoldingVaultKey([&hookRuns]() -> Task<void> {
        ++hookRuns;
        co_return;
    });
    const auto [secretKey, error] = rig.recover();
    ASSERT_FALSE(error) << recoveryError(error);

    // The pending key is current now, and the new password was derived with it.
    EXPECT_EQ(rig.secretKeys->current(recoveryEmail), secretKey);
    EXPECT_FALSE(rig.secretKeys->pending(recoveryEmail).has_value());
    // Derives the keys again from the new password and the returned Secret Key. The hash matches
    // the confirmed one only if the flow used both of these same inputs.
    const PasswordKeys keys = rig.newKeys("new password", *secretKey);
    const std::string hash = AccountCrypto::authHashStringV2(keys.masterKey);
    EXPECT_EQ(rig.auth->confirmedHash, hash);
    // Comparing the whole list also proves that there was a single sign-in, made with the very
    // hash that the reset had just stored.
    EXPECT_EQ(rig.auth->signInHashes, (std::vector<std::string>{hash}));

    // The profile: the vault key under the new keys, version 2, the next epoch; the recovery wrap
    // stays, so the same Recovery Key still opens it.
    const AccountProfile& row = *rig.profiles->row;
    EXPECT_EQ(row.kdfParams, AccountKDFParams::forLoginV2(recoveryEmail));
    EXPECT_EQ(row.keyEpoch, 2u);
    // The epoch is kept twice, in the row and inside the wrap, and the two must move together.
    EXPECT_EQ(row.protectedVaultKey->epoch, 2u);
    // The vault key that comes out is the one the rig began with: recovery changes what the key is
    // wrapped under, not the key itself.
    EXPECT_TRUE(AccountEnrollment::sameKey(AccountCrypto::unwrapVaultKey(*row.protectedVaultKey, keys.kek(),
                                                                         recoveryAccount),
                                           rig.vaultKey));
    EXPECT_EQ(row.protectedVaultKeyRecovery, rig.auth->recoveryWrap);

    // The order matters: the new password is set before it is used to sign in, and each purpose
    // asks for its own proof, first for the key columns and then for ending the other sessions.
    // Profile writes go to another collaborator and so do not appear in this list.
    EXPECT_EQ(rig.auth->calls, (std::vector<std::string>{"challenge", "confirm", "signIn", "reauth keys", "prove",
                                                         "reauth sessions", "prove", "otherSessions"}));
    EXPECT_TRUE(rig.holdsTheVaultKey());
    EXPECT_EQ(rig.unlockPosts, 1);
    EXPECT_EQ(hookRuns, 1);
    EXPECT_EQ(rig.devices->registered, (std::vector<std::string>{"Ada's desk|Linux"}));
    // The keys window opened during the recovery is still held afterwards; success does not close
    // it.
    EXPECT_TRUE(rig.time.run(rig.enrollment->reauth().holdsReauthWindow(SessionReauthPurpose::keys)));
}

// Once the password is set, failures fall into two groups. Those that keep the new wrap from being
// written end in an error with the vault closed; those that come later, while the other sessions
// are being ended, are only logged and the recovery still succeeds, unless the session itself is
// gone.
TEST(RecoveryCompletion, EachFailureAfterTheResetEndsAsItSaysAndLogsWhatHappened) {
    const std::string notOpened = "AccountAuthError.recoveryPasswordSetVaultNotOpened(keyRejected: false)";
    // keyRejected is true when the signed-in profile has no recovery wrap or has one the given key
    // cannot open. The other rows that end with the vault not opened report false.
    const std::string keyRejected = "AccountAuthError.recoveryPasswordSetVaultNotOpened(keyRejected: true)";
    // The expected lines are these prefixes plus a short reason. Auth errors give "server 500",
    // "reauth_required" or "commitment conflict"; profile errors, a missing profile, a wrong
    // address and a cancellation all give "other".
    const std::string notRewrapped = "AccountEnrollment: Recovery: the vault was not re-wrapped under the new password: ";
    const std::string noWindow = "AccountReauth: Key columns: no keys window was opened: ";
    const std::string proofRefused = "AccountEnrollment: Recovery: the proof before ending the other sessions was refused: ";
    const std::string notEnded = "AccountEnrollment: Recovery: the other sessions were not ended: ";
    const std::string changed = "AccountAuthError.recoveryCompletedSessionChanged";
    const SymmetricKey otherKey = SymmetricKey::random();

    struct Case {
        const char* name;
        // Runs on a fresh rig before the recovery starts. Rows that need something to happen
        // midway set a callback in during, under the name of the call it should interrupt.
        std::function<void(RecoveryRig&)> arrange;
        std::string error;
        std::vector<std::string> logs;
        // Whether a write of the key columns went through. A refused write does not count, so rows
        // that script a "columns" failure expect false.
        bool columnsWritten;
        // Whether the session holds the vault key when everything has settled, which can be false
        // even after the columns were written, as in the sign-out rows.
        bool held;
    } cases[] = {
        {"the sign-in with the new password fails", [](RecoveryRig& r) { r.auth->failures["signIn"] = serverFailure(500); },
         notOpened, {notRewrapped + "server 500"}, false, false},
        {"the session is another address's", [](RecoveryRig& r) { r.auth->sessionEmail = "eve@velmora.test"; },
         notOpened, {notRewrapped + "other"}, false, false},
        {"the session has no address", [](RecoveryRig& r) { r.auth->sessionEmail.reset(); }, notOpened,
         {notRewrapped + "other"}, false, false},
        {"the session spells the address otherwise", [](RecoveryRig& r) { r.auth->sessionEmail = " ADA@Velmora.test "; },
         "none", {}, true, true},
        {"the profile read fails",
         [](RecoveryRig& r) {
             // A profile error with a status is still logged as "other", while an auth error with
             // a status is logged as "server" and its number.
             r.profiles->failures["fetch"] = std::make_exception_ptr(AccountProfileError::server(503, "down"));
         },
         notOpened, {notRewrapped + "other"}, false, false},
        {"there is no profile", [](RecoveryRig& r) { r.profiles->row.reset(); }, notOpened, {notRewrapped + "other"},
         false, false},
        {"the profile has no recovery wrap", [](RecoveryRig& r) { r.profiles->row->protectedVaultKeyRecovery.reset(); },
         keyRejected, {}, false, false},
        {"the profile's recovery wrap is another key's",
         [&otherKey](RecoveryRig& r) {
             // Holds the right vault key but under a different key. The reset itself still goes
             // through, so the rejection comes only after sign-in, when this row's wrap is tried.
             r.profiles->row->protectedVaultKeyRecovery =
                 AccountCrypto::wrapVaultKey(r.vaultKey, otherKey, recoveryAccount, 1);
         },
         keyRejected, {}, false, false},
        {"no keys window, the columns accepted", [](RecoveryRig& r) { r.auth->failures["reauth keys"] = serverFailure(503); },
         "none", {noWindow + "server 503"}, true, true},
        {"no keys window, the columns refused",
         [](RecoveryRig& r) {
             // With both failures the reason logged for the missing re-wrap is the window's
             // "server 503", not the refusal of the columns that followed from it. The row before
             // shows that a missing window alone does not stop the write.
             r.auth->failures["reauth keys"] = serverFailure(503);
             r.profiles->failures["columns"] = authFailure(AccountAuthError::Code::reauthRequired);
         },
         notOpened, {noWindow + "server 503", notRewrapped + "server 503"}, false, false},
        {"a keys window, the columns refused",
         [](RecoveryRig& r) { r.profiles->failures["columns"] = authFailure(AccountAuthError::Code::reauthRequired); },
         notOpened, {notRewrapped + "reauth_required"}, false, false},
        {"the columns write fails",
         [](RecoveryRig& r) {
             r.profiles->failures["columns"] = std::make_exception_ptr(AccountProfileError::server(500, "down"));
         },
         notOpened, {notRewrapped + "other"}, false, false},
        {"the profile commits to another key",
         [&otherKey](RecoveryRig& r) {
             // The commitment belongs to another key, so both proofs end in a conflict and are
             // logged. The columns are still accepted, so the recovery counts as complete and the
             // vault opens.
             r.profiles->row->vaultKeyCommitment = AccountCrypto::vaultKeyCommitment(otherKey, recoveryAccount);
         },
         "none", {noWindow + "commitment conflict", proofRefused + "commitment conflict"}, true, true},
        {"another key's commitment, the columns refused",
         [&otherKey](RecoveryRig& r) {
             // The same conflict with the columns refused as well: now the conflict is the error
             // the caller gets, in place of the general one, and no line about the re-wrap is
             // logged.
             r.profiles->row->vaultKeyCommitment = AccountCrypto::vaultKeyCommitment(otherKey, recoveryAccount);
             r.profiles->failures["columns"] = authFailure(AccountAuthError::Code::reauthRequired);
         },
         "AccountAuthError.reauthCommitmentConflict", {noWindow + "commitment conflict"}, false, false},
        {"cancelled while the keys window opens",
         [](RecoveryRig& r) { r.auth->during["reauth keys"] = [&r] { r.cancelling.cancel(); }; }, notOpened,
         {notRewrapped + "other"}, false, false},
        {"the proof before ending the sessions fails",
         [](RecoveryRig& r) { r.auth->failures["reauth sessions"] = serverFailure(500); }, "none",
         {proofRefused + "server 500"}, true, true},
        {"ending the other sessions needs a window",
         [](RecoveryRig& r) { r.auth->failures["otherSessions"] = authFailure(AccountAuthError::Code::reauthRequired); },
         "none", {notEnded + "reauth_required"}, true, true},
        {"signed out while the other sessions end",
         [](RecoveryRig& r) {
             // The call is made to pause and the sign-out is spawned from inside it, so the
             // session ends while the recovery is still waiting for the reply. The columns are
             // already written by then, hence true for written and false for held.
             r.auth->pausing.insert("otherSessions");
             r.auth->during["otherSessions"] = [&r] { spawn(r.time.executor, r.sessions->signOut()); };
         },
         changed, {}, true, false},
        {"signed out while the sessions proof runs",
         [](RecoveryRig& r) {
             // The same sign-out one step earlier, during the proof. It ends in the same error,
             // and the proof is not logged as refused.
             r.auth->pausing.insert("reauth sessions");
             r.auth->during["reauth sessions"] = [&r] { spawn(r.time.executor, r.sessions->signOut()); };
         },
         changed, {}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecoveryRig rig;
        c.arrange(rig);
        // Starts after the row is arranged and ends with the loop body, so the lines it holds
        // belong to this row.
        LogCapture logs;
        const auto [secretKey, error] = rig.recover();
        EXPECT_EQ(recoveryError(error), c.error);
        std::vector<std::string> written;
        for (const std::string& line : logs.lines()) {
            // Keeps only lines with these two labels, in the order written. Comparing the whole
            // list then checks the order as well, such as the window line before the re-wrap line.
            if (line.find("Recovery: ") != std::string::npos || line.find("Key columns: ") != std::string::npos) {
                written.push_back(line);
            }
        }
        EXPECT_EQ(written, c.logs);
        EXPECT_EQ(rig.profiles->columnWrites > 0, c.columnsWritten);
        EXPECT_EQ(rig.holdsTheVaultKey(), c.held);
        // The password was set in every row: the pending key is the account's now.
        EXPECT_TRUE(rig.secretKeys->current(recoveryEmail).has_value());
        EXPECT_FALSE(rig.secretKeys->pending(recoveryEmail).has_value());
        // The string_view makes this compare text rather than pointers. The row is found by its
        // name, so renaming it in the table would silently skip this check.
        if (std::string_view(c.name) == "a keys window, the columns refused") {
            EXPECT_FALSE(rig.time.run(rig.enrollment->reauth().holdsReauthWindow(SessionReauthPurpose::keys)))
                << "the window the service no longer honours is given up";
        }
    }
}

TEST(RecoveryCompletion, WindowsTheServiceNoLongerHonoursAreDroppedAndTheEpochWraps) {
    {
        RecoveryRig rig;
        // The refusal concerns ending sessions, so only the sessions window is dropped; the keys
        // window, which the service accepted, must stay.
        rig.auth->failures["otherSessions"] = authFailure(AccountAuthError::Code::reauthRequired);
        ASSERT_FALSE(rig.recover().second);
        EXPECT_FALSE(rig.time.run(rig.enrollment->reauth().holdsReauthWindow(SessionReauthPurpose::sessions)));
        EXPECT_TRUE(rig.time.run(rig.enrollment->reauth().holdsReauthWindow(SessionReauthPurpose::keys)));
    }
    {
        RecoveryRig rig;
        // The largest 32-bit unsigned value, so the next epoch is 4294967295 + 1, which wraps to
        // 0. The recovery must still succeed and store 0 in both the row and the wrap.
        rig.profiles->row->keyEpoch = 4294967295u;
        ASSERT_FALSE(rig.recover().second);
        EXPECT_EQ(rig.profiles->row->keyEpoch, 0u);
        EXPECT_EQ(rig.profiles->row->protectedVaultKey->epoch, 0u);
    }
}

TEST(RecoveryCompletion, ARecoveryWaitsForAKeyChangeThatIsRunning) {
    RecoveryRig rig;
    // Takes the turn as another key change would. It sits in an optional so that the test can end
    // it at a chosen moment by destroying it.
    std::optional<AccountSessionManager::KeyChangeTurn> running = rig.time.run(rig.sessions->beginKeyChange());
    // Started as a task of its own instead of through rig.recover(), because the test has to look
    // at the recovery while it is still waiting.
    JoinHandle<std::string> recovering = rig.time.start(
        rig.enrollment->recovery().recoverAccount(recoveryEmail, recoveryCode, rig.recoveryHex(), "new password"));
    rig.finish();
    EXPECT_FALSE(recovering.isDone());
    EXPECT_TRUE(rig.auth->calls.empty()) << "nothing is sent while another key change runs";
    // Destroying the turn is what releases it; after this the waiting recovery can go on to the
    // end.
    running.reset();
    rig.finish();
    ASSERT_TRUE(recovering.isDone());
    EXPECT_EQ(recovering.result(), rig.secretKeys->current(recoveryEmail));
    EXPECT_EQ(rig.profiles->columnWrites, 1);
}

// Goes through the four entry points with accounts switched off. Each must fail with the same
// error before it reaches the service or stores anything.
TEST(RecoveryGate, WithAccountsOffNothingIsAskedOrSent) {
    RecoveryRig rig(false);
    const std::string off = "AccountAuthError.accountCapabilityDisabled";
    EXPECT_EQ(recoveryError(rig.attempt(rig.enrollment->recovery().recover(recoveryEmail))), off);
    EXPECT_EQ(recoveryError(rig.attempt(rig.enrollment->recovery().resendConfirmationEmail(recoveryEmail))), off);
    EXPECT_EQ(recoveryError(rig.recover().second), off);
    EXPECT_EQ(recoveryError(rig.attempt(rig.enrollment->unlock().unlockWithRecoveryKey(rig.recoveryHex()))), off);
    EXPECT_TRUE(rig.auth->calls.empty());
    EXPECT_FALSE(rig.secretKeys->pending(recoveryEmail).has_value()) << "no pending key is made";

    // The counterpart with accounts on: the same calls now reach the service, which shows the
    // empty list above is due to the switch, and a refusal by the service is passed on to the
    // caller.
    RecoveryRig on;
    EXPECT_FALSE(on.attempt(on.enrollment->recovery().recover(recoveryEmail)));
    on.auth->failures["resend"] = authFailure(AccountAuthError::Code::rateLimited);
    EXPECT_EQ(recoveryError(on.attempt(on.enrollment->recovery().resendConfirmationEmail(recoveryEmail))),
              "AccountAuthError.rateLimited");
    EXPECT_EQ(on.auth->calls, (std::vector<std::string>{"recover", "resend"}));
}

// The rows fix which error wins when several things are wrong: a profile without a recovery wrap
// gives unwrapFailed even though the text is malformed too. Being signed out and having no profile
// end in the same error.
TEST(RecoveryKeyUnlock, TheWrapIsCheckedThenTheTextThenTheKey) {
    struct Case {
        const char* name;
        std::function<void(RecoveryRig&)> arrange;
        // A function rather than a string, since most rows build the text from the Recovery Key of
        // a rig that does not exist until the row runs.
        std::function<std::string(const RecoveryRig&)> text;
        std::string error;
    } cases[] = {
        {"signed out", [](RecoveryRig&) {}, [](const RecoveryRig& r) { return r.recoveryHex(); },
         "AccountAuthError.notSignedIn"},
        {"no profile", [](RecoveryRig& r) { r.signedIn(); r.profiles->row.reset(); },
         [](const RecoveryRig& r) { return r.recoveryHex(); }, "AccountAuthError.notSignedIn"},
        {"no recovery wrap, malformed text",
         [](RecoveryRig& r) { r.signedIn(); r.profiles->row->protectedVaultKeyRecovery.reset(); },
         [](const RecoveryRig&) { return std::string("not a key"); }, "unwrapFailed"},
        {"groups with spaces", [](RecoveryRig& r) { r.signedIn(); },
         [](const RecoveryRig& r) { return r.recoveryHex().substr(0, 4) + " " + r.recoveryHex().substr(4); },
         "malformed(recovery key hex)"},
        {"another Recovery Key", [](RecoveryRig& r) { r.signedIn(); },
         [](const RecoveryRig&) { return AccountCrypto::recoveryKeyHex(SymmetricKey::random()); }, "unwrapFailed"},
        {"upper case with spaces around", [](RecoveryRig& r) { r.signedIn(); },
         [](const RecoveryRig& r) {
             std::string text = " " + r.recoveryHex() + "\n";
             for (char& ch : text) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
             return text;
         },
         "none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecoveryRig rig;
        c.arrange(rig);
        const std::exception_ptr error = rig.attempt(rig.enrollment->unlock().unlockWithRecoveryKey(c.text(rig)));
        EXPECT_EQ(recoveryError(error), c.error);
        // The vault is open exactly when no error came back, so a failed unlock cannot leave a key
        // behind.
        EXPECT_EQ(rig.holdsTheVaultKey(), c.error == "none");
        if (c.error != "none") {
            EXPECT_EQ(rig.unlockPosts, 0);
            EXPECT_TRUE(rig.devices->registered.empty());
        }
    }
}

TEST(RecoveryKeyUnlock, AnOpenedVaultRecordsAMissingCommitmentAndRegistersChangingNothingElse) {
    RecoveryRig rig;
    rig.signedIn();
    // Removed so that the unlock has something to record; the snapshot on the next line is taken
    // after this and therefore lacks it too.
    rig.profiles->row->vaultKeyCommitment.reset();
    const AccountProfile before = *rig.profiles->row;
    const std::string secretKey = AccountSecretKey::generate(recoveryEmail);
    // Stored so that the last check can show that unlocking with the Recovery Key neither replaces
    // nor clears the Secret Key on this computer.
    rig.secretKeys->setCurrent(secretKey, recoveryEmail);

    ASSERT_FALSE(rig.attempt(rig.enrollment->unlock().unlockWithRecoveryKey(rig.recoveryHex())));
    EXPECT_TRUE(rig.holdsTheVaultKey());
    EXPECT_EQ(rig.vaultCopies->copies.count(recoveryAccount), 1u) << "held as a password unlock holds it";
    EXPECT_EQ(rig.unlockPosts, 1);
    // The old row plus the one expected change. Comparing whole rows means that a change to any
    // other compared field fails the test.
    AccountProfile expected = before;
    expected.vaultKeyCommitment = AccountCrypto::vaultKeyCommitment(rig.vaultKey, recoveryAccount);
    EXPECT_EQ(*rig.profiles->row, expected) << "only the missing commitment is written";
    EXPECT_EQ(rig.profiles->columnWrites, 0);
    EXPECT_EQ(rig.devices->registered, (std::vector<std::string>{"Ada's desk|Linux"}));
    EXPECT_EQ(rig.secretKeys->current(recoveryEmail), secretKey);
}

TEST(RecoveryKeyUnlock, APasswordlessVaultRenewsItsBiometricCopyAndASignOutMeanwhileCopiesNoSecretKey) {
    for (const bool passwordless : {true, false}) {
        SCOPED_TRACE(passwordless ? "passwordless" : "with a master password");
        RecoveryRig rig;
        rig.signedIn();
        // A row without a password wrap is what makes the vault passwordless here; the opt-in
        // below is stored in both runs, so this is the only difference between them.
        if (passwordless) rig.profiles->row->protectedVaultKey.reset();
        rig.biometric->storeOptIn(recoveryAccount);
        ASSERT_FALSE(rig.attempt(rig.enrollment->unlock().unlockWithRecoveryKey(rig.recoveryHex())));
        // The opt-in alone creates no entry: with a master password the copy stays absent, and
        // only the passwordless unlock writes it.
        EXPECT_EQ(rig.biometric->hasEntry(recoveryAccount), passwordless);
    }
    for (const bool signsOut : {false, true}) {
        SCOPED_TRACE(signsOut ? "signed out while the commitment is written" : "still signed in");
        RecoveryRig rig;
        rig.signedIn();
        rig.secretKeys->setCurrent(AccountSecretKey::generate(recoveryEmail), recoveryEmail);
        // Without this there would be no commitment to write, and the callback that signs out
        // during that write would have no moment to run.
        rig.profiles->row->vaultKeyCommitment.reset();
        rig.profiles->duringCommit = [&rig, signsOut] {
            if (signsOut) spawn(rig.time.executor, rig.sessions->signOut());
        };
        EXPECT_FALSE(rig.attempt(rig.enrollment->unlock().unlockWithRecoveryKey(rig.recoveryHex())))
            << "the vault was open before the sign-out, so the unlock did its job";
        // The cloud copy of the Secret Key must depend on the session still being there after the
        // commitment is written, so a sign-out in that gap leaves no copy, although the unlock
        // itself reports no error.
        EXPECT_EQ(rig.cloud->rawStoredData(recoveryEmail).has_value(), !signsOut);
    }
}

// The outcome turns on two things: whether a profile exists and, if it has a password wrap,
// whether the session has a usable address. An address of spaces counts as none, so that row asks
// for the vault key instead of the password.
TEST(ProviderSignIn, TheOutcomeFollowsTheProfileAndTheSessionsAddress) {
    struct Case {
        const char* name;
        std::function<void(RecoveryRig&)> arrange;
        ProviderSignInOutcome::Kind kind;
        std::optional<std::string> email;
    } cases[] = {
        {"a new account", [](RecoveryRig& r) { r.profiles->row.reset(); }, ProviderSignInOutcome::Kind::enrolled,
         recoveryEmail},
        {"a new account without an address",
         [](RecoveryRig& r) {
             r.profiles->row.reset();
             r.auth->sessionEmail.reset();
         },
         ProviderSignInOutcome::Kind::enrolled, std::nullopt},
        {"a password account", [](RecoveryRig&) {}, ProviderSignInOutcome::Kind::needsPassword, recoveryEmail},
        {"a password account, an address of spaces", [](RecoveryRig& r) { r.auth->sessionEmail = "   "; },
         ProviderSignInOutcome::Kind::needsVaultKey, std::nullopt},
        {"a passwordless account", [](RecoveryRig& r) { r.profiles->row->protectedVaultKey.reset(); },
         ProviderSignInOutcome::Kind::needsVaultKey, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecoveryRig rig;
        c.arrange(rig);
        // A key held before the sign-in is dropped whatever the outcome.
        rig.signedIn();
        // A random key that fits no vault. If it survived the sign-in, the locked outcomes would
        // find it held, and the new account's check against its own wrap would fail.
        rig.time.run(rig.enrollment->holdVaultKey(SymmetricKey::random(), recoveryAccount));
        JoinHandle<ProviderSignInOutcome> running =
            rig.time.start(rig.enrollment->signIn().signInWithAuthorizationCode("code-1", "verifier-1"));
        rig.finish();
        const ProviderSignInOutcome outcome = running.result();
        EXPECT_EQ(outcome.kind, c.kind);
        EXPECT_EQ(outcome.email, c.email);
        EXPECT_EQ(rig.devices->registered, (std::vector<std::string>{"Ada's desk|Linux"}));
        const std::optional<SymmetricKey> held = rig.time.run(rig.sessions->vaultKey());
        if (c.kind != ProviderSignInOutcome::Kind::enrolled) {
            EXPECT_FALSE(held.has_value()) << "left locked";
            EXPECT_TRUE(outcome.recoveryKey.empty());
            continue;
        }
        // The new vault: only a recovery wrap, epoch 1, the backup not off, the terms recorded.
        ASSERT_EQ(outcome.recoveryKey.size(), 32u);
        const AccountProfile& row = *rig.profiles->row;
        EXPECT_FALSE(row.kdfParams.has_value());
        EXPECT_FALSE(row.protectedVaultKey.has_value());
        EXPECT_EQ(row.keyEpoch, 1u);
        EXPECT_EQ(row.iCloudKeyBackupOff, false);
        // The returned bytes are the only way into the new vault, so the test opens the wrap with
        // them and requires the result to match both the key held in the session and the stored
        // commitment.
        const SymmetricKey recoveryKey(outcome.recoveryKey);
        const SymmetricKey opened = AccountCrypto::unwrapVaultKey(
            *row.protectedVaultKeyRecovery, AccountCrypto::deriveRecoveryKEK(recoveryKey), recoveryAccount);
        ASSERT_TRUE(held.has_value());
        EXPECT_TRUE(AccountEnrollment::sameKey(*held, opened));
        EXPECT_EQ(row.vaultKeyCommitment, AccountCrypto::vaultKeyCommitment(opened, recoveryAccount));
        EXPECT_EQ(rig.terms->accepted, (std::vector<std::string>{TermsAcceptance::currentTermsDate}));
        // The terms date must arrive in two places, the local record checked above and a write to
        // the profile.
        EXPECT_NE(std::find(rig.profiles->calls.begin(), rig.profiles->calls.end(),
                            std::string("terms ") + TermsAcceptance::currentTermsDate),
                  rig.profiles->calls.end());
    }
}

TEST(ProviderSignIn, ARefusedExchangeLeavesTheSessionAndALockedVaultAndAccountsOffTouchNothing) {
    {
        RecoveryRig rig;
        rig.signedIn();
        rig.time.run(rig.enrollment->holdVaultKey(rig.vaultKey, recoveryAccount));
        rig.auth->failures["exchange"] = authFailure(AccountAuthError::Code::codeExpiredOrInvalid);
        // Turns a throw into an exception_ptr so that recoveryError can name it. If nothing is
        // thrown the pointer is null, which reads as "none" and fails the comparison.
        EXPECT_EQ(recoveryError([&] {
                      try {
                          rig.time.run(rig.enrollment->signIn().signInWithAuthorizationCode("code", "verifier"));
                      } catch (...) {
                          return std::current_exception();
                      }
                      return std::exception_ptr();
                  }()),
                  "AccountAuthError.codeExpiredOrInvalid");
        EXPECT_TRUE(rig.time.run(rig.sessions->isSignedIn())) << "the earlier session stays";
        EXPECT_FALSE(rig.holdsTheVaultKey()) << "the key went before the exchange";
    }
    {
        RecoveryRig rig(false);
        rig.signedIn();
        // The key is put straight into the session rather than through enrollment, which has
        // accounts switched off in this rig.
        rig.time.run(rig.sessions->holdVaultKey(rig.vaultKey, recoveryAccount));
        EXPECT_THROW(rig.time.run(rig.enrollment->signIn().signInWithAuthorizationCode("code", "verifier")), AccountAuthError);
        EXPECT_THROW(rig.time.run(rig.enrollment->signIn().authorizeURL(AccountOAuthProvider::github, "velmora://auth/callback",
                                                               PKCEChallenge(fixedBytes(1, 32)))),
                     AccountAuthError);
        EXPECT_TRUE(rig.holdsTheVaultKey()) << "nothing discarded";
        // The one call is the rig's own sign-in from signedIn(); neither the code exchange nor the
        // authorize request adds to it.
        EXPECT_EQ(rig.auth->calls, (std::vector<std::string>{"signIn"}));
    }
    {
        RecoveryRig rig;
        const PKCEChallenge pkce(fixedBytes(1, 32));
        const std::string url =
            rig.time.run(rig.enrollment->signIn().authorizeURL(AccountOAuthProvider::github, "velmora://auth/callback", pkce));
        // The URL carries the challenge made from the verifier, which is what ties the later code
        // exchange to this request.
        EXPECT_NE(url.find(pkce.challenge), std::string::npos);
        rig.auth->failures["authorize"] =
            std::make_exception_ptr(AccountAuthError::server(501, "Provider sign-in isn't set up for this account service."));
        EXPECT_THROW(rig.time.run(rig.enrollment->signIn().authorizeURL(AccountOAuthProvider::google, "velmora://auth/callback",
                                                               pkce)),
                     AccountAuthError);
    }
}

TEST(ProviderSignIn, ANewAccountsVaultWaitsForAKeyChangeThatIsRunning) {
    RecoveryRig rig;
    // With no profile the sign-in has to create a vault, and that is the part that must wait for
    // its turn.
    rig.profiles->row.reset();
    std::optional<AccountSessionManager::KeyChangeTurn> running = rig.time.run(rig.sessions->beginKeyChange());
    JoinHandle<ProviderSignInOutcome> signingIn = rig.time.start(rig.enrollment->signIn().signInWithAuthorizationCode("c", "v"));
    rig.finish();
    EXPECT_FALSE(signingIn.isDone());
    EXPECT_FALSE(rig.profiles->row.has_value()) << "no vault is made while another key change runs";
    running.reset();
    rig.finish();
    ASSERT_TRUE(signingIn.isDone());
    EXPECT_EQ(signingIn.result().kind, ProviderSignInOutcome::Kind::enrolled);
}

// Both cases fail the insert, but they differ in whose row is there afterwards: the account's own
// new one, which is kept and opened, or another computer's, which must not be touched.
TEST(ProviderSignIn, ANewVaultWhoseInsertReplyWasLostIsKeptAndAnotherComputersRowIsNot) {
    {
        RecoveryRig rig;
        rig.profiles->row.reset();
        // The row is stored although the caller gets an error that leaves the outcome open, so the
        // sign-in must find out that the vault it made is there and carry on as enrolled.
        rig.profiles->insertLandsAnyway = true;
        rig.profiles->failures["insert"] = std::make_exception_ptr(AccountProfileError::writeOutcomeUnknown());
        JoinHandle<ProviderSignInOutcome> running = rig.time.start(rig.enrollment->signIn().signInWithAuthorizationCode("c", "v"));
        rig.finish();
        const ProviderSignInOutcome outcome = running.result();
        EXPECT_EQ(outcome.kind, ProviderSignInOutcome::Kind::enrolled);
        EXPECT_TRUE(rig.time.run(rig.sessions->vaultKey()).has_value());
    }
    {
        RecoveryRig rig;
        const AccountProfile another = *rig.profiles->row; // another computer's vault, other keys
        rig.profiles->row.reset();
        // Puts the other computer's row in place while the insert reports that one exists. The key
        // made for the new vault does not belong to that row, so it must not stay held.
        rig.profiles->landsInstead = another;
        rig.profiles->failures["insert"] = std::make_exception_ptr(AccountProfileError::alreadyExists());
        JoinHandle<ProviderSignInOutcome> running = rig.time.start(rig.enrollment->signIn().signInWithAuthorizationCode("c", "v"));
        rig.finish();
        EXPECT_THROW(running.result(), AccountProfileError);
        EXPECT_FALSE(rig.time.run(rig.sessions->vaultKey()).has_value());
        EXPECT_TRUE(rig.time.run(rig.sessions->isSignedIn())) << "no failure signs out";
        EXPECT_EQ(*rig.profiles->row, another) << "the other computer's row is left as it is";
    }
}

} // namespace
} // namespace velmora::testing
