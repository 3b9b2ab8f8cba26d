/*
 * Exercises a store that keeps two keychain entries for an e-mail address, a current and a pending
 * secret key. Most tests run over an in-memory keychain, and the last one runs over the desktop's
 * keyring and skips itself where that is unavailable. Keys go in through the store, and where it
 * matters the same items are then inspected through the keychain or the seam underneath, which
 * tells an entry that merely reads as absent from one that was deleted. Failures are armed on the
 * in-memory seam one operation at a time, so a test has to arm them right before the call they are
 * meant to hit.
 */
#include "core/account/AccountSecretKey.hpp"
#include "core/account/AccountSecretKeyStore.hpp"
#include "core/account/KeychainSeam.hpp"
#include "core/account/KeychainSeamError.hpp"
#include "core/account/KeychainSeamItems.hpp"
#include "platform/keychain/KeychainTestSupport.hpp"
#include "platform/keychain/MemoryKeychainSeam.hpp"
#include "platform/keychain/SecretServiceKeychainSeam.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace velmora {
namespace {

const std::string aliceEmail = "alice@example.com";
const std::string bobEmail = "bob@example.com";

// A deterministic source so that keys differ per seed.
std::string secretKeyFor(const std::string& email, std::uint8_t seed) {
    // The byte source answers a request for n bytes with n copies of the seed, so no randomness
    // enters the key and seeds 1 and 2 stand for two different keys of one address.
    return AccountSecretKey::generate(email, [seed](std::size_t n) { return Bytes(n, seed); });
}

// The members are layers of one stack and depend on their order: the keychain is built from items
// and the store from the keychain. Keeping the lower layers reachable lets a test fail an
// operation or read an entry behind the store's back.
struct SecretKeyStoreFixture {
    std::shared_ptr<MemoryKeychainSeam> items = std::make_shared<MemoryKeychainSeam>();
    std::shared_ptr<account::SystemKeychain> keychain =
        std::make_shared<account::SystemKeychain>(std::make_shared<KeychainSeamItems>(items));
    AccountSecretKeyStore store{"com.velmora.account.secret-key", keychain};
};

TEST(AccountSecretKeyStoreTest, EntriesAreNamedByTheLoginSaltOfTheAddress) {
    // The literal pins the derivation. If the name came out differently, keys already stored under
    // the old name would no longer be found.
    EXPECT_EQ(AccountSecretKeyStore::name(aliceEmail, false),
              "ff8d9819fc0e12bf0d24892e45987e249a28dce836a85cad60e28eaaa8c6d976");
    EXPECT_EQ(AccountSecretKeyStore::name(aliceEmail, true),
              "ff8d9819fc0e12bf0d24892e45987e249a28dce836a85cad60e28eaaa8c6d976.pending");
    // Case and surrounding blanks address the same entries.
    EXPECT_EQ(AccountSecretKeyStore::name("  Alice@Example.COM\n", false),
              AccountSecretKeyStore::name(aliceEmail, false));
}

TEST(AccountSecretKeyStoreTest, CurrentAndPendingAreKeptApartAndReadBackUnchanged) {
    SecretKeyStoreFixture f;
    const std::string current = secretKeyFor(aliceEmail, 1);
    const std::string pending = secretKeyFor(aliceEmail, 2);
    f.store.setCurrent(current, aliceEmail);
    // Written under one spelling and read below under another, so the setter has to fold the
    // address the same way as the getter.
    f.store.setPending(pending, " ALICE@example.com ");
    EXPECT_EQ(f.store.current(aliceEmail), current);
    EXPECT_EQ(f.store.pending(aliceEmail), pending);
    EXPECT_EQ(f.store.current(bobEmail), std::nullopt);

    // Stored as written: reading validates but never normalises.
    std::string plain = current;
    // Turns the key into a form without dashes and in lower case. It must still pass validation,
    // and must come back in exactly this form, not in the one generate produced.
    std::erase(plain, '-');
    for (char& c : plain) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    f.store.setCurrent(plain, aliceEmail);
    EXPECT_EQ(f.store.current(aliceEmail), plain);
}

TEST(AccountSecretKeyStoreTest, ContentThatIsNoSecretKeyOfTheAddressReadsAsAbsentAndStays) {
    const std::string name = AccountSecretKeyStore::name(aliceEmail, false);
    const std::string valid = secretKeyFor(aliceEmail, 3);
    const struct {
        const char* label;
        Bytes stored;
    } cases[] = {
        {"another account's key",
         [] {
             // A well-formed key, only generated for the other address, so a check of the form
             // alone would let it through.
             auto k = secretKeyFor(bobEmail, 3);
             return Bytes(k.begin(), k.end());
         }()},
        {"truncated", Bytes(valid.begin(), valid.end() - 3)},
        {"not UTF-8", Bytes{0xff, 0xfe, 0x80, 'V', '1'}},
        {"empty", Bytes{}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        SecretKeyStoreFixture f;
        // Goes straight to the keychain, so the content lands in the entry without passing through
        // setCurrent.
        f.keychain->write(c.stored, f.store.service(), name);
        EXPECT_EQ(f.store.current(aliceEmail), std::nullopt);
        // Refused, not removed.
        EXPECT_EQ(f.keychain->read(f.store.service(), name), c.stored);
        // Writing a key for the address replaces it.
        f.store.setCurrent(valid, aliceEmail);
        EXPECT_EQ(f.store.current(aliceEmail), valid);
    }
}

TEST(AccountSecretKeyStoreTest, PromotionMovesThePendingKeyAndIsANoOpWithoutOne) {
    SecretKeyStoreFixture f;
    const std::string first = secretKeyFor(aliceEmail, 4);
    f.store.setCurrent(first, aliceEmail);
    // Nothing is pending yet, so the promotion must neither fail nor clear the current key.
    f.store.promotePending(aliceEmail);
    EXPECT_EQ(f.store.current(aliceEmail), first);

    const std::string second = secretKeyFor(aliceEmail, 5);
    f.store.setPending(second, aliceEmail);
    f.store.promotePending(aliceEmail);
    EXPECT_EQ(f.store.current(aliceEmail), second);
    // The key is moved and not copied. A pending entry left behind would be promoted again later,
    // over whatever is current by then.
    EXPECT_EQ(f.store.pending(aliceEmail), std::nullopt);
}

TEST(AccountSecretKeyStoreTest, KeychainFailuresReachTheCallerAndLeaveThePendingKey) {
    SecretKeyStoreFixture f;
    const std::string pending = secretKeyFor(aliceEmail, 6);
    f.store.setPending(pending, aliceEmail);

    // There is no current entry yet, so the promotion has to add one, and that add is refused. The
    // checks below hold only if the pending entry is removed after the current one was written;
    // the other order would lose the key.
    f.items->failNext(MemoryKeychainSeam::Operation::add, KeychainStatus::interactionNotAllowed);
    try {
        f.store.promotePending(aliceEmail);
        ADD_FAILURE() << "promotion should fail";
    } catch (const KeychainSeamError& error) {
        EXPECT_EQ(error.status(), errSec::interactionNotAllowed);
    }
    EXPECT_EQ(f.store.pending(aliceEmail), pending);
    EXPECT_EQ(f.store.current(aliceEmail), std::nullopt);

    // A read that fails must not look like a missing entry, or a locked keychain would pass for an
    // account that has no key.
    f.items->failNext(MemoryKeychainSeam::Operation::read, KeychainStatus::interactionNotAllowed);
    EXPECT_THROW(f.store.current(aliceEmail), KeychainSeamError);

    // A failed removal of the current entry leaves the pending one alone.
    f.store.setCurrent(pending, aliceEmail);
    // The armed failure hits the first removal, and the error has to end the call there instead of
    // going on to the pending entry.
    f.items->failNext(MemoryKeychainSeam::Operation::remove, KeychainStatus::authFailed);
    EXPECT_THROW(f.store.remove(aliceEmail), KeychainSeamError);
    EXPECT_EQ(f.store.pending(aliceEmail), pending);
}

TEST(AccountSecretKeyStoreTest, RemovalDeletesBothEntriesAndSucceedsWhenThereAreNone) {
    SecretKeyStoreFixture f;
    EXPECT_NO_THROW(f.store.remove(aliceEmail));
    f.store.setCurrent(secretKeyFor(aliceEmail, 7), aliceEmail);
    f.store.setPending(secretKeyFor(aliceEmail, 8), aliceEmail);
    f.store.remove(aliceEmail);
    EXPECT_EQ(f.store.current(aliceEmail), std::nullopt);
    EXPECT_EQ(f.store.pending(aliceEmail), std::nullopt);
    // Counts the items in the seam itself, so an entry left under some other name would show up
    // too.
    EXPECT_EQ(f.items->itemCount(), 0u);
}

TEST(AccountSecretKeyStoreTest, StoresWithDifferentServicesDoNotSeeEachOther) {
    // Both stores share one keychain and use the same address, so the service name is all that
    // keeps their entries apart.
    auto keychain = std::make_shared<account::MemoryKeychainSeam>();
    AccountSecretKeyStore one("com.velmora.account.secret-key", keychain);
    AccountSecretKeyStore other("memory", keychain);
    one.setCurrent(secretKeyFor(aliceEmail, 9), aliceEmail);
    EXPECT_EQ(other.current(aliceEmail), std::nullopt);
    EXPECT_EQ(AccountSecretKeyStore::inMemory()->service(), "memory");
}

// The same store over the desktop's Secret Service.
TEST(AccountSecretKeyStoreSecretServiceTest, KeepsPromotesAndRemovesKeysInTheKeyring) {
    if (auto reason = testing::keyringUnavailableReason()) GTEST_SKIP() << *reason;
    auto keychain = std::make_shared<account::SystemKeychain>(
        std::make_shared<KeychainSeamItems>(std::make_shared<SecretServiceKeychainSeam>()));
    AccountSecretKeyStore store(testing::uniqueTestService(), keychain);
    const std::string current = secretKeyFor(aliceEmail, 10);
    const std::string pending = secretKeyFor(aliceEmail, 11);

    store.setCurrent(current, aliceEmail);
    store.setPending(pending, aliceEmail);
    EXPECT_EQ(store.current(" Alice@example.com"), current);
    EXPECT_EQ(store.pending(aliceEmail), pending);

    store.promotePending(aliceEmail);
    EXPECT_EQ(store.current(aliceEmail), pending);
    EXPECT_EQ(store.pending(aliceEmail), std::nullopt);

    // Damaged content in the keyring reads as absent and is kept.
    const Bytes damaged{'V', '1', '-', 0xff};
    // The byte 0xff never occurs in UTF-8. This time the pending entry is the damaged one, written
    // past the store.
    keychain->write(damaged, store.service(), AccountSecretKeyStore::name(aliceEmail, true));
    EXPECT_EQ(store.pending(aliceEmail), std::nullopt);
    EXPECT_EQ(keychain->read(store.service(), AccountSecretKeyStore::name(aliceEmail, true)), damaged);

    // Removal has to delete the damaged entry as well. The check below asks the keychain because
    // the store would answer nullopt whether the entry is there or not.
    store.remove(aliceEmail);
    EXPECT_EQ(store.current(aliceEmail), std::nullopt);
    EXPECT_EQ(keychain->read(store.service(), AccountSecretKeyStore::name(aliceEmail, true)), std::nullopt);
}

} // namespace
} // namespace velmora
