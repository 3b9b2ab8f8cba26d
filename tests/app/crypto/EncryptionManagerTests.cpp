/*
 * Pins how the encryption manager seals and opens version-2 envelopes, with a fake key provider
 * whose keys a test can change between calls. Sealing derives an item key from the active or a
 * given key and a fresh salt, and authenticates over "VE02" plus the caller's data; opening uses
 * the given key or looks one up by the envelope's key id. History blobs share that derivation and
 * prefix. Failed authentication surfaces as CryptoError, unknown versions and missing keys as
 * EncryptionError, and the tests rely on the difference.
 */
#include "CryptoTestSupport.hpp"

#include "app/crypto/EncryptionManager.hpp"
#include "core/history/HistoryStoreEnvelope.hpp"
#include "platform/crypto/AesGcm.hpp"
#include "platform/crypto/CryptoError.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/runtime/ManualExecutor.hpp"

namespace velmora::testing {
namespace {

// The manager is initialised from the three members before it, so it has to stay below them. It
// works with the provider object itself: a change to keys.active or keys.activeId takes effect at
// the manager's next call.
class EncryptionManagerTest : public ::testing::Test {
protected:
    EncryptionManagerTest() {
        keys.active = SymmetricKey::random();
    }

    FakeKeyProvider keys;
    NotificationCenter center;
    ManualExecutor background;
    EncryptionManager manager{keys, center, background};
    const Bytes plaintext = bytesOf("clip payload");
};

TEST_F(EncryptionManagerTest, SealsUnderTheActiveKeyAndOpensByKeyId) {
    keys.activeId = "key-7";
    const EncryptedData envelope = manager.encrypt(plaintext, bytesOf("label"));
    EXPECT_EQ(envelope.metadata.keyId, "key-7");
    EXPECT_EQ(envelope.metadata.version, 2);
    EXPECT_EQ(envelope.metadata.algorithm, EncryptionAlgorithm::aes256GCM);
    EXPECT_EQ(envelope.metadata.nonce, envelope.nonce);
    EXPECT_EQ(envelope.metadata.authTag, envelope.tag);
    EXPECT_EQ(envelope.associatedData, bytesOf("label"));
    EXPECT_EQ(envelope.nonce.size(), 12u);
    EXPECT_EQ(envelope.tag.size(), 16u);
    EXPECT_EQ(envelope.salt.size(), 32u);
    EXPECT_EQ(envelope.ciphertext.size(), plaintext.size());

    EXPECT_EQ(manager.decrypt(envelope), plaintext);
    EXPECT_EQ(keys.requestedIds, std::vector<std::string>{"key-7"});
}

// A key passed in bypasses the provider, so the envelope carries a fixed name instead of an id
// that leads back to the key. The caller has to supply the same key again to open it.
TEST_F(EncryptionManagerTest, SealingWithAGivenKeyNamesTheCustomKey) {
    const SymmetricKey own = SymmetricKey::random();
    const EncryptedData envelope = manager.encrypt(plaintext, own);
    EXPECT_EQ(envelope.metadata.keyId, "custom-key");
    EXPECT_EQ(envelope.metadata.version, 2);
    EXPECT_EQ(keys.currentKeyCalls, 0);
    EXPECT_EQ(manager.decrypt(envelope, own), plaintext);
    EXPECT_THROW(manager.decrypt(envelope, SymmetricKey::random()), CryptoError);
}

// Each seal draws a new salt as well as a new nonce. The salt feeds the key derivation, so the two
// envelopes are also sealed under different item keys.
TEST_F(EncryptionManagerTest, TheSamePlaintextNeverSealsToTheSameBytes) {
    const EncryptedData first = manager.encrypt(plaintext);
    const EncryptedData second = manager.encrypt(plaintext);
    EXPECT_NE(first.salt, second.salt);
    EXPECT_NE(first.nonce, second.nonce);
    EXPECT_NE(first.ciphertext, second.ciphertext);
    EXPECT_NE(first.tag, second.tag);
    EXPECT_EQ(manager.decrypt(first), plaintext);
    EXPECT_EQ(manager.decrypt(second), plaintext);
}

// The optional keeps the two forms apart in the envelope, but both add zero bytes after the
// prefix, so one can replace the other without breaking the tag.
TEST_F(EncryptionManagerTest, AbsentAndEmptyAssociatedDataBothAuthenticateOverThePrefixAlone) {
    const EncryptedData absent = manager.encrypt(plaintext);
    const EncryptedData empty = manager.encrypt(plaintext, Bytes{});
    EXPECT_FALSE(absent.associatedData.has_value());
    ASSERT_TRUE(empty.associatedData.has_value());
    EXPECT_TRUE(empty.associatedData->empty());

    // Swapping the two forms changes nothing the cipher sees.
    EncryptedData swapped = absent;
    swapped.associatedData = Bytes{};
    EXPECT_EQ(manager.decrypt(swapped), plaintext);
    swapped = empty;
    swapped.associatedData.reset();
    EXPECT_EQ(manager.decrypt(swapped), plaintext);
}

TEST_F(EncryptionManagerTest, EveryTamperedByteFailsAuthentication) {
    const EncryptedData envelope = manager.encrypt(plaintext, bytesOf("bound"));
    struct Field {
        const char* name;
        Bytes EncryptedData::*member;
    };
    const Field fields[] = {{"ciphertext", &EncryptedData::ciphertext},
                            {"tag", &EncryptedData::tag},
                            {"salt", &EncryptedData::salt},
                            {"nonce", &EncryptedData::nonce}};
    // The payload has 12 bytes, so this tries 12 + 16 + 32 + 12 = 72 single-byte changes, each on
    // a new copy. A changed salt fails because it yields another item key. Lengths stay intact, so
    // a changed nonce ends in authenticationFailure and not in invalidNonce.
    for (const auto& field : fields) {
        for (std::size_t index = 0; index < (envelope.*field.member).size(); ++index) {
            EncryptedData tampered = envelope;
            (tampered.*field.member)[index] ^= 0x80;
            try {
                manager.decrypt(tampered);
                ADD_FAILURE() << field.name << " byte " << index << " opened";
            } catch (const CryptoError& error) {
                EXPECT_EQ(error.code(), CryptoError::Code::authenticationFailure) << field.name;
            }
        }
    }
    for (std::size_t index = 0; index < envelope.associatedData->size(); ++index) {
        EncryptedData tampered = envelope;
        (*tampered.associatedData)[index] ^= 0x01;
        EXPECT_THROW(manager.decrypt(tampered), CryptoError) << "associated data byte " << index;
    }
    EncryptedData dropped = envelope;
    dropped.associatedData.reset();
    EXPECT_THROW(manager.decrypt(dropped), CryptoError);
}

// Opening takes the nonce and tag from the envelope itself, not from the metadata copies, and uses
// AES-GCM whatever algorithm is named. These fields and the timestamp are outside the
// authenticated data, so changing them does not fail the tag check.
TEST_F(EncryptionManagerTest, HeaderFieldsOtherThanKeyIdAndVersionAreNotConsulted) {
    EncryptedData envelope = manager.encrypt(plaintext);
    envelope.metadata.nonce = {};
    envelope.metadata.authTag = {};
    envelope.metadata.algorithm = EncryptionAlgorithm::chacha20Poly1305;
    envelope.timestamp = Date(0);
    EXPECT_EQ(manager.decrypt(envelope), plaintext);
}

TEST_F(EncryptionManagerTest, UnknownVersionsAreRefusedAfterTheBoxIsBuilt) {
    LogCapture log;
    // The versions on either side of 1 and 2. Each log message contains its version number, so it
    // is found once although the capture spans both passes.
    for (std::int64_t version : {0, 3}) {
        EncryptedData envelope = manager.encrypt(plaintext);
        envelope.metadata.version = version;
        try {
            manager.decrypt(envelope);
            ADD_FAILURE() << "version " << version << " opened";
        } catch (const EncryptionError& error) {
            EXPECT_EQ(error.code(), EncryptionError::Code::invalidData);
        }
        EXPECT_EQ(log.count(LogLevel::error, "Unknown envelope version " + std::to_string(version)), 1);
    }
    // A bad nonce length fails first, before the version is looked at.
    EncryptedData envelope = manager.encrypt(plaintext);
    // Two faults are present, and the exception type tells which check ran first: the 11-byte
    // nonce gives a CryptoError, where the version would have given an EncryptionError.
    envelope.metadata.version = 3;
    envelope.nonce.pop_back();
    try {
        manager.decrypt(envelope);
        ADD_FAILURE() << "an 11-byte nonce opened";
    } catch (const CryptoError& error) {
        EXPECT_EQ(error.code(), CryptoError::Code::invalidNonce);
    }
}

// The key id is not authenticated; it merely selects the key. An id the provider does not hold
// falls back to the active key, but a stored key that fails is final: the active key would open
// this envelope and is not tried.
TEST_F(EncryptionManagerTest, AnUnknownKeyIdOpensWithTheActiveKey) {
    EncryptedData envelope = manager.encrypt(plaintext);
    envelope.metadata.keyId = "key-unknown";
    EXPECT_EQ(manager.decrypt(envelope), plaintext);

    // Under a stored key of another id, an envelope sealed with the active key fails.
    keys.stored.insert_or_assign("key-old", SymmetricKey::random());
    envelope.metadata.keyId = "key-old";
    EXPECT_THROW(manager.decrypt(envelope), CryptoError);
}

TEST_F(EncryptionManagerTest, WithoutAnyKeyNothingIsSealedOrOpened) {
    const EncryptedData envelope = manager.encrypt(plaintext);
    keys.active.reset();
    LogCapture log;
    try {
        manager.encrypt(plaintext);
        ADD_FAILURE() << "sealed without a key";
    } catch (const EncryptionError& error) {
        EXPECT_EQ(error.code(), EncryptionError::Code::keyNotAvailable);
    }
    try {
        manager.decrypt(envelope);
        ADD_FAILURE() << "opened without a key";
    } catch (const EncryptionError& error) {
        EXPECT_EQ(error.code(), EncryptionError::Code::keyNotAvailable);
        EXPECT_STREQ(error.what(), "Encryption key not available");
    }
    EXPECT_EQ(log.count(LogLevel::error, "Decryption key not found for version: <private>"), 1);
}

// Sealed elsewhere (Python cryptography): HKDF-SHA256 item key, AES-256-GCM over
// "VE02" followed by the associated data, which here is absent, short, or longer
// than the few hundred bytes that are assembled on the stack.
TEST_F(EncryptionManagerTest, OpensPinnedEnvelopes) {
    // Bytes 0 to 250 count up, byte 251 starts again at 0 and the last one, 299, holds 48. A
    // period of 251 does not line up with 16-byte blocks, so swapped or repeated blocks would
    // change the data.
    Bytes longAssociatedData(300);
    for (std::size_t i = 0; i < longAssociatedData.size(); ++i) {
        longAssociatedData[i] = static_cast<std::uint8_t>(i % 251);
    }
    struct Case {
        const char* name;
        std::optional<Bytes> associatedData;
        std::string plaintext;
        const char* sealed;
    };
    const std::string payload = "velmora clip payload, sealed with associated data";
    // All three share key, salt and nonce, hence one key stream: the two payload cases have the
    // same 49 ciphertext bytes and differ in the 16-byte tag, the part that depends on the
    // associated data.
    const Case cases[] = {
        {"no associated data", std::nullopt, "velmora", "e81cc77d8650254228b92382717028c5c1da4e55654936"},
        {"short associated data", bytesOf("velmora.clip.v1"), payload,
         "e81cc77d865025727690f07be72164b4edb4255f13c7725df6da84b34baaa2ba05f2365bb87836b3f3a0a97f5e7c07b454aef5df"
         "b76ee0f0ccc6e2572a67b24412"},
        {"long associated data", longAssociatedData, payload,
         "e81cc77d865025727690f07be72164b4edb4255f13c7725df6da84b34baaa2ba05f2365bb87836b3f3a0a97f5e7c07b45477c3ee"
         "43f17eab1c774bcf3687a708f0"},
    };
    const SymmetricKey master(hex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f"));
    for (const auto& c : cases) {
        EncryptedData envelope;
        const Bytes sealed = hex(c.sealed);
        // Ciphertext and tag come in one run with the tag last: the 23 bytes for "velmora" split
        // into 7 and 16.
        envelope.ciphertext = Bytes(sealed.begin(), sealed.end() - 16);
        envelope.tag = Bytes(sealed.end() - 16, sealed.end());
        envelope.nonce = hex("000102030405060708090a0b");
        envelope.salt = Bytes(32, 0xA5);
        envelope.associatedData = c.associatedData;
        envelope.metadata.keyId = "custom-key";
        envelope.metadata.version = 2;
        EXPECT_EQ(manager.decrypt(envelope, master), bytesOf(c.plaintext)) << c.name;
    }
}

// A new envelope is plain AES-256-GCM under HistoryStoreEnvelope::deriveKey
// (pinned in EnvelopeLabelsTests) over "VE02" and the associated data.
TEST_F(EncryptionManagerTest, NewEnvelopesAreAesGcmUnderTheDerivedItemKey) {
    const Bytes longAssociatedData(300, 0x5A);
    for (const std::optional<Bytes>& associatedData :
         {std::optional<Bytes>(), std::optional<Bytes>(bytesOf("velmora.clip.v1")),
          std::optional<Bytes>(longAssociatedData)}) {
        const EncryptedData envelope = manager.encrypt(plaintext, associatedData);
        // Opens the envelope from its parts without the manager's decrypt, so a change made alike
        // to sealing and opening would still be noticed. The cipher data is 4, 19 and 304 bytes
        // long in the three rounds.
        const SymmetricKey itemKey = HistoryStoreEnvelope::deriveKey(*keys.active, envelope.salt);
        const Bytes cipherData = concat({bytesOf("VE02"), associatedData.value_or(Bytes{})});
        EXPECT_EQ(
            AesGcm::openDetached(envelope.ciphertext, envelope.tag, AesGcm::Nonce(envelope.nonce), itemKey, cipherData),
            plaintext)
            << associatedData.value_or(Bytes{}).size();
    }
}

TEST_F(EncryptionManagerTest, HistoryEnvelopesOpenThroughTheKeyLookup) {
    // A history blob built from a sealed payload envelope: the two formats share
    // the key derivation and the prefix.
    keys.activeId = "key-2";
    const EncryptedData envelope = manager.encrypt(plaintext, bytesOf("velmora.history.meta.v1ROW"));
    const std::string keyId = "key-2";
    // The blob holds version, key id length, key id, salt, nonce, ciphertext and tag, here 2 + 5 +
    // 32 + 12 + 12 + 16 = 79 bytes. The length takes a single byte, so an id longer than 255 bytes
    // could not be described.
    Bytes blob{2, static_cast<std::uint8_t>(keyId.size())};
    blob.insert(blob.end(), keyId.begin(), keyId.end());
    blob = concat({blob, envelope.salt, envelope.nonce, envelope.ciphertext, envelope.tag});

    EXPECT_EQ(manager.openHistoryEnvelope(blob, bytesOf("velmora.history.meta.v1ROW")), plaintext);
    EXPECT_EQ(keys.requestedIds.back(), "key-2");
    EXPECT_THROW(manager.openHistoryEnvelope(blob, bytesOf("velmora.history.meta.v1RO")), CryptoError);

    keys.active.reset();
    LogCapture log;
    EXPECT_THROW(manager.openHistoryEnvelope(blob, bytesOf("velmora.history.meta.v1ROW")), EncryptionError);
    EXPECT_EQ(log.count(LogLevel::error, "Decryption key not found for history envelope version: key-2"), 1);
}

TEST_F(EncryptionManagerTest, KeyRotationNoticeIsOnlyLogged) {
    LogCapture log;
    center.post("encryptionKeyRotated");
    // Checked right after the post, with nothing run on the background executor, so the observer
    // has to log before post returns.
    EXPECT_EQ(log.count(LogLevel::info, "Encryption key rotated, updating internal references"), 1);
    EXPECT_EQ(manager.decrypt(manager.encrypt(plaintext)), plaintext);
}

TEST(EncryptionErrorTest, DescriptionsFollowTheCases) {
    EXPECT_STREQ(EncryptionError::encryptionFailed("no room").what(), "Encryption failed: no room");
    EXPECT_STREQ(EncryptionError::decryptionFailed("bad tag").what(), "Decryption failed: bad tag");
    EXPECT_STREQ(EncryptionError(EncryptionError::Code::invalidData).what(), "Invalid data for encryption");
    EXPECT_STREQ(EncryptionError(EncryptionError::Code::randomGenerationFailed).what(),
                 "Failed to generate cryptographically secure random data");
}

} // namespace
} // namespace velmora::testing
