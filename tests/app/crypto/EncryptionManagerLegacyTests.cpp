#include "CryptoTestSupport.hpp"

#include "app/crypto/EncryptionManager.hpp"
#include "platform/crypto/AesGcm.hpp"
#include "platform/crypto/CryptoError.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/runtime/ManualExecutor.hpp"

namespace velmora::testing {
namespace {

const Bytes fixtureMaster = hex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
const Bytes fixtureSalt(32, 0x5A);
const Bytes fixtureNonce(12, 0x07);

// Version-1 envelopes sealed elsewhere (Python: hashlib.pbkdf2_hmac("sha512",
// master, salt, 600000, 32) and cryptography's AESGCM).
EncryptedData legacyEnvelope(const char* sealedHex, std::optional<Bytes> associatedData) {
    const Bytes sealed = hex(sealedHex);
    EncryptedData envelope;
    envelope.ciphertext = Bytes(sealed.begin(), sealed.end() - 16);
    envelope.tag = Bytes(sealed.end() - 16, sealed.end());
    envelope.nonce = fixtureNonce;
    envelope.salt = fixtureSalt;
    envelope.associatedData = std::move(associatedData);
    envelope.metadata.keyId = "test-v1";
    envelope.metadata.version = 1;
    return envelope;
}
const char* derivedWithLabel = "0cfab0c28eb69b54ab7faa590dd62478d7350542e915"; // "legacy", data "label"
const char* directWithoutData = "6b03d4390c7b6fdfb005d547db46ba50084471038580"; // "direct", master key itself

class LegacyEnvelopeTest : public ::testing::Test {
protected:
    LegacyEnvelopeTest() { keys.active = SymmetricKey(fixtureMaster); }

    // The raw version-2 layout as the payload value transformer writes it.
    Bytes rawV2(const EncryptedData& envelope) {
        return concat({Bytes{'V', 'L', 0x02}, envelope.salt, envelope.nonce, envelope.ciphertext, envelope.tag});
    }

    FakeKeyProvider keys;
    NotificationCenter center;
    ManualExecutor background;
    EncryptionManager manager{keys, center, background};
};

TEST_F(LegacyEnvelopeTest, Pbkdf2KeyIsPinned) {
    const SymmetricKey derived = EncryptionManager::deriveKeyPBKDF2(SymmetricKey(fixtureMaster), fixtureSalt);
    EXPECT_EQ(keyBytes(derived), hex("9d8e89faa5aabb429238e337c3543f71c0e4e98393a6c86948c5db30eb9bd923"));
}

TEST_F(LegacyEnvelopeTest, DerivedKeyEnvelopeOpensOverItsOwnDataWithoutPrefixAndStartsNoReseal) {
    LogCapture log;
    EXPECT_EQ(manager.decrypt(legacyEnvelope(derivedWithLabel, bytesOf("label"))), bytesOf("legacy"));
    EXPECT_EQ(background.pendingCount(), 0u);
    EXPECT_EQ(log.count(LogLevel::debug, "Data decrypted successfully (derived key)"), 1);

    // Other associated data fails both attempts; the error of the direct attempt passes on.
    EXPECT_THROW(manager.decrypt(legacyEnvelope(derivedWithLabel, bytesOf("labe1"))), CryptoError);
    EXPECT_EQ(log.count(LogLevel::error, "Decryption failed for version <private>"), 1);
    EXPECT_EQ(background.pendingCount(), 0u);
}

TEST_F(LegacyEnvelopeTest, DirectKeyEnvelopeOpensOnTheSecondAttemptAndStartsOneReseal) {
    LogCapture log;
    EXPECT_EQ(manager.decrypt(legacyEnvelope(directWithoutData, std::nullopt)), bytesOf("direct"));
    EXPECT_EQ(log.count(LogLevel::info, "legacy direct key path"), 1);
    EXPECT_EQ(background.pendingCount(), 1u);

    const int before = keys.currentKeyCalls;
    background.runUntilIdle();
    EXPECT_EQ(keys.currentKeyCalls, before + 1);
}

TEST_F(LegacyEnvelopeTest, FailedResealIsLoggedAndAResealAfterTheManagerIsGoneDoesNothing) {
    LogCapture log;
    EXPECT_EQ(manager.decrypt(legacyEnvelope(directWithoutData, std::nullopt)), bytesOf("direct"));
    keys.active.reset();
    background.runUntilIdle();
    EXPECT_EQ(log.count(LogLevel::error, "Failed migration re-encryption: Encryption key not available"), 1);

    keys.active = SymmetricKey(fixtureMaster);
    {
        EncryptionManager shortLived(keys, center, background);
        EXPECT_EQ(shortLived.decrypt(legacyEnvelope(directWithoutData, std::nullopt)), bytesOf("direct"));
    }
    const int before = keys.currentKeyCalls;
    background.runUntilIdle();
    EXPECT_EQ(keys.currentKeyCalls, before);
}

// A raw legacy blob, nonce | ciphertext | tag | salt, sealed with the master key
// itself (version-1 blobs carry no associated data).
Bytes rawLegacy(const Bytes& nonce, const Bytes& plaintext) {
    const auto box = AesGcm::seal(plaintext, SymmetricKey(fixtureMaster), AesGcm::Nonce(nonce));
    return concat({nonce, box.ciphertext(), Bytes(box.tag().begin(), box.tag().end()), fixtureSalt});
}

TEST_F(LegacyEnvelopeTest, RawBlobsAreSplitByLengthAndHeader) {
    // 59 bytes: too short for either layout.
    try {
        manager.decrypt(std::span<const std::uint8_t>(Bytes(59, 0x11)));
        ADD_FAILURE() << "59 bytes opened";
    } catch (const EncryptionError& error) {
        EXPECT_EQ(error.code(), EncryptionError::Code::invalidData);
    }

    // 62 bytes beginning with the header are still read by the legacy layout.
    const Bytes headerNonce = concat({Bytes{'V', 'L', 0x02}, Bytes(9, 0x01)});
    const Bytes blob62 = rawLegacy(headerNonce, bytesOf("ab"));
    ASSERT_EQ(blob62.size(), 62u);
    EXPECT_EQ(manager.decrypt(std::span<const std::uint8_t>(blob62)), bytesOf("ab"));

    // 63 bytes without the header: the legacy layout with a 3-byte ciphertext.
    const Bytes blob63 = rawLegacy(Bytes(12, 0x02), bytesOf("abc"));
    ASSERT_EQ(blob63.size(), 63u);
    EXPECT_EQ(manager.decrypt(std::span<const std::uint8_t>(blob63)), bytesOf("abc"));
    EXPECT_EQ(background.pendingCount(), 2u); // both opened by the direct key: two re-seals

    // 60 bytes: the legacy layout with an empty ciphertext; without a key it gets as far as the lookup.
    keys.active.reset();
    try {
        manager.decrypt(std::span<const std::uint8_t>(Bytes(60, 0x11)));
        ADD_FAILURE() << "60 bytes opened without a key";
    } catch (const EncryptionError& error) {
        EXPECT_EQ(error.code(), EncryptionError::Code::keyNotAvailable);
    }
    // Every raw blob asks for the "legacy-decode" id, which falls back to the active key.
    for (const auto& id : keys.requestedIds) EXPECT_EQ(id, "legacy-decode");
}

TEST_F(LegacyEnvelopeTest, RawVersion2BlobsOpenOnlyUnderTheActiveKey) {
    const Bytes empty;
    const EncryptedData sealedEmpty = manager.encrypt(empty);
    const Bytes blob63 = rawV2(sealedEmpty);
    ASSERT_EQ(blob63.size(), 63u);
    EXPECT_EQ(manager.decrypt(std::span<const std::uint8_t>(blob63)), empty);

    const Bytes text = bytesOf("search history");
    const Bytes blob = rawV2(manager.encrypt(text));
    EXPECT_EQ(manager.decrypt(std::span<const std::uint8_t>(blob)), text);

    keys.active = SymmetricKey::random();
    EXPECT_THROW(manager.decrypt(std::span<const std::uint8_t>(blob)), CryptoError);
    keys.active.reset();
    EXPECT_THROW(manager.decrypt(std::span<const std::uint8_t>(blob)), EncryptionError);
}

} // namespace
} // namespace velmora::testing
