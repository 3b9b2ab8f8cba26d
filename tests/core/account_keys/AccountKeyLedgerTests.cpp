/*
 * Tests the small ledgers that remember per-account key and backup facts in UserDefaults. The
 * first two keep a dictionary from an account fingerprint to a state string, and the tests read or
 * seed that dictionary directly to check what is really stored. The backup-off ledger is a state
 * machine, checked by a table of single steps and then by longer sequences. The notice ledger
 * keeps a plain list of fingerprints. A fresh in-memory defaults object is used for each test or
 * table row, so no state carries over.
 */
#include "core/account/keys/VaultKeyCommitmentLedger.hpp"
#include "core/account/unavailable/ICloudBackupLedgers.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

namespace velmora {
namespace {

// Reads the stored state past the ledger. A missing key and a missing entry both give nullopt. The
// user ID is hashed as given, so callers pass the lower-case form under which the ledger files its
// entries. The entry must hold a string.
std::optional<std::string> ledgerStoredState(UserDefaults& defaults, const char* key, const std::string& userID) {
    const auto dictionary = defaults.dictionaryForKey(key);
    if (!dictionary) return std::nullopt;
    const auto found = dictionary->find(VaultKeyCommitmentLedger::fingerprint(userID));
    if (found == dictionary->end()) return std::nullopt;
    return *found->second.getIf<std::string>();
}

TEST(VaultKeyCommitmentLedgerTest, FingerprintIsTheFirstHalfOfTheDigest) {
    // The SHA-256 digest has 32 bytes; its first 16, written in hex, make these 32 characters.
    // Empty input gives a fingerprint of the same length.
    EXPECT_EQ(VaultKeyCommitmentLedger::fingerprint("abc"), "ba7816bf8f01cfea414140de5dae2223");
    EXPECT_EQ(VaultKeyCommitmentLedger::fingerprint("").size(), 32u);
}

TEST(VaultKeyCommitmentLedgerTest, AConflictIsNeverReplacedOrCleared) {
    auto defaults = UserDefaults::makeInMemory();
    VaultKeyCommitmentLedger ledger(*defaults);
    ledger.recordConfirmed("User-A", "c0ffee");
    EXPECT_TRUE(ledger.isConfirmed("user-a", "c0ffee"));
    // The user ID ignores case but the commitment doesn't. Since the stored state holds just the
    // commitment's fingerprint, the fingerprint itself has to tell the two spellings apart.
    EXPECT_FALSE(ledger.isConfirmed("user-a", "C0FFEE"));
    EXPECT_EQ(ledgerStoredState(*defaults, "accountKeyCommitmentLedger", "user-a"),
              "confirmed:" + VaultKeyCommitmentLedger::fingerprint("c0ffee"));

    ledger.recordConflict("user-a");
    // The same commitment that was accepted earlier must not win back the entry: once a conflict
    // is recorded, a later confirmation has no effect.
    ledger.recordConfirmed("user-a", "c0ffee");
    EXPECT_TRUE(ledger.hasConflict("USER-A"));
    EXPECT_FALSE(ledger.isConfirmed("user-a", "c0ffee"));

    ledger.recordConfirmed("user-b", "beef");
    ledger.clearConfirmations();
    EXPECT_TRUE(ledger.hasConflict("user-a"));
    EXPECT_FALSE(ledger.isConfirmed("user-b", "beef"));
    // The one entry left is the conflict of user-a; the confirmation of user-b is gone.
    EXPECT_EQ(defaults->dictionaryForKey("accountKeyCommitmentLedger")->size(), 1u);
}

TEST(VaultKeyCommitmentLedgerTest, OnlyConfirmationsLeaveNoKeyAndAForeignValueReadsAsEmpty) {
    auto defaults = UserDefaults::makeInMemory();
    VaultKeyCommitmentLedger ledger(*defaults);
    ledger.recordConfirmed("user-a", "c0ffee");
    // With no conflict stored nothing remains, so the key itself is removed instead of leaving an
    // empty dictionary behind.
    ledger.clearConfirmations();
    EXPECT_FALSE(defaults->objectForKey("accountKeyCommitmentLedger").has_value());

    // An integer where a state string belongs makes the whole dictionary read as empty. The next
    // record then replaces it, which is why the size below is 1 and not 2.
    defaults->set("accountKeyCommitmentLedger", DefaultsValue::Dictionary{{"x", DefaultsValue(std::int64_t{1})}});
    EXPECT_FALSE(ledger.hasConflict("user-a"));
    ledger.recordConflict("user-a");
    EXPECT_EQ(defaults->dictionaryForKey("accountKeyCommitmentLedger")->size(), 1u);
}

// Each operation of the backup-off ledger from each state: the state after,
// the result where there is one, and whether the change handler ran.
TEST(ICloudBackupOffLedgerTest, StateTransitions) {
    using Ledger = ICloudBackupOffLedger;
    const std::optional<std::string> none;
    const std::optional<std::string> off = Ledger::off, pending = Ledger::offPending, serverOff = Ledger::offServerOff,
                                     notice = Ledger::offNotice;
    // An empty result stands for an operation that returns nothing, which differs from one that
    // returns false.
    struct Case {
        const char* operation;
        std::optional<std::string> before;
        std::optional<std::string> after;
        std::optional<bool> result;
    };
    // States don't fall back by accident: recordOff fills an empty entry but leaves pending and
    // server-off alone, recordOffConfirmed advances a pending entry, and recordServerOff needs an
    // entry to exist. From server-off, a server found on again leads to the notice state, and
    // taking the notice returns the entry to plain off.
    const Case cases[] = {
        {"recordOff", none, off, {}},
        {"recordOff", pending, pending, {}},
        {"recordOff", serverOff, serverOff, {}},
        {"recordOffPending", none, pending, {}},
        {"recordOffPending", notice, pending, {}},
        {"recordOffConfirmed", pending, serverOff, {}},
        {"recordOffConfirmed", off, off, {}},
        {"recordOffConfirmed", none, none, {}},
        {"recordServerOff", none, none, {}},
        {"recordServerOff", off, serverOff, {}},
        {"recordServerOff", notice, serverOff, {}},
        {"recordServerOnAfterOff", serverOff, notice, true},
        {"recordServerOnAfterOff", off, off, false},
        {"takeNotice", notice, off, true},
        {"takeNotice", off, off, false},
        {"forgetServerOff", serverOff, off, true},
        {"forgetServerOff", notice, off, true},
        {"forgetServerOff", pending, pending, false},
        {"clear", pending, none, {}},
        {"clear", none, none, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.operation) + " from " + c.before.value_or("(none)"));
        auto defaults = UserDefaults::makeInMemory();
        Ledger ledger(*defaults);
        if (c.before) {
            // Seeded directly, so any state can be a starting point without going through other
            // operations. The entry is filed under the lower-case ID while the operations use
            // "User-A", so each row also checks that case is folded.
            defaults->set(Ledger::defaultsKey,
                          DefaultsValue::Dictionary{{VaultKeyCommitmentLedger::fingerprint("user-a"), *c.before}});
        }
        int changes = 0;
        ledger.setOffChange([&] { ++changes; });
        std::optional<bool> result;
        const std::string op = c.operation;
        if (op == "recordOff") ledger.recordOff("User-A");
        if (op == "recordOffPending") ledger.recordOffPending("User-A");
        if (op == "recordOffConfirmed") ledger.recordOffConfirmed("User-A");
        if (op == "recordServerOff") ledger.recordServerOff("User-A");
        if (op == "recordServerOnAfterOff") result = ledger.recordServerOnAfterOff("User-A");
        if (op == "takeNotice") result = ledger.takeNotice("User-A");
        // The returned observation is reduced to whether there is one; its content is checked in
        // the next test.
        if (op == "forgetServerOff") result = ledger.forgetServerOff("User-A").has_value();
        if (op == "clear") ledger.clear("User-A");
        EXPECT_EQ(ledgerStoredState(*defaults, Ledger::defaultsKey, "user-a"), c.after);
        EXPECT_EQ(result, c.result);
        // The handler runs once when the stored state changes and not at all otherwise. Recording
        // off again from pending, for example, must give 0.
        EXPECT_EQ(changes, c.before != c.after ? 1 : 0);
        // Any stored state counts as off, including pending and notice; just a missing entry means
        // that backup is not off.
        EXPECT_EQ(ledger.isOff("user-a"), c.after.has_value());
        EXPECT_EQ(ledger.isOffPending("user-a"), c.after == pending);
        // The last entry gone, the key goes too.
        if (!c.after) {
            EXPECT_FALSE(defaults->objectForKey(Ledger::defaultsKey).has_value());
        }
    }
}

TEST(ICloudBackupOffLedgerTest, RememberServerOffUndoesOnlyAnUntouchedForget) {
    auto defaults = UserDefaults::makeInMemory();
    ICloudBackupOffLedger ledger(*defaults);
    // Walks the entry from pending to server-off to notice, so that forgetting has a notice to
    // lose.
    ledger.recordOffPending("user-a");
    ledger.recordOffConfirmed("user-a");
    ledger.recordServerOnAfterOff("user-a");
    const auto observation = ledger.forgetServerOff("user-a");
    ASSERT_TRUE(observation.has_value());
    EXPECT_EQ(observation->state, "off+notice");
    // The entry is still the plain off left by the forget, so the notice is put back. The first
    // takeNotice then finds it and uses it up, and the second finds nothing.
    ledger.rememberServerOff(observation, "user-a");
    EXPECT_TRUE(ledger.takeNotice("user-a"));
    EXPECT_FALSE(ledger.takeNotice("user-a"));

    ledger.recordServerOff("user-a");
    const auto second = ledger.forgetServerOff("user-a");
    // The entry changes between the forget and the undo. Restoring the older observation now would
    // overwrite the newer pending state, so it must be ignored.
    ledger.recordOffPending("user-a");
    ledger.rememberServerOff(second, "user-a");
    EXPECT_TRUE(ledger.isOffPending("user-a"));
    // A forget that removed nothing yields no observation, and passing that on must be harmless.
    ledger.rememberServerOff(std::nullopt, "user-a");
    EXPECT_TRUE(ledger.isOffPending("user-a"));
}

TEST(ICloudBackupOffLedgerTest, TheHandlerMayCallBackIntoTheLedger) {
    auto defaults = UserDefaults::makeInMemory();
    ICloudBackupOffLedger ledger(*defaults);
    bool sawOff = false;
    // The handler must see the new state, so it has to run after the state is stored. A
    // non-recursive lock held across the call would hang here.
    ledger.setOffChange([&] { sawOff = ledger.isOff("user-a"); });
    ledger.recordOff("user-a");
    EXPECT_TRUE(sawOff);
}

TEST(ICloudKeyBackupNoticeLedgerTest, RecordsEachAccountOnceByItsUnchangedFingerprint) {
    auto defaults = UserDefaults::makeInMemory();
    ICloudKeyBackupNoticeLedger ledger(*defaults);
    ledger.recordShown("user-a");
    // Recorded twice to show that the list gains no second entry for the same account.
    ledger.recordShown("user-a");
    EXPECT_TRUE(ledger.wasShown("user-a"));
    // Unlike the two ledgers above, this one doesn't fold case, so a different spelling counts as
    // another account. Adding folding would make notices already recorded under mixed-case IDs
    // appear unseen.
    EXPECT_FALSE(ledger.wasShown("User-A"));
    EXPECT_EQ(defaults->stringArrayForKey("accountICloudKeyBackupNoticeShown"),
              std::vector<std::string>{"fc95297aa4f56781f0decb7d4bf59b14"});
}

} // namespace
} // namespace velmora
