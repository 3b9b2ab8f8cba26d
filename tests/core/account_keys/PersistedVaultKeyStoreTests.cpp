/*
 * Pins down how an account's vault key is kept on this machine: first the bytes of the encoded
 * payload, then the store that writes it to a keychain. A key is encoded with its user ID and a
 * check value, sealed if an enclave is available, prefixed with a form byte and written through a
 * seam; loading goes the other way and says why a copy is refused. The fixture puts an in-memory
 * seam under the store, so tests can read or plant raw bytes and inject failures. The last test
 * runs the same store over the desktop's Secret Service.
 */
#include "core/account/keychain/KeychainSeamItems.hpp"
#include "core/account/keys/AccountVaultKeyEnclave.hpp"
#include "core/account/keys/PersistedVaultKeyStore.hpp"
#include "core/account/keys/VaultKeyCopyLabels.hpp"
#include "platform/foundation/Hex.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/keychain/KeychainTestSupport.hpp"
#include "platform/keychain/MemoryKeychainSeam.hpp"
#include "platform/keychain/SecretServiceKeychainSeam.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <numeric>
#include <string>
#include <vector>

namespace velmora {
namespace {

using Domain = PersistedVaultKeyPayload::Domain;
using Fault = PersistedVaultKeyFault;

// The bytes 00, 01 up to 1f are easy to spot in the hex strings below, and being fixed they keep
// the pinned check values reproducible.
SymmetricKey persistedKey() {
    Bytes bytes(32);
    std::iota(bytes.begin(), bytes.end(), 0);
    return SymmetricKey(bytes);
}

// An enclave stand-in that "seals" by reversing the bytes behind a marker, so
// the sealed form differs from the payload and only this enclave opens it.
class ReversingEnclave : public AccountVaultKeyEnclave {
public:
    bool available = true;
    // Stands for a lost wrapping key: open then gives nothing, while seal goes on working. Tests
    // set it by hand, because destroyWrappingKey below only reports success.
    bool destroyed = false;
    // When set, seal returns this outcome as it is, but only while the enclave is available, since
    // that test comes first.
    std::optional<AccountVaultKeySealOutcome> sealOverride;
    // Makes open succeed with the last byte changed, so a store that checks its sealed copy has
    // something to catch.
    bool openGivesOtherBytes = false;

    bool isAvailable() const override { return available; }
    AccountVaultKeySealOutcome seal(std::span<const std::uint8_t> data) const override {
        if (!available) return AccountVaultKeySealOutcome::noSecureEnclave();
        if (sealOverride) return *sealOverride;
        // The payload 01 02 03 becomes EE 03 02 01.
        Bytes sealed{0xEE};
        sealed.insert(sealed.end(), data.rbegin(), data.rend());
        return AccountVaultKeySealOutcome::sealed(sealed);
    }
    std::optional<SecureBytes> open(std::span<const std::uint8_t> sealed) const override {
        if (destroyed || sealed.empty() || sealed[0] != 0xEE) return std::nullopt;
        // Reading backwards and stopping one short of rend() undoes the reversal and drops the
        // marker: EE 03 02 01 gives 01 02 03.
        Bytes plain(sealed.rbegin(), sealed.rend() - 1);
        if (openGivesOtherBytes) plain.back() ^= 1;
        return SecureBytes(plain);
    }
    OSStatus destroyWrappingKey() const override { return errSec::success; }
};

// Both kinds of store made here write through the same items object and seam, so what one store
// writes another can read. A new fixture starts with an available enclave.
struct PersistedStoreFixture {
    std::shared_ptr<MemoryKeychainSeam> seam = std::make_shared<MemoryKeychainSeam>();
    std::shared_ptr<KeychainSeamItems> items = std::make_shared<KeychainSeamItems>(seam);
    std::shared_ptr<ReversingEnclave> enclave = std::make_shared<ReversingEnclave>();

    SystemPersistedVaultKeyStore keychainOnlyStore() { return SystemPersistedVaultKeyStore(items); }
    SystemPersistedVaultKeyStore sealingStore() {
        return SystemPersistedVaultKeyStore(items, AccountVaultKeyNamespace::account, enclave);
    }
    // Asks the seam directly, which shows the form byte that load strips. Empty bytes stand for a
    // missing item as well as for an item without data.
    Bytes storedValue(const std::string& userID) {
        auto read = seam->read({"com.velmora.account.vault-key", userID, KeychainHome::dataProtection, false});
        return read.item ? read.item->data : Bytes{};
    }
    // Plants raw bytes, including ones the store would never write. ASSERT_EQ needs a void
    // function, and its failure leaves only this function: the calling test carries on.
    void putValue(const std::string& userID, const Bytes& value) {
        KeychainItem item;
        item.query = {"com.velmora.account.vault-key", userID, KeychainHome::dataProtection, false};
        item.data = value;
        // Clears any earlier item under the same query before the add. The status is ignored
        // because having nothing to remove is fine here.
        seam->remove(item.query);
        ASSERT_EQ(seam->add(item), KeychainStatus::success);
    }
};

TEST(PersistedVaultKeyPayloadTest, LabelsArePinned) {
    EXPECT_EQ(VaultKeyCopyLabels::thisComputer, "velmora.account.vault-key-this-computer.v1");
    EXPECT_EQ(VaultKeyCopyLabels::iCloudCopy, "velmora.account.vault-key-icloud-copy.v1");
    EXPECT_EQ(VaultKeyCopyLabels::biometricCopy, "velmora.account.biometric-vault-key.v1");
    const SymmetricKey key = persistedKey();
    // The same key and user ID give two different check values, one for each domain. Stored copies
    // carry these values, so a change in how they are computed would make existing copies decode
    // as malformed.
    key.withUnsafeBytes([](std::span<const std::uint8_t> bytes) {
        EXPECT_EQ(lowerHex(PersistedVaultKeyPayload::checkValue(bytes, "user-1", Domain::thisMac)),
                  "f3d3959cf2bda0ed65260c9dd6b927e861808d20e5a45500e11554c05be2ece4");
        EXPECT_EQ(lowerHex(PersistedVaultKeyPayload::checkValue(bytes, "user-1", Domain::iCloudCopy)),
                  "71018a9c73b37d96c513b36d1938ed2d8f05b60fcd283c6a7b7c32f6b5f67002");
    });
}

TEST(PersistedVaultKeyPayloadTest, LayoutIsVersionLengthUserIDKeyAndCheck) {
    const auto payload = PersistedVaultKeyPayload::encode(persistedKey(), "user-1", Domain::thisMac);
    ASSERT_TRUE(payload.has_value());
    const std::string hex = lowerHex(std::span<const std::uint8_t>(payload->data(), payload->size()));
    // For "user-1" the version is at offset 0, the two-byte big-endian length at 1, the user ID at
    // 3, the key at 9 and the check value at 41, 73 bytes in all.
    EXPECT_EQ(hex, "01"
                   "0006"
                   "757365722d31"
                   "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f"
                   "f3d3959cf2bda0ed65260c9dd6b927e861808d20e5a45500e11554c05be2ece4");
}

TEST(PersistedVaultKeyPayloadTest, EncodingRefusesEmptyOrOverLongUserIDsAndShortKeys) {
    EXPECT_FALSE(PersistedVaultKeyPayload::encode(persistedKey(), "", Domain::thisMac));
    // The size is in bits: 128 gives 16 bytes, half of what the key field holds.
    EXPECT_FALSE(PersistedVaultKeyPayload::encode(SymmetricKey::random(128), "user-1", Domain::thisMac));
    // 65535 is the largest length two bytes can hold. The rest of the payload adds 1 + 2 + 32 + 32
    // = 67 bytes. One more character is refused rather than letting the length wrap round to 0.
    const auto longest = PersistedVaultKeyPayload::encode(persistedKey(), std::string(65535, 'u'), Domain::thisMac);
    ASSERT_TRUE(longest.has_value());
    EXPECT_EQ(longest->size(), 65535u + 67u);
    EXPECT_FALSE(PersistedVaultKeyPayload::encode(persistedKey(), std::string(65536, 'u'), Domain::thisMac));
}

TEST(PersistedVaultKeyPayloadTest, DecodingRefusesEveryDoubt) {
    using Kind = PersistedVaultKeyPayload::Decoded::Kind;
    const auto good = *PersistedVaultKeyPayload::encode(persistedKey(), "user-1", Domain::thisMac);
    const Bytes base(good.begin(), good.end());
    const auto changed = [&](auto edit) {
        Bytes copy = base;
        edit(copy);
        return copy;
    };
    // An intact payload read for the wrong user has its own kind, while the same payload read for
    // the wrong domain is malformed, because its check value no longer fits. With "user-1" the key
    // starts at offset 9, so the edit at 10 turns the second key byte from 01 into 00.
    const struct {
        const char* label;
        Bytes payload;
        std::string expectedUserID;
        Domain domain;
        Kind expected;
    } cases[] = {
        {"intact", base, "user-1", Domain::thisMac, Kind::key},
        {"another account", base, "user-2", Domain::thisMac, Kind::accountMismatch},
        {"other purpose", base, "user-1", Domain::iCloudCopy, Kind::malformed},
        {"flipped key bit", changed([](Bytes& b) { b[10] ^= 1; }), "user-1", Domain::thisMac, Kind::malformed},
        {"version 2", changed([](Bytes& b) { b[0] = 2; }), "user-1", Domain::thisMac, Kind::malformed},
        {"one byte short", changed([](Bytes& b) { b.pop_back(); }), "user-1", Domain::thisMac, Kind::malformed},
        {"too short for a header", Bytes{1, 0}, "user-1", Domain::thisMac, Kind::malformed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto decoded = PersistedVaultKeyPayload::decode(c.payload, c.expectedUserID, c.domain);
        EXPECT_EQ(decoded.kind, c.expected);
        // A key comes back exactly when the kind says so; a refused payload yields no key bytes.
        EXPECT_EQ(decoded.key.has_value(), c.expected == Kind::key);
    }
    EXPECT_TRUE(PersistedVaultKeyPayload::decode(base, "user-1", Domain::thisMac).key == persistedKey());
}

TEST(PersistedVaultKeyStoreTest, WithoutAHardwareKeyTheCopyIsKeychainOnly) {
    PersistedStoreFixture f;
    auto store = f.keychainOnlyStore();
    EXPECT_EQ(store.service(), "com.velmora.account.vault-key");
    EXPECT_EQ(store.store(persistedKey(), "user-1"), PersistedVaultKeyWrite::keychainOnly());
    const Bytes stored = f.storedValue("user-1");
    ASSERT_FALSE(stored.empty());
    // Form byte 2 marks a keychain-only copy, and the payload follows it unsealed.
    EXPECT_EQ(stored[0], 2);
    const auto payload = *PersistedVaultKeyPayload::encode(persistedKey(), "user-1", Domain::thisMac);
    EXPECT_EQ(Bytes(stored.begin() + 1, stored.end()), Bytes(payload.begin(), payload.end()));
    EXPECT_EQ(store.load("user-1"), PersistedVaultKeyRead::found(persistedKey()));

    // Storing again replaces the data with the same result.
    const SymmetricKey other = SymmetricKey::random();
    EXPECT_EQ(store.store(other, "user-1"), PersistedVaultKeyWrite::keychainOnly());
    EXPECT_EQ(store.load("user-1"), PersistedVaultKeyRead::found(other));
    EXPECT_EQ(store.load("user-2"), PersistedVaultKeyRead::absent());
}

TEST(PersistedVaultKeyStoreTest, WritesThatCannotBeEncodedOrVerifiedWriteNothing) {
    PersistedStoreFixture f;
    auto plain = f.keychainOnlyStore();
    EXPECT_EQ(plain.store(persistedKey(), ""), PersistedVaultKeyWrite::notPersisted("encode"));
    EXPECT_EQ(plain.store(SymmetricKey::random(128), "user-1"), PersistedVaultKeyWrite::notPersisted("encode"));
    EXPECT_EQ(plain.store(persistedKey(), std::string(65536, 'u')), PersistedVaultKeyWrite::notPersisted("encode"));

    auto sealing = f.sealingStore();
    // The sealed bytes have to open to the same payload before the copy counts as stored; here the
    // last byte comes back different, so the write stops at "verify".
    f.enclave->openGivesOtherBytes = true;
    EXPECT_EQ(sealing.store(persistedKey(), "user-1"), PersistedVaultKeyWrite::notPersisted("verify"));
    f.enclave->openGivesOtherBytes = false;
    f.enclave->sealOverride = AccountVaultKeySealOutcome::failed("wrap");
    EXPECT_EQ(sealing.store(persistedKey(), "user-1"), PersistedVaultKeyWrite::notPersisted("wrap"));
    // The five refused writes above have left no item behind, neither those that failed to encode
    // nor those that failed around sealing.
    EXPECT_EQ(f.seam->itemCount(), 0u);

    // A refusal by the keychain itself is reported as failed with its status code, unlike
    // notPersisted, which names the step that stopped the write.
    f.seam->failNext(MemoryKeychainSeam::Operation::add, KeychainStatus::interactionNotAllowed);
    EXPECT_EQ(plain.store(persistedKey(), "user-1"), PersistedVaultKeyWrite::failed(errSec::interactionNotAllowed));
}

TEST(PersistedVaultKeyStoreTest, SealedCopiesOpenOnlyWithTheWrappingKey) {
    PersistedStoreFixture f;
    auto store = f.sealingStore();
    EXPECT_EQ(store.store(persistedKey(), "user-1"), PersistedVaultKeyWrite::sealedByEnclave());
    // Form byte 1 marks a copy sealed by the enclave.
    EXPECT_EQ(f.storedValue("user-1")[0], 1);
    EXPECT_EQ(store.load("user-1"), PersistedVaultKeyRead::found(persistedKey()));

    f.enclave->destroyed = true;
    EXPECT_EQ(store.load("user-1"), PersistedVaultKeyRead::unreadable(Fault::of(Fault::Kind::unwrapFailed)));
    // The refused copy stays where it was.
    EXPECT_EQ(f.storedValue("user-1")[0], 1);
}

TEST(PersistedVaultKeyStoreTest, DamagedOrForeignCopiesAreRefusedAndKept) {
    const auto payloadFor = [](const std::string& userID) {
        const auto p = *PersistedVaultKeyPayload::encode(persistedKey(), userID, Domain::thisMac);
        Bytes value{2};
        value.insert(value.end(), p.begin(), p.end());
        return value;
    };
    Bytes flipped = payloadFor("user-1");
    // The form byte shifts the payload by one, so the key starts at index 10 and index 20 holds
    // key byte 0a, which becomes 0b and no longer fits the check value.
    flipped[20] ^= 0x01;
    // The last row's value is intact. It is refused only because an enclave is available, where a
    // copy without a seal is not accepted.
    const struct {
        const char* label;
        Bytes value;
        bool enclaveAvailable;
        Fault expected;
    } cases[] = {
        {"names another account", payloadFor("user-2"), false, Fault::of(Fault::Kind::accountMismatch)},
        {"flipped key bit", flipped, false, Fault::of(Fault::Kind::malformed)},
        {"form byte 0",
         [&] {
             Bytes v = payloadFor("user-1");
             v[0] = 0;
             return v;
         }(),
         false, Fault::of(Fault::Kind::malformed)},
        {"form byte 3",
         [&] {
             Bytes v = payloadFor("user-1");
             v[0] = 3;
             return v;
         }(),
         false, Fault::of(Fault::Kind::malformed)},
        {"empty value", Bytes{}, false, Fault::of(Fault::Kind::malformed)},
        {"keychain-only on a machine with a hardware key", payloadFor("user-1"), true,
         Fault::of(Fault::Kind::keychainOnlyOnEnclaveMac)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        PersistedStoreFixture f;
        f.enclave->available = c.enclaveAvailable;
        f.putValue("user-1", c.value);
        auto store = f.sealingStore();
        EXPECT_EQ(store.load("user-1"), PersistedVaultKeyRead::unreadable(c.expected));
        EXPECT_EQ(f.storedValue("user-1"), c.value);
    }
}

TEST(PersistedVaultKeyStoreTest, ReadFailuresAreKeychainFaultsAndLogTheCaseNotTheKey) {
    PersistedStoreFixture f;
    auto store = f.keychainOnlyStore();
    // Written before the sink is installed and the read failure armed, so that both apply to the
    // load alone.
    store.store(persistedKey(), "user-1");
    std::vector<std::string> lines;
    auto previous = Logger::setSink([&](LogLevel, const std::string&, const std::string& category,
                                        const std::string& message) { lines.push_back(category + ": " + message); });
    f.seam->failNext(MemoryKeychainSeam::Operation::read, KeychainStatus::interactionNotAllowed);
    EXPECT_EQ(store.load("user-1"), PersistedVaultKeyRead::unreadable(Fault::keychain(errSec::interactionNotAllowed)));
    // Restored before the assertions: the sink captures the local `lines` by reference, and a
    // failing ASSERT returns at once, which would leave the logger calling into a dead vector.
    Logger::setSink(previous);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "AccountVaultKey: Account Vault Key copy unreadable: keychain(-25308)");
}

TEST(PersistedVaultKeyStoreTest, RemoveConfirmsAndSweepKeepsOnlyTheNamedAccount) {
    PersistedStoreFixture f;
    auto store = f.keychainOnlyStore();
    EXPECT_TRUE(store.remove("nobody"));
    // A missing item counts as removed after one call, with no second attempt.
    EXPECT_EQ(f.seam->callCount(MemoryKeychainSeam::Operation::remove), 1);
    EXPECT_EQ(store.sweep(std::nullopt), 0u);
    EXPECT_EQ(store.storedUserIDs(), std::vector<std::string>{});

    for (const char* user : {"A", "B", "C"}) store.store(persistedKey(), user);
    EXPECT_EQ(store.storedUserIDs(), (std::vector<std::string>{"A", "B", "C"}));
    // The argument names the account to keep and the result counts the copies removed, here B and
    // C. With std::nullopt nobody is kept.
    EXPECT_EQ(store.sweep(std::string("A")), 2u);
    EXPECT_EQ(store.storedUserIDs(), std::vector<std::string>{"A"});
    EXPECT_EQ(store.sweep(std::nullopt), 1u);
    EXPECT_EQ(store.storedUserIDs(), std::vector<std::string>{});

    // When the accounts can't be listed the result is nullopt, which callers can tell from 0, the
    // answer for an empty service.
    f.seam->failNext(MemoryKeychainSeam::Operation::accounts, KeychainStatus::interactionNotAllowed);
    EXPECT_EQ(store.sweep(std::nullopt), std::nullopt);

    // A copy that is still there after two attempts is reported, not assumed gone.
    store.store(persistedKey(), "A");
    // The last argument arms two failures in a row, one for each attempt.
    f.seam->failNext(MemoryKeychainSeam::Operation::remove, KeychainStatus::authFailed, 2);
    EXPECT_FALSE(store.remove("A"));
}

TEST(PersistedVaultKeyStoreTest, NamespacesAndTheWrappingKey) {
    EXPECT_EQ(AccountVaultKeyNames::service(AccountVaultKeyNamespace::selfTest),
              "com.velmora.account.vault-key.selftest");
    EXPECT_EQ(AccountVaultKeyNames::iCloudService(AccountVaultKeyNamespace::account),
              "com.velmora.account.vault-key.icloud");
    const Bytes tag = AccountVaultKeyNames::wrappingKeyTag(AccountVaultKeyNamespace::selfTest);
    EXPECT_EQ(std::string(tag.begin(), tag.end()), "com.velmora.se.accountwrap.selftest");

    PersistedStoreFixture f;
    SystemPersistedVaultKeyStore selfTest(f.items, AccountVaultKeyNamespace::selfTest);
    selfTest.store(persistedKey(), "user-1");
    // Both stores share the same items and user ID; the service name alone keeps the self-test
    // copy out of the account namespace.
    EXPECT_EQ(f.keychainOnlyStore().load("user-1"), PersistedVaultKeyRead::absent());
    // The system enclave has no wrapping key to delete, which counts as done.
    EXPECT_TRUE(selfTest.destroyWrappingKey());
    EXPECT_EQ(selfTest.load("user-1"), PersistedVaultKeyRead::found(persistedKey()));
}

// The store the launch reads, over the desktop's Secret Service.
TEST(PersistedVaultKeyStoreSecretServiceTest, StoresLoadsListsAndSweepsInTheKeyring) {
    if (auto reason = testing::keyringUnavailableReason()) GTEST_SKIP() << *reason;
    auto items = std::make_shared<KeychainSeamItems>(std::make_shared<SecretServiceKeychainSeam>());
    // The self-test namespace matters here, because sweep(std::nullopt) deletes every copy in its
    // service and this keyring may also hold a real account's copy.
    SystemPersistedVaultKeyStore store(items, AccountVaultKeyNamespace::selfTest);
    // Start from a clean self-test service: copies a crashed run may have left.
    ASSERT_TRUE(store.sweep(std::nullopt).has_value());

    EXPECT_EQ(store.store(persistedKey(), "user-a"), PersistedVaultKeyWrite::keychainOnly());
    EXPECT_EQ(store.store(persistedKey(), "user-b"), PersistedVaultKeyWrite::keychainOnly());
    EXPECT_EQ(store.load("user-a"), PersistedVaultKeyRead::found(persistedKey()));
    EXPECT_EQ(store.store(SymmetricKey::random(), "user-a"), PersistedVaultKeyWrite::keychainOnly());
    EXPECT_NE(store.load("user-a"), PersistedVaultKeyRead::found(persistedKey()));

    auto listed = store.storedUserIDs();
    ASSERT_TRUE(listed.has_value());
    // Sorted first, so the test doesn't depend on the order in which the keyring lists its items.
    std::sort(listed->begin(), listed->end());
    EXPECT_EQ(*listed, (std::vector<std::string>{"user-a", "user-b"}));
    EXPECT_EQ(store.sweep(std::string("user-b")), 1u);
    EXPECT_EQ(store.load("user-a"), PersistedVaultKeyRead::absent());
    EXPECT_TRUE(store.remove("user-b"));
    EXPECT_EQ(store.storedUserIDs(), std::vector<std::string>{});
}

} // namespace
} // namespace velmora
