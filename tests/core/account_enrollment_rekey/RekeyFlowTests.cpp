// The password change, the Secret Key addition and the master-password enrolment over scripted
// collaborators: what each failure leaves in the row, the sign-in password and the keys window.
#include "tests/core/account_enrollment_rekey/RekeyFakes.hpp"
#include "tests/support/LogCapture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace velmora {
namespace {

using velmora::testing::LogCapture;
using velmora::testing::RekeyRig;
using velmora::testing::rekeyAddress;
using velmora::testing::rekeyError;
using AuthCode = AccountAuthError::Code;

const std::string oldWords = "the old words";
const std::string newWords = "the new words";

// The scripted collaborators hold a failure until the flow reaches their step, so the error
// travels as an exception_ptr and not as a throw made here.
std::exception_ptr authFailure(AuthCode code) { return std::make_exception_ptr(AccountAuthError::make(code)); }

// Each case runs one change on a fresh rig whose version-2 row sits at epoch 7. The key columns
// are written first and the sign-in password is sent second, so a failure in between has to be
// undone or left for a later run. The two counts show how far a run got, and the row and window
// checks show what it left.
TEST(PasswordChange, EachFailureLeavesTheRowAndTheSignInPasswordInStep) {
    const struct {
        const char* label;
        std::function<void(RekeyRig&)> arrange;
        std::string currentPassword;
        std::string error;
        // Counts attempts, refused ones included: 1 for a change that stops at its first write, 2
        // when a restoring write follows.
        int columnWrites;
        // Counts requests sent, also those answered with a failure, so a refused sign-in password
        // still gives 1.
        int passwordChanges;
        bool rowIsNew; // else the old password's
        bool windowHeld;
    } cases[] = {
        {"completes", [](RekeyRig&) {}, oldWords, "none", 1, 1, true, true},
        {"a wrong current password sends nothing", [](RekeyRig&) {}, "not the words", "unwrapFailed", 0, 0, false,
         false},
        {"the proof refused, then the write refused: the proof's error",
         [](RekeyRig& r) {
             // A refused proof does not stop the columns from being tried, hence one write. Both
             // steps fail here, and the answer is the proof's reauthFailed, not the write's
             // reauthRequired. A cancelled proof, two cases down, does stop the run before any
             // write.
             r.auth->proofFailure = authFailure(AuthCode::reauthFailed);
             r.profiles->writes.push_back({authFailure(AuthCode::reauthRequired)});
         },
         oldWords, "reauthFailed", 1, 0, false, false},
        {"a window gone at the service: its record goes too",
         [](RekeyRig& r) {
             // A window is on record here before the change starts, but the service answers the
             // write with reauthRequired. The record is therefore dropped, and the caller gets the
             // failed proof's "server 0".
             r.openKeysWindow();
             r.auth->proofFailure = std::make_exception_ptr(AccountAuthError::server(0, std::nullopt));
             r.profiles->writes.push_back({authFailure(AuthCode::reauthRequired)});
         },
         oldWords, "server 0", 1, 0, false, false},
        {"cancelled while the window opens: nothing is written",
         [](RekeyRig& r) { r.auth->proofFailure = std::make_exception_ptr(CancelledError()); }, oldWords, "cancelled",
         0, 0, false, false},
        {"another write failure is passed on, with no restoring write",
         [](RekeyRig& r) {
             // This is no refusal for want of a window, so the window just opened stays held. The
             // row still has the old columns, so there is nothing to restore and the sign-in
             // password is never sent.
             r.profiles->writes.push_back({std::make_exception_ptr(AccountProfileError::server(500, "down"))});
         },
         oldWords, "profile", 1, 0, false, true},
        {"unchanged counts as done",
         [](RekeyRig& r) { r.auth->passwordFailures.push_back(authFailure(AuthCode::passwordUnchanged)); }, oldWords,
         "none", 1, 1, true, true},
        {"the sign-in password refused: the old columns go back",
         [](RekeyRig& r) {
             // Two writes: the new columns, then the old ones again. The row must end at epoch 7
             // under the old password, because that is the password the sign-in still has.
             r.auth->passwordFailures.push_back(std::make_exception_ptr(AccountAuthError::server(503, std::nullopt)));
         },
         oldWords, "server 503", 2, 1, false, true},
        {"the rejected password's text arrives trimmed",
         [](RekeyRig& r) {
             // Only the whitespace around the text goes; the words and the full stop reach the
             // caller unchanged.
             r.auth->passwordFailures.push_back(
                 std::make_exception_ptr(AccountAuthError::passwordRejected("\n  Password is too common.  \n")));
         },
         oldWords, "passwordRejected(Password is too common.)", 2, 1, false, true},
        {"the restoring write fails too: the sign-in password's error",
         [](RekeyRig& r) {
             r.auth->passwordFailures.push_back(std::make_exception_ptr(AccountAuthError::server(503, std::nullopt)));
             // The empty entry lets the first write succeed, so the failure after it falls on the
             // restoring write. The row stays at epoch 8 under the new password while the sign-in
             // keeps the old one, and the caller sees the first cause, 503, not the 500 of the
             // restore.
             r.profiles->writes.push_back({});
             r.profiles->writes.push_back({std::make_exception_ptr(AccountProfileError::server(500, "down"))});
         },
         oldWords, "server 503", 2, 1, true, true},
        {"a failed write that landed is passed on; the next run finishes it",
         [](RekeyRig& r) {
             // The trailing true makes the write take effect although it reports a failure. The
             // change stops there without sending the sign-in password, so the row is new and the
             // password request count is 0.
             r.profiles->writes.push_back({std::make_exception_ptr(AccountProfileError::server(502, "lost")), true});
         },
         oldWords, "profile", 1, 0, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        RekeyRig r;
        // A version-2 row opens only with password and Secret Key together; without a current key
        // the change would end in "needed" before any case's script mattered.
        r.secretKeys->setCurrent(r.secretKey, rekeyAddress);
        r.passwordRow(r.keysV2(oldWords, r.secretKey));
        c.arrange(r);
        const std::exception_ptr error =
            r.failureOf(r.enrollment->rekey().changePassword(rekeyAddress, c.currentPassword, newWords));
        EXPECT_EQ(rekeyError(error), c.error);
        EXPECT_EQ(r.profiles->columnWrites, c.columnWrites);
        EXPECT_EQ(static_cast<int>(r.auth->passwordChanges.size()), c.passwordChanges);
        // This check and the next form a pair: exactly one of the two passwords opens the row
        // after any outcome, never both and never neither.
        EXPECT_EQ(r.rowOpensWith(r.keysV2(newWords, r.secretKey)), c.rowIsNew);
        EXPECT_EQ(r.rowOpensWith(r.keysV2(oldWords, r.secretKey)), !c.rowIsNew);
        // One step up from 7 when the new columns stand. A rollback brings the old epoch back as
        // well, rather than moving on to 9.
        EXPECT_EQ(r.profiles->row->keyEpoch, c.rowIsNew ? 8u : 7u);
        EXPECT_EQ(r.holdsKeysWindow(), c.windowHeld);
        // A version-2 account keeps its Secret Key through a password change, whether the change
        // completes or fails.
        EXPECT_EQ(r.secretKeys->current(rekeyAddress), r.secretKey);
    }
}

// The new password already opens the row, which is how the change recognises its own earlier run.
// Only the sign-in password is left to send.
TEST(PasswordChange, ARunWhoseColumnsLandedIsFinishedWithoutASecondWrite) {
    RekeyRig r;
    r.secretKeys->setCurrent(r.secretKey, rekeyAddress);
    r.passwordRow(r.keysV2(newWords, r.secretKey), 8); // written by the earlier run

    // No value comes back because no Secret Key was made; a version-1 account would get its new
    // key here.
    EXPECT_EQ(r.time.run(r.enrollment->rekey().changePassword(rekeyAddress, oldWords, newWords)), std::nullopt);
    EXPECT_EQ(r.profiles->columnWrites, 0);
    ASSERT_EQ(r.auth->passwordChanges.size(), 1u);
    EXPECT_EQ(r.auth->passwordChanges[0].newHash, AccountCrypto::authHashStringV2(r.keysV2(newWords, r.secretKey).masterKey));
    // The old password no longer opens the row, yet its hash is still sent as the current one,
    // since the sign-in password had not changed when the earlier run stopped.
    EXPECT_EQ(r.auth->passwordChanges[0].currentHash,
              AccountCrypto::authHashStringV2(r.keysV2(oldWords, r.secretKey).masterKey));
    // The window is opened with the new password's hash, which the sign-in now has.
    ASSERT_EQ(r.auth->proofs.size(), 1u);
    EXPECT_EQ(r.auth->proofs[0].authHash, AccountCrypto::authHashStringV2(r.keysV2(newWords, r.secretKey).masterKey));
    // Finishing also leaves the vault key in the session, as a change run in one go would.
    EXPECT_TRUE(r.time.run(r.sessions->vaultKey()).has_value());

    // A resumed run whose sign-in password failed writes nothing back.
    RekeyRig again;
    again.secretKeys->setCurrent(again.secretKey, rekeyAddress);
    again.passwordRow(again.keysV2(newWords, again.secretKey), 8);
    again.auth->passwordFailures.push_back(std::make_exception_ptr(AccountAuthError::server(503, std::nullopt)));
    EXPECT_EQ(rekeyError(again.failureOf(again.enrollment->rekey().changePassword(rekeyAddress, oldWords, newWords))),
              "server 503");
    // This run wrote no columns, so it has none to take back. The row stays under the new
    // password, and a further run can finish it.
    EXPECT_EQ(again.profiles->columnWrites, 0);
}

// The old password opens the wrap, but the key inside does not match the row's commitment. No
// proof may be sent for such a row, and the caller must learn of the conflict rather than of a
// missing window.
TEST(PasswordChange, AKeyThatContradictsTheCommitmentOpensNoWindowAndTheRefusalSaysWhy) {
    RekeyRig r;
    r.secretKeys->setCurrent(r.secretKey, rekeyAddress);
    r.passwordRow(r.keysV2(oldWords, r.secretKey));
    // The commitment is made for the same user but from another random key, so the key is the only
    // thing that disagrees.
    r.profiles->row->vaultKeyCommitment = AccountCrypto::vaultKeyCommitment(SymmetricKey::random(), velmora::testing::rekeyUser);
    // With no window opened, the write is refused for want of one. The conflict found earlier
    // replaces this reauthRequired in the answer.
    r.profiles->writes.push_back({authFailure(AuthCode::reauthRequired)});
    LogCapture log("AccountReauth");

    EXPECT_EQ(rekeyError(r.failureOf(r.enrollment->rekey().changePassword(rekeyAddress, oldWords, newWords))),
              "reauthCommitmentConflict");
    EXPECT_TRUE(r.auth->proofs.empty());
    EXPECT_TRUE(r.auth->passwordChanges.empty());
    const auto lines = log.lines();
    // The expected line is built with the flow's own reauthFailureKind, so the test checks which
    // failure is logged without fixing how that kind is spelled.
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "Key columns: no keys window was opened: " +
                            AccountReauthFlow::reauthFailureKind(authFailure(AuthCode::reauthCommitmentConflict))),
              lines.end());
}

TEST(PasswordChange, AVersionOneAccountGetsASecretKeyAndAVersionTwoAccountKeepsItsOwn) {
    RekeyRig v1;
    v1.passwordRow(v1.keysV1(oldWords));
    // The change moves a version-1 account to version 2, which needs a Secret Key, so it makes one
    // and returns it for the user to keep.
    const std::optional<std::string> given = v1.time.run(v1.enrollment->rekey().changePassword(rekeyAddress, oldWords, newWords));
    ASSERT_TRUE(given.has_value());
    EXPECT_EQ(v1.secretKeys->current(rekeyAddress), given);
    // The key waits as pending while the change is under way and becomes current at its end; a
    // leftover pending key would mean an unfinished run.
    EXPECT_FALSE(v1.secretKeys->pending(rekeyAddress).has_value());
    EXPECT_EQ(v1.profiles->row->kdfParams->version, 2);
    EXPECT_TRUE(v1.rowOpensWith(v1.keysV2(newWords, *given)));
    // The sign-in still holds the version-1 hash, so the current hash must be derived the
    // version-1 way even though the new one is version 2.
    EXPECT_EQ(v1.auth->passwordChanges.at(0).currentHash,
              AccountCrypto::authHashString(v1.keysV1(oldWords).masterKey));

    // A version-1 row while this computer holds a current key; a version-2 row without any key.
    RekeyRig mismatch;
    // Each of the three rigs below breaks one precondition: key and row versions that disagree, a
    // version-2 row without its key, and a row with no password.
    mismatch.passwordRow(mismatch.keysV1(oldWords));
    mismatch.secretKeys->setCurrent(mismatch.secretKey, rekeyAddress);
    EXPECT_EQ(rekeyError(mismatch.failureOf(mismatch.enrollment->rekey().changePassword(rekeyAddress, oldWords, newWords))),
              "versionMismatch");
    RekeyRig needed;
    needed.passwordRow(needed.keysV2(oldWords, needed.secretKey));
    EXPECT_EQ(rekeyError(needed.failureOf(needed.enrollment->rekey().changePassword(rekeyAddress, oldWords, newWords))),
              "needed");
    RekeyRig passwordless;
    passwordless.passwordlessRow();
    EXPECT_EQ(rekeyError(passwordless.failureOf(
                  passwordless.enrollment->rekey().changePassword(rekeyAddress, oldWords, newWords))),
              "passwordNotEnrolled");
    // Counts cannot be negative, so a sum of 0 proves that each of the three refusals came before
    // any write.
    EXPECT_EQ(passwordless.profiles->columnWrites + needed.profiles->columnWrites + mismatch.profiles->columnWrites, 0);
}

// Adding a key keeps the password and changes only what the wrap and the sign-in hash are derived
// from. It must be repeatable at every stage: already done, half done or not allowed.
TEST(SecretKeyAddition, TheAnswerAndWhatIsSentFollowTheKeyVersionAndTheKeysHere) {
    // Needs a key: version 1 with a wrap, or a wrap without parameters; not passwordless or version 2.
    RekeyRig r;
    r.passwordRow(r.keysV1(oldWords));
    EXPECT_TRUE(r.time.run(r.enrollment->rekey().accountNeedsSecretKey()));
    r.profiles->row->kdfParams.reset();
    EXPECT_TRUE(r.time.run(r.enrollment->rekey().accountNeedsSecretKey()));
    r.passwordlessRow();
    EXPECT_FALSE(r.time.run(r.enrollment->rekey().accountNeedsSecretKey()));
    r.passwordRow(r.keysV2(oldWords, r.secretKey));
    EXPECT_FALSE(r.time.run(r.enrollment->rekey().accountNeedsSecretKey()));

    // Version 2 with the key here: that key, nothing sent.
    r.secretKeys->setCurrent(r.secretKey, rekeyAddress);
    EXPECT_EQ(r.time.run(r.enrollment->rekey().addSecretKey(rekeyAddress, oldWords)), r.secretKey);
    EXPECT_EQ(r.profiles->columnWrites + static_cast<int>(r.auth->passwordChanges.size()), 0);

    // A version-1 addition whose sign-in password failed and whose restore failed: the next
    // addition uses the same pending key, writes nothing again and answers it.
    RekeyRig half;
    half.passwordRow(half.keysV1(oldWords));
    half.auth->passwordFailures.push_back(std::make_exception_ptr(AccountAuthError::server(503, std::nullopt)));
    // The first write succeeds, the sign-in password fails with 503 and the restoring write fails
    // with 500. That leaves the row under the pending key and the sign-in on its version-1 hash.
    half.profiles->writes.push_back({});
    half.profiles->writes.push_back({std::make_exception_ptr(AccountProfileError::server(500, "down"))});
    EXPECT_EQ(rekeyError(half.failureOf(half.enrollment->rekey().addSecretKey(rekeyAddress, oldWords))), "server 503");
    const std::optional<std::string> pending = half.secretKeys->pending(rekeyAddress);
    ASSERT_TRUE(pending.has_value());
    // The key is not promoted while the sign-in password is unchanged. It has to survive as
    // pending, because the row now opens only with it.
    EXPECT_FALSE(half.secretKeys->current(rekeyAddress).has_value());
    EXPECT_EQ(half.time.run(half.enrollment->rekey().addSecretKey(rekeyAddress, oldWords)), *pending);
    // Both writes belong to the first attempt: the new columns and the failed restore. The repeat
    // adds none.
    EXPECT_EQ(half.profiles->columnWrites, 2);
    EXPECT_EQ(half.secretKeys->current(rekeyAddress), pending);
    EXPECT_TRUE(half.rowOpensWith(half.keysV2(oldWords, *pending)));

    // Accounts off: no key needed, and the addition is refused.
    RekeyRig off;
    off.enrollment.reset();
    AccountEnrollment::Dependencies d;
    d.sessions = off.sessions;
    d.profiles = off.profiles;
    d.deviceIdentity = off.deviceIdentity;
    d.kdf = off.kdf;
    d.secretKeys = off.secretKeys;
    // With accounts switched off, both calls are decided from this setting alone, which is why the
    // fetch count below stays 0.
    d.capabilityOverride = false;
    d.executor = &off.time.executor;
    off.enrollment = AccountEnrollment::make(std::move(d));
    EXPECT_FALSE(off.time.run(off.enrollment->rekey().accountNeedsSecretKey()));
    EXPECT_EQ(rekeyError(off.failureOf(off.enrollment->rekey().addSecretKey(rekeyAddress, oldWords))),
              "accountCapabilityDisabled");
    EXPECT_EQ(off.profiles->fetches, 0);
}

// Enrolment starts from a passwordless row at epoch 3 with the vault key held. There is no old
// password to prove, so unlike a change it cannot open a keys window for itself before the write.
TEST(PasswordEnrolment, EachOutcomeOfAFirstEnrolment) {
    const struct {
        const char* label;
        std::function<void(RekeyRig&)> arrange;
        std::string error;
        bool rowHasPassword;
        int passwordChanges;
        bool windowHeld;
    } cases[] = {
        {"completes", [](RekeyRig& r) { r.openKeysWindow(); }, "none", true, 1, true},
        {"no window at the service: refused, its record dropped, the row still passwordless",
         [](RekeyRig& r) {
             r.openKeysWindow();
             // The window on record is not honoured by the service. With no password to open
             // another, reauthRequired itself is the answer.
             r.profiles->writes.push_back({authFailure(AuthCode::reauthRequired)});
         },
         "reauthRequired", false, 0, false},
        {"a failed write that landed all the same goes on",
         [](RekeyRig& r) {
             // Enrolment goes on when the row turns out to hold its columns despite the reported
             // failure; a password change passes the same failure on.
             r.profiles->writes.push_back({std::make_exception_ptr(AccountProfileError::server(502, "lost")), true});
         },
         "none", true, 1, false},
        {"written, but the read-back fails: counted as enrolled elsewhere",
         [](RekeyRig& r) {
             // The write lands, but the row cannot be read again to confirm whose columns it
             // holds. The run stops before the sign-in password and leaves the row as written.
             r.profiles->fetchFailureAfterWrite = std::make_exception_ptr(AccountProfileError::server(500, "down"));
         },
         "passwordAlreadyEnrolled", true, 0, false},
        {"the sign-in password refused: the columns go back",
         [](RekeyRig& r) {
             r.auth->passwordFailures.push_back(
                 std::make_exception_ptr(AccountAuthError::passwordRejected("  Too short. ")));
         },
         "passwordRejected(Too short.)", false, 1, false},
        {"unchanged counts as done",
         [](RekeyRig& r) { r.auth->passwordFailures.push_back(authFailure(AuthCode::passwordUnchanged)); }, "none",
         true, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        RekeyRig r;
        r.passwordlessRow();
        // Enrolment wraps the vault key held in the session; without it the call ends in
        // unwrapFailed.
        r.holdKey();
        c.arrange(r);
        const std::exception_ptr error = r.failureOf(r.enrollment->rekey().enrollPassword(newWords));
        EXPECT_EQ(rekeyError(error), c.error);
        EXPECT_EQ(!r.profiles->row->isPasswordless(), c.rowHasPassword);
        EXPECT_EQ(static_cast<int>(r.auth->passwordChanges.size()), c.passwordChanges);
        EXPECT_EQ(r.holdsKeysWindow(), c.windowHeld);
        const std::optional<std::string> pending = r.secretKeys->pending(rekeyAddress);
        const std::optional<std::string> current = r.secretKeys->current(rekeyAddress);
        if (c.error == "none") {
            EXPECT_TRUE(current && !pending);
            EXPECT_TRUE(r.rowOpensWith(r.keysV2(newWords, *current)));
            EXPECT_EQ(r.profiles->row->keyEpoch, 4u);
            // A passwordless account has no current password, so none is sent.
            EXPECT_EQ(r.auth->passwordChanges.at(0).currentHash, std::nullopt);
        } else {
            // The key stays pending after every failure, even one that left the row wrapped under
            // it, so that a repeat can use the same key.
            EXPECT_TRUE(pending && !current);
        }
        if (!c.rowHasPassword) {
            // The rollback clears the parameters together with the wrap and returns the epoch from
            // 4 to 3, so the row is passwordless in full.
            EXPECT_FALSE(r.profiles->row->kdfParams.has_value());
            EXPECT_EQ(r.profiles->row->keyEpoch, 3u);
        }
    }
}

// A half-done row opens only with the password and the pending key that wrote it. That is what
// separates an enrolment of one's own, to be finished, from one made elsewhere, to be left alone.
TEST(PasswordEnrolment, ARepeatFinishesAHalfDoneEnrolmentOnlyWithTheSamePassword) {
    RekeyRig r;
    r.passwordlessRow();
    r.holdKey();
    // The first attempt wrote the columns and then the sign-in password failed; so did the rollback.
    r.auth->passwordFailures.push_back(std::make_exception_ptr(AccountAuthError::server(503, std::nullopt)));
    r.profiles->writes.push_back({});
    r.profiles->writes.push_back({std::make_exception_ptr(AccountProfileError::server(500, "down"))});
    EXPECT_EQ(rekeyError(r.failureOf(r.enrollment->rekey().enrollPassword(newWords))), "server 503");
    const std::string pending = r.secretKeys->pending(rekeyAddress).value();
    const AccountProfile halfDone = *r.profiles->row;

    // The pending key is the right one but the password is not, so the row does not open and
    // counts as enrolled already. The next check shows that the attempt changed nothing in it.
    EXPECT_EQ(rekeyError(r.failureOf(r.enrollment->rekey().enrollPassword(oldWords))), "passwordAlreadyEnrolled");
    EXPECT_EQ(*r.profiles->row, halfDone);

    EXPECT_EQ(r.time.run(r.enrollment->rekey().enrollPassword(newWords)), pending);
    EXPECT_EQ(r.profiles->columnWrites, 2);
    // One request from the first attempt, which failed with 503, and one from the finish; the
    // attempt with the other password sent none.
    EXPECT_EQ(r.auth->passwordChanges.size(), 2u);
    // No window was held: one is opened with the new password's hash.
    ASSERT_EQ(r.auth->proofs.size(), 1u);
    EXPECT_EQ(r.auth->proofs[0].authHash, AccountCrypto::authHashStringV2(r.keysV2(newWords, pending).masterKey));
    EXPECT_TRUE(r.holdsKeysWindow());
    EXPECT_EQ(r.secretKeys->current(rekeyAddress), pending);

    // Once complete, the next call makes a new pending key that does not open the row.
    EXPECT_EQ(rekeyError(r.failureOf(r.enrollment->rekey().enrollPassword(newWords))), "passwordAlreadyEnrolled");
    const std::optional<std::string> another = r.secretKeys->pending(rekeyAddress);
    ASSERT_TRUE(another.has_value());
    EXPECT_NE(*another, pending);
}

TEST(PasswordEnrolment, RefusalsBeforeAnythingIsSentAndTheEpochAfterTheLargest) {
    RekeyRig locked;
    locked.passwordlessRow();
    EXPECT_EQ(rekeyError(locked.failureOf(locked.enrollment->rekey().enrollPassword(newWords))), "unwrapFailed");
    // Without the vault key there is nothing to wrap, so the refusal comes before the row is even
    // read.
    EXPECT_EQ(locked.profiles->fetches, 0);

    RekeyRig wraps;
    // The largest 32-bit unsigned value. Adding one wraps to 0, so the enrolment succeeds with
    // epoch 0 instead of being refused.
    wraps.passwordlessRow(4294967295u);
    wraps.holdKey();
    wraps.openKeysWindow();
    (void)wraps.time.run(wraps.enrollment->rekey().enrollPassword(newWords));
    EXPECT_EQ(wraps.profiles->row->keyEpoch, 0u);

    RekeyRig noRow;
    noRow.holdKey();
    // The vault key is held but the account has no row, which enrolment reports as not being
    // signed in. hasMasterPassword answers false for the same state rather than failing.
    EXPECT_EQ(rekeyError(noRow.failureOf(noRow.enrollment->rekey().enrollPassword(newWords))), "notSignedIn");
    EXPECT_FALSE(noRow.time.run(noRow.enrollment->rekey().hasMasterPassword()));
    noRow.passwordlessRow();
    EXPECT_FALSE(noRow.time.run(noRow.enrollment->rekey().hasMasterPassword()));
    // A version-1 row counts as having a master password too; the key version plays no part in
    // this answer.
    noRow.passwordRow(noRow.keysV1(oldWords));
    EXPECT_TRUE(noRow.time.run(noRow.enrollment->rekey().hasMasterPassword()));
}

} // namespace
} // namespace velmora
