/*
 * Checks the store that keeps a current and a pending secret key for an address as two keychain
 * entries. Most tests run on SecretKeyStoreFixture, where the store sits on a system keychain
 * whose items live in a memory seam, and the last one repeats the main path over the desktop's
 * Secret Service. Keys come from storeKeyFor, go in through the store and are read back through
 * it. Where the raw bytes matter, the tests go around the store to the keychain, because the store
 * reports damaged content and a missing entry alike.
 */
#include "core/account/keychain/KeychainSeam.hpp"
#include "core/account/keychain/KeychainSeamError.hpp"
#include "core/account/keychain/KeychainSeamItems.hpp"
#include "core/account/keys/AccountSecretKey.hpp"
#include "core/account/keys/AccountSecretKeyStore.hpp"
#include "platform/keychain/KeychainTestSupport.hpp"
#include "platform/keychain/MemoryKeychainSeam.hpp"
#include "platform/keychain/SecretServiceKeychainSeam.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace velmora {
namespace {

const std::string storeAliceEmail = "alice@example.com";
const std::string storeBobEmail = "bob@example.com";

// A deterministic source so that keys differ per seed.
std::string storeKeyFor(const std::string& email, std::uint8_t seed) {
    // Each request for n random bytes gets n copies of the seed, so the secret is one symbol
    // repeated: seed 1 gives 26 times '3'. Seeds must stay below 248, since larger bytes are
    // skipped and the secret would never fill up. Seeds that differ by a multiple of 31 give the
    // same key.
    return AccountSecretKey::generate(email, [seed](std::size_t n) { return Bytes(n, seed); });
}

struct SecretKeyStoreFixture {
    // Kept reachable beside the store so that tests can inject failures and count items below it.
    // The three members build on one another, so their declaration order matters.
    std::shared_ptr<MemoryKeychainSeam> items = std::make_shared<MemoryKeychainSeam>();
    std::shared_ptr<account::SystemKeychain> keychain =
        std::make_shared<account::SystemKeychain>(std::make_shared<KeychainSeamItems>(items));
    AccountSecretKeyStore store{"com.velmora.account.secret-key", keychain};
};

TEST(AccountSecretKeyStoreTest, EntriesAreNamedByTheLoginSaltOfTheAddress) {
    // The name is pinned as a literal because entries are found by it: with another derivation,
    // keys already stored would no longer be found.
    EXPECT_EQ(AccountSecretKeyStore::name(storeAliceEmail, false),
              "ff8d9819fc0e12bf0d24892e45987e249a28dce836a85cad60e28eaaa8c6d976");
    // The suffix keeps the two entries of one address apart under the same service.
    EXPECT_EQ(AccountSecretKeyStore::name(storeAliceEmail, true),
              "ff8d9819fc0e12bf0d24892e45987e249a28dce836a85cad60e28eaaa8c6d976.pending");
    // Case and surrounding blanks address the same entries.
    EXPECT_EQ(AccountSecretKeyStore::name("  Alice@Example.COM\n", false),
              AccountSecretKeyStore::name(storeAliceEmail, false));
}

TEST(AccountSecretKeyStoreTest, CurrentAndPendingAreKeptApartAndReadBackUnchanged) {
    SecretKeyStoreFixture f;
    const std::string current = storeKeyFor(storeAliceEmail, 1);
    const std::string pending = storeKeyFor(storeAliceEmail, 2);
    f.store.setCurrent(current, storeAliceEmail);
    // Written under one spelling of the address and read below under another, so both calls have
    // to arrive at the same entry name.
    f.store.setPending(pending, " ALICE@example.com ");
    EXPECT_EQ(f.store.current(storeAliceEmail), current);
    EXPECT_EQ(f.store.pending(storeAliceEmail), pending);
    EXPECT_EQ(f.store.current(storeBobEmail), std::nullopt);

    // Stored as written: reading validates but never normalises.
    std::string plain = current;
    // Leaves the 34 symbols without their six dashes, a spelling that parsing accepts but that
    // differs from the canonical text.
    std::erase(plain, '-');
    // The cast to unsigned char is needed because std::tolower is undefined for negative values
    // other than EOF.
    for (char& c : plain) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    f.store.setCurrent(plain, storeAliceEmail);
    EXPECT_EQ(f.store.current(storeAliceEmail), plain);
}

TEST(AccountSecretKeyStoreTest, ContentThatIsNoSecretKeyOfTheAddressReadsAsAbsentAndStays) {
    // The entry name is needed here to place raw bytes exactly where the store will look for the
    // current key.
    const std::string name = AccountSecretKeyStore::name(storeAliceEmail, false);
    const std::string valid = storeKeyFor(storeAliceEmail, 3);
    const struct {
        const char* label;
        Bytes stored;
    } cases[] = {
        {"another account's key",
         [] {
             // A well-formed key whose tag belongs to the other address, so only the comparison
             // with the address can refuse it.
             auto k = storeKeyFor(storeBobEmail, 3);
             return Bytes(k.begin(), k.end());
         }()},
        {"truncated", Bytes(valid.begin(), valid.end() - 3)},
        {"not UTF-8", Bytes{0xff, 0xfe, 0x80, 'V', '1'}},
        {"empty", Bytes{}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A new fixture per case, so that no entry carries over from the case before.
        SecretKeyStoreFixture f;
        f.keychain->write(c.stored, f.store.service(), name);
        // Unusable content gives an empty result and no exception; exceptions are kept for
        // failures of the keychain itself.
        EXPECT_EQ(f.store.current(storeAliceEmail), std::nullopt);
        // Refused, not removed.
        EXPECT_EQ(f.keychain->read(f.store.service(), name), c.stored);
        // Writing a key for the address replaces it.
        f.store.setCurrent(valid, storeAliceEmail);
        EXPECT_EQ(f.store.current(storeAliceEmail), valid);
    }
}

TEST(AccountSecretKeyStoreTest, PromotionMovesThePendingKeyAndIsANoOpWithoutOne) {
    SecretKeyStoreFixture f;
    const std::string first = storeKeyFor(storeAliceEmail, 4);
    f.store.setCurrent(first, storeAliceEmail);
    // Nothing is pending yet, and promotion must neither throw nor clear the current key.
    f.store.promotePending(storeAliceEmail);
    EXPECT_EQ(f.store.current(storeAliceEmail), first);

    const std::string second = storeKeyFor(storeAliceEmail, 5);
    f.store.setPending(second, storeAliceEmail);
    // A current key already exists here, so promotion has to replace it as well as empty the
    // pending slot.
    f.store.promotePending(storeAliceEmail);
    EXPECT_EQ(f.store.current(storeAliceEmail), second);
    EXPECT_EQ(f.store.pending(storeAliceEmail), std::nullopt);
}

TEST(AccountSecretKeyStoreTest, KeychainFailuresReachTheCallerAndLeaveThePendingKey) {
    SecretKeyStoreFixture f;
    const std::string pending = storeKeyFor(storeAliceEmail, 6);
    f.store.setPending(pending, storeAliceEmail);

    // Alice has no current entry, so promotion must add one and meets this failure. It applies to
    // one operation only: the later setCurrent succeeds.
    f.items->failNext(MemoryKeychainSeam::Operation::add, KeychainStatus::interactionNotAllowed);
    try {
        f.store.promotePending(storeAliceEmail);
        // Without this line the test would pass even if promotion threw nothing.
        ADD_FAILURE() << "promotion should fail";
    } catch (const KeychainSeamError& error) {
        EXPECT_EQ(error.status(), errSec::interactionNotAllowed);
    }
    // The pending key may be deleted only after the current one is written. In the other order,
    // this failure would lose the only copy.
    EXPECT_EQ(f.store.pending(storeAliceEmail), pending);
    EXPECT_EQ(f.store.current(storeAliceEmail), std::nullopt);

    f.items->failNext(MemoryKeychainSeam::Operation::read, KeychainStatus::interactionNotAllowed);
    // A failed read must not look like a missing key, or a caller could take an inaccessible
    // keychain for an account without one.
    EXPECT_THROW(f.store.current(storeAliceEmail), KeychainSeamError);

    // A failed removal of the current entry leaves the pending one alone.
    f.store.setCurrent(pending, storeAliceEmail);
    // Only the next removal fails, so a remove() that carried on after the error would still
    // delete the pending entry.
    f.items->failNext(MemoryKeychainSeam::Operation::remove, KeychainStatus::authFailed);
    EXPECT_THROW(f.store.remove(storeAliceEmail), KeychainSeamError);
    EXPECT_EQ(f.store.pending(storeAliceEmail), pending);
}

TEST(AccountSecretKeyStoreTest, RemovalDeletesBothEntriesAndSucceedsWhenThereAreNone) {
    SecretKeyStoreFixture f;
    EXPECT_NO_THROW(f.store.remove(storeAliceEmail));
    f.store.setCurrent(storeKeyFor(storeAliceEmail, 7), storeAliceEmail);
    f.store.setPending(storeKeyFor(storeAliceEmail, 8), storeAliceEmail);
    f.store.remove(storeAliceEmail);
    EXPECT_EQ(f.store.current(storeAliceEmail), std::nullopt);
    EXPECT_EQ(f.store.pending(storeAliceEmail), std::nullopt);
    // Counted in the seam because the store would also report unreadable leftovers as absent.
    EXPECT_EQ(f.items->itemCount(), 0u);
}

TEST(AccountSecretKeyStoreTest, StoresWithDifferentServicesDoNotSeeEachOther) {
    // Both stores share one keychain and use the same address, hence the same entry name, so the
    // service alone separates them.
    auto keychain = std::make_shared<account::MemoryKeychainSeam>();
    AccountSecretKeyStore one("com.velmora.account.secret-key", keychain);
    AccountSecretKeyStore other("memory", keychain);
    one.setCurrent(storeKeyFor(storeAliceEmail, 9), storeAliceEmail);
    EXPECT_EQ(other.current(storeAliceEmail), std::nullopt);
    EXPECT_EQ(AccountSecretKeyStore::inMemory()->service(), "memory");
}

// The same store over the desktop's Secret Service.
TEST(AccountSecretKeyStoreSecretServiceTest, KeepsPromotesAndRemovesKeysInTheKeyring) {
    if (auto reason = testing::keyringUnavailableReason()) GTEST_SKIP() << *reason;
    auto keychain = std::make_shared<account::SystemKeychain>(
        std::make_shared<KeychainSeamItems>(std::make_shared<SecretServiceKeychainSeam>()));
    // The keyring outlives the process, so the entries go under a service name made for the test
    // and are removed at the end. EXPECT checks do not stop the test, so a failed one does not
    // prevent that removal.
    AccountSecretKeyStore store(testing::uniqueTestService(), keychain);
    const std::string current = storeKeyFor(storeAliceEmail, 10);
    const std::string pending = storeKeyFor(storeAliceEmail, 11);

    store.setCurrent(current, storeAliceEmail);
    store.setPending(pending, storeAliceEmail);
    EXPECT_EQ(store.current(" Alice@example.com"), current);
    EXPECT_EQ(store.pending(storeAliceEmail), pending);

    store.promotePending(storeAliceEmail);
    EXPECT_EQ(store.current(storeAliceEmail), pending);
    EXPECT_EQ(store.pending(storeAliceEmail), std::nullopt);

    // Damaged content in the keyring reads as absent and is kept.
    const Bytes damaged{'V', '1', '-', 0xff};
    // Promotion has just emptied the pending slot. The bytes start like a key, but 0xff occurs in
    // no valid UTF-8 text.
    keychain->write(damaged, store.service(), AccountSecretKeyStore::name(storeAliceEmail, true));
    EXPECT_EQ(store.pending(storeAliceEmail), std::nullopt);
    EXPECT_EQ(keychain->read(store.service(), AccountSecretKeyStore::name(storeAliceEmail, true)), damaged);

    store.remove(storeAliceEmail);
    EXPECT_EQ(store.current(storeAliceEmail), std::nullopt);
    // Asks the keychain directly: the store already read this entry as absent before the removal,
    // so its answer would prove nothing.
    EXPECT_EQ(keychain->read(store.service(), AccountSecretKeyStore::name(storeAliceEmail, true)), std::nullopt);
}

} // namespace
} // namespace velmora
