// The facade's vault-key commitments: the source it hands the session manager (lookup, resendOff,
// recordIfMissing in the background) and the recording of one commitment over what the account
// holds, with the log lines each outcome writes.
#include "tests/core/account_enrollment_keys/FacadeKeysFixture.hpp"

#include "core/account/enrollment/AccountCommitmentRecorder.hpp"

#include "core/account/AccountAuthError.hpp"
#include "platform/net/NetworkEgress.hpp"
#include "tests/support/LogCapture.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace velmora {
namespace {

using testing::FacadeKeysTest;
using testing::facadeEmail;
using testing::facadeUserID;
using testing::LogCapture;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Lookup = VaultKeyCommitmentLookup;

// Drives the facade's commitment source against a profile store scripted by each test, with the
// manual executor deciding when work proceeds. Lookups read the scripted profile. Recording goes
// through the ledger, where a confirmed commitment ends later attempts for the same key, and a
// different commitment on the account becomes a conflict. The last test calls the recorder
// directly, with a store and a ledger of its own for each row. Outcomes are judged by the ledger,
// the store's counters and the captured log lines together.
class CommitmentSource : public FacadeKeysTest {
protected:
    const SymmetricKey key = AccountCrypto::generateVaultKey();
    // Computed from the key above, so it has to stay declared after it. It is bound to the
    // fixture's user ID as well as to the key.
    const std::string commitment = commitmentOf(key);
};

// A passwordless account whose commitment came with its first row and that never had a password.
AccountProfile servedProfile(const std::string& commitment) {
    AccountProfile profile;
    // Filler bytes: the lookup answers Committed over them, so that answer can't depend on
    // unwrapping this key. The password wrap stays empty, which is the state the "a password wrap"
    // row changes.
    profile.protectedVaultKeyRecovery = AccountCrypto::WrappedKey{Bytes(32, 1), Bytes(12, 2), Bytes(16, 3), 1};
    profile.keyEpoch = 1;
    profile.vaultKeyCommitment = commitment;
    // The origin matters to the answer: with "insert" the commitment can be served, while "patch"
    // or no origin turns the same commitment into NotServable.
    profile.vaultKeyCommitmentOrigin = "insert";
    profile.iCloudKeyBackupOff = false;
    profile.neverHadPassword = true;
    return profile;
}

// Each row starts from a profile that would be served and changes one condition, or two where the
// backup is off and the commitment is gone, so a different answer can be put down to that change.
// A missing setting, a failed fetch and a missing token all end as Unavailable, and only the log
// line tells them apart.
TEST_F(CommitmentSource, LookupReadsTheCommitmentAndTheBackupSettingOfTheProfile) {
    struct Case {
        const char* name;
        // Takes the optional itself rather than the profile, so that a row can also remove the
        // whole profile.
        std::function<void(std::optional<AccountProfile>&)> shape;
        std::exception_ptr fetchFailure;
        std::string userID;
        Lookup expected;
        std::vector<std::string> log;
    };
    const std::string c = commitment;
    const std::vector<Case> cases{
        {"served", [](auto&) {}, nullptr, facadeUserID, Lookup{Lookup::Committed{c}}, {}},
        {"a password added later", [](auto& p) { p->neverHadPassword = false; }, nullptr, facadeUserID,
         Lookup{Lookup::NotServable{c}}, {}},
        {"a password wrap", [](auto& p) { p->protectedVaultKey = p->protectedVaultKeyRecovery; }, nullptr,
         facadeUserID, Lookup{Lookup::NotServable{c}}, {}},
        {"written by a patch", [](auto& p) { p->vaultKeyCommitmentOrigin = "patch"; }, nullptr, facadeUserID,
         Lookup{Lookup::NotServable{c}}, {}},
        {"no origin", [](auto& p) { p->vaultKeyCommitmentOrigin.reset(); }, nullptr, facadeUserID,
         Lookup{Lookup::NotServable{c}}, {}},
        {"backup off, served", [](auto& p) { p->iCloudKeyBackupOff = true; }, nullptr, facadeUserID,
         Lookup{Lookup::BackupOff{true}}, {}},
        {"backup off, not served",
         [](auto& p) {
             // With no commitment left the answer is still BackupOff and not Uncommitted, so the
             // setting takes precedence. The flag inside tells whether a servable commitment was
             // there: true in the row above, false here.
             p->iCloudKeyBackupOff = true;
             p->vaultKeyCommitment.reset();
         },
         nullptr, facadeUserID, Lookup{Lookup::BackupOff{false}}, {}},
        {"uncommitted", [](auto& p) { p->vaultKeyCommitment.reset(); }, nullptr, facadeUserID,
         Lookup{Lookup::Uncommitted{}}, {}},
        {"no profile", [](auto& p) { p.reset(); }, nullptr, facadeUserID, Lookup{Lookup::NoVault{}}, {}},
        {"the setting missing", [](auto& p) { p->iCloudKeyBackupOff.reset(); }, nullptr, facadeUserID,
         Lookup{Lookup::Unavailable{}},
         {"Account iCloud key backup setting could not be read: the profile does not carry it"}},
        {"the fetch failing", [](auto&) {}, std::make_exception_ptr(AccountProfileError::server(500, std::nullopt)),
         facadeUserID, Lookup{Lookup::Unavailable{}}, {"Account key commitment could not be read: server 500"}},
        {"no token for another account", [](auto&) {}, nullptr, "0b0b0b0b-0000-4000-8000-000000000000",
         Lookup{Lookup::Unavailable{}}, {"Account key commitment could not be read: not signed in"}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // Built anew for each row, because the shape function changes it in place.
        std::optional<AccountProfile> profile = servedProfile(commitment);
        row.shape(profile);
        profiles->profile = profile;
        // Assigned even when null, which clears the failure a previous row left in the shared
        // store.
        profiles->fetchFailure = row.fetchFailure;
        const LogCapture log("AccountEnrollment");
        const Lookup answer = time.run(facade->vaultKeyCommitments().lookup(row.userID));
        EXPECT_EQ(answer, row.expected);
        EXPECT_EQ(log.lines(), row.log);
    }
}

// The answer is a plain bool: a failed write is caught, logged and returned as false instead of
// reaching the caller as an exception.
TEST_F(CommitmentSource, ResendOffAnswersWhetherTheAccountTookTheSetting) {
    {
        // Each half has its own capture, so the second one is compared with the failure's line
        // alone.
        const LogCapture log("AccountEnrollment");
        EXPECT_TRUE(time.run(facade->vaultKeyCommitments().resendOff(facadeUserID)));
        EXPECT_THAT(profiles->backupOffWrites, ElementsAre(facadeUserID));
        EXPECT_THAT(log.lines(), ElementsAre("Account iCloud key backup setting re-sent: off"));
    }
    profiles->backupOffFailure = std::make_exception_ptr(AccountProfileError::writeNotConfirmed());
    const LogCapture log("AccountEnrollment");
    EXPECT_FALSE(time.run(facade->vaultKeyCommitments().resendOff(facadeUserID)));
    // Still the one write from the first half: the scripted store throws before it notes the user
    // ID.
    EXPECT_EQ(profiles->backupOffWrites.size(), 1u);
    EXPECT_THAT(log.lines(), ElementsAre("Account iCloud key backup setting not re-sent: not confirmed"));
}

TEST_F(CommitmentSource, TheConflictQuestionFollowsTheLedgerForTheSignedInAccountOnly) {
    // Taken once, before any conflict exists. It reports the later conflict too, so it asks the
    // ledger on each call and holds no snapshot.
    const VaultKeyCommitmentSource source = facade->vaultKeyCommitments();
    EXPECT_FALSE(source.isConflicted(facadeUserID));
    EXPECT_FALSE(time.run(facade->vaultKeyCommitmentConflict()));
    // A conflict of another account must not show up in the answer for the signed-in one.
    ledger->recordConflict("0b0b0b0b-0000-4000-8000-000000000000");
    EXPECT_FALSE(time.run(facade->vaultKeyCommitmentConflict()));
    ledger->recordConflict(facadeUserID);
    EXPECT_TRUE(source.isConflicted(facadeUserID));
    EXPECT_TRUE(time.run(facade->vaultKeyCommitmentConflict()));

    // With accounts off, nobody is asked.
    build(false);
    // The ledger is the same one and still holds the conflict for this user ID, so the false comes
    // from accounts being off and not from an empty ledger.
    EXPECT_FALSE(time.run(facade->vaultKeyCommitmentConflict()));
}

// The path is: the ledger has no confirmation, the profile is fetched, it carries no commitment,
// the commitment is written, and the ledger confirms it.
TEST_F(CommitmentSource, RecordIfMissingWritesTheCommitmentOfAKeyTheAccountLacks) {
    profiles->profile = passwordProfile(std::nullopt);
    const LogCapture log("AccountEnrollment");
    facade->vaultKeyCommitments().recordIfMissing(key, facadeUserID);
    EXPECT_TRUE(profiles->writtenCommitments.empty()) << "the write runs in the background";
    // The background work runs on the same manual executor, so nothing is written until the test
    // drives it here.
    time.executor.runUntilIdle();
    EXPECT_THAT(profiles->writtenCommitments, ElementsAre(commitment));
    EXPECT_TRUE(ledger->isConfirmed(facadeUserID, commitment));
    EXPECT_THAT(log.lines(), ElementsAre("Account key commitment recorded"));

    // Once confirmed, nothing is asked of the account again.
    const int fetches = profiles->fetches;
    // Comparing the fetch count is what proves the shortcut. The store filled in the commitment on
    // the first write, so a second pass that did read the account would also write nothing, and
    // the number of writes alone could not tell the two apart.
    facade->vaultKeyCommitments().recordIfMissing(key, facadeUserID);
    time.executor.runUntilIdle();
    EXPECT_EQ(profiles->fetches, fetches);
    EXPECT_EQ(profiles->writtenCommitments.size(), 1u);
}

TEST_F(CommitmentSource, TheSourceKeepsWorkingAfterTheFacadeIsGone) {
    // The session manager may hold the source longer than the facade lives.
    profiles->profile = passwordProfile(std::nullopt);
    // Taken while the facade exists and used only after it is gone, so whatever the source needs
    // must not be reached through the facade.
    const VaultKeyCommitmentSource source = facade->vaultKeyCommitments();
    facade.reset();
    EXPECT_EQ(time.run(source.lookup(facadeUserID)), Lookup{Lookup::Uncommitted{}});
    source.recordIfMissing(key, facadeUserID);
    time.executor.runUntilIdle();
    EXPECT_THAT(profiles->writtenCommitments, ElementsAre(commitment));
    // The fixture and the source share one ledger, so a conflict noted here is seen by a source
    // that has outlived its facade.
    ledger->recordConflict(facadeUserID);
    EXPECT_TRUE(source.isConflicted(facadeUserID));
}

// The length is checked before any work is scheduled: a key that can't commit costs no fetch and
// leaves one log line.
TEST_F(CommitmentSource, RecordIfMissingStartsNothingForAKeyThatCannotCommit) {
    const LogCapture log("AccountEnrollment");
    // Sixteen bytes are 128 bits, half of the 256 that a commitment needs.
    const Bytes shortKey(16, 7);
    facade->vaultKeyCommitments().recordIfMissing(SymmetricKey(std::span<const std::uint8_t>(shortKey)), facadeUserID);
    // Checked before the executor runs, so the refusal has to happen inside the call itself and
    // not in a task that gives up later.
    EXPECT_EQ(time.executor.pendingCount(), 0u);
    time.executor.runUntilIdle();
    EXPECT_EQ(profiles->fetches, 0);
    EXPECT_THAT(log.lines(), ElementsAre("Account key commitment not recorded: the Vault Key is not 256 bits"));
}

// Both requests overlap on the manual clock: the first is waiting for its fetch when the second
// arrives. When the fetches answer, the first must notice that it has been superseded and leave
// without writing or confirming.
TEST_F(CommitmentSource, ANewerRecordSupersedesOneThatHasNotWrittenYet) {
    profiles->profile = passwordProfile(std::nullopt);
    // Holds a fetch open for five seconds of manual time, which opens the gap in which the second
    // request can arrive.
    profiles->fetchLatency = std::chrono::seconds(5);
    const SymmetricKey newer = AccountCrypto::generateVaultKey();
    const VaultKeyCommitmentSource source = facade->vaultKeyCommitments();

    source.recordIfMissing(key, facadeUserID);
    time.executor.runUntilIdle();
    // An assertion that stops the test, because the rest means something only if the first request
    // is already suspended in its fetch.
    ASSERT_EQ(profiles->fetches, 1) << "the first is reading the account";
    source.recordIfMissing(newer, facadeUserID);
    time.executor.runUntilIdle();
    // The clock has not moved since either fetch began, so a single step of five seconds makes
    // both of them due.
    time.executor.advance(std::chrono::seconds(5));
    time.executor.runUntilIdle();

    // The second request reads the account for itself and does not reuse the first one's fetch.
    EXPECT_EQ(profiles->fetches, 2);
    EXPECT_THAT(profiles->writtenCommitments, ElementsAre(commitmentOf(newer)));
    EXPECT_FALSE(ledger->isConfirmed(facadeUserID, commitment));
    EXPECT_TRUE(ledger->isConfirmed(facadeUserID, commitmentOf(newer)));
}

// Three outcomes that write nothing: a failed read, an account holding another key's commitment,
// and an account with no profile. Only the second marks a conflict.
TEST_F(CommitmentSource, RecordIfMissingNotesAConflictWithTheAccountsOtherKeyAndLogsAFailedRead) {
    profiles->fetchFailure = std::make_exception_ptr(AccountProfileError::server(503, std::nullopt));
    {
        const LogCapture log("AccountEnrollment");
        facade->vaultKeyCommitments().recordIfMissing(key, facadeUserID);
        time.executor.runUntilIdle();
        EXPECT_THAT(log.lines(), ElementsAre("Account key commitment not recorded: server 503"));
        // A failed read settles nothing in either direction, so the same key can be tried again.
        // The next part does so and gets as far as the comparison.
        EXPECT_FALSE(ledger->isConfirmed(facadeUserID, commitment));
        EXPECT_FALSE(ledger->hasConflict(facadeUserID));
    }

    profiles->fetchFailure = nullptr;
    // The commitment of a freshly generated key, which therefore differs from the one under test.
    profiles->profile = passwordProfile(commitmentOf(AccountCrypto::generateVaultKey()));
    facade->vaultKeyCommitments().recordIfMissing(key, facadeUserID);
    time.executor.runUntilIdle();
    // The commitment already on the account is left as it is, never overwritten by the local
    // key's.
    EXPECT_THAT(profiles->writtenCommitments, IsEmpty());
    EXPECT_TRUE(ledger->hasConflict(facadeUserID));
    EXPECT_TRUE(time.run(facade->vaultKeyCommitmentConflict()));

    // Nothing to write for an account without a profile row.
    profiles->profile.reset();
    // The conflict above is kept in the same defaults, so a separate storage name gives this part
    // a ledger without it. The ledger has to be replaced before the facade is built again, since
    // building is what hands it over.
    ledger = std::make_shared<VaultKeyCommitmentLedger>(std::make_shared<UserDefaultsCommitmentLedgerStorage>(
        *defaults, "anotherLedger"));
    build(true);
    const LogCapture log("AccountEnrollment");
    facade->vaultKeyCommitments().recordIfMissing(key, facadeUserID);
    time.executor.runUntilIdle();
    EXPECT_THAT(profiles->writtenCommitments, IsEmpty());
    EXPECT_THAT(log.lines(), IsEmpty());
}

// Calls the recorder directly. When the caller already knows the account's commitment, it is
// compared without asking the store; otherwise a write is tried, and some failures are then
// settled by reading what the account holds.
TEST_F(CommitmentSource, RecordCommitmentConfirmsWritesOrNotesAConflictOverWhatTheAccountHolds) {
    const std::string other = commitmentOf(AccountCrypto::generateVaultKey());
    const std::string conflictLine = "Account Vault Key does not match the account's key commitment; it is left as it "
                                     "is, and iCloud Keychain restore is off for this account";
    struct Case {
        const char* name;
        // The commitment the caller already knows the account to hold. Without one, the recorder
        // goes on to write.
        std::optional<std::string> over;
        std::exception_ptr writeFailure;
        std::optional<std::string> stored; // what a read after the write finds
        std::exception_ptr fetchFailure;
        bool confirmed;
        bool conflict;
        // Counts successful writes only: the store throws before noting a refused one, so a
        // refused attempt shows as 0.
        std::size_t writes;
        std::vector<std::string> log;
    };
    // The 403 and 500 rows differ on purpose. With the same commitment stored, a 403 ends as
    // confirmed because the read settles it, while a 500 stays unconfirmed and is logged as the
    // failure it was. No row expects both a confirmation and a conflict.
    const std::vector<Case> cases{
        {"equal over", commitment, nullptr, std::nullopt, nullptr, true, false, 0, {}},
        {"different over", other, nullptr, std::nullopt, nullptr, false, true, 0, {conflictLine}},
        {"written", std::nullopt, nullptr, std::nullopt, nullptr, true, false, 1, {"Account key commitment recorded"}},
        {"refused, the same one stored", std::nullopt,
         std::make_exception_ptr(AccountProfileError::server(403, std::nullopt)), commitment, nullptr, true, false, 0,
         {"Account key commitment already recorded by another computer"}},
        {"refused, another one stored", std::nullopt,
         std::make_exception_ptr(AccountProfileError::server(403, std::nullopt)), other, nullptr, false, true, 0,
         {conflictLine}},
        {"no row matched, none stored", std::nullopt, std::make_exception_ptr(AccountProfileError::noRowMatched()),
         std::nullopt, nullptr, false, false, 0, {"Account key commitment not recorded: no row matched"}},
        {"not confirmed, the read failing", std::nullopt,
         std::make_exception_ptr(AccountProfileError::writeNotConfirmed()), std::nullopt,
         std::make_exception_ptr(NetworkEgressError(NetworkEgressError::Kind::timedOut)), false, false, 0,
         {std::string("Account key commitment not recorded, and the stored one could not be read: network ") +
          NetworkEgressError::kindName(NetworkEgressError::Kind::timedOut)}},
        {"the network failing", std::nullopt,
         std::make_exception_ptr(NetworkEgressError(NetworkEgressError::Kind::connectionFailed)), std::nullopt,
         nullptr, false, false, 0,
         {std::string("Account key commitment not recorded: network ") +
          NetworkEgressError::kindName(NetworkEgressError::Kind::connectionFailed)}},
        {"a server error", std::nullopt, std::make_exception_ptr(AccountProfileError::server(500, std::nullopt)),
         commitment, nullptr, false, false, 0, {"Account key commitment not recorded: server 500"}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // A new store for each row starts its counters at zero, so the expected numbers are
        // absolute.
        auto store = std::make_shared<testing::ScriptedProfileStore>(time.executor);
        store->profile = passwordProfile(row.stored);
        store->commitmentWriteFailure = row.writeFailure;
        store->fetchFailure = row.fetchFailure;
        // The defaults are shared by all rows, so the row's name goes into the storage name.
        // Otherwise a conflict or confirmation from one row would be found by the next.
        auto fresh = std::make_shared<VaultKeyCommitmentLedger>(
            std::make_shared<UserDefaultsCommitmentLedgerStorage>(*defaults, std::string("ledger.") + row.name));
        const LogCapture log("AccountEnrollment");
        time.run(AccountCommitmentRecorder::recordCommitment(commitment, facadeUserID, row.over, "token", store, fresh, manager));
        EXPECT_EQ(fresh->isConfirmed(facadeUserID, commitment), row.confirmed);
        EXPECT_EQ(fresh->hasConflict(facadeUserID), row.conflict);
        EXPECT_EQ(store->writtenCommitments.size(), row.writes);
        EXPECT_EQ(log.lines(), row.log);
        if (row.over) {
            EXPECT_EQ(store->fetches, 0) << "nothing is asked when the caller knows the commitment";
        }
    }
}

} // namespace
} // namespace velmora
