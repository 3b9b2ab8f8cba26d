/*
 * Pins the binary history envelope format and the labels bound into it, so that data sealed
 * earlier can still be opened. Ciphertexts computed outside the program are wrapped into full
 * blobs under one fixed key, salt and nonce, then opened with the matching label. Damaged blobs
 * show two stages of opening: structure is checked first and ends in a Failure, while a blob that
 * parses but does not authenticate ends in a CryptoError.
 */
#include "CryptoTestSupport.hpp"

#include "core/history/EnvelopeLabels.hpp"
#include "core/history/HistoryStoreEnvelope.hpp"
#include "platform/crypto/AesGcm.hpp"
#include "platform/crypto/CryptoError.hpp"

namespace velmora::testing {
namespace {

const Bytes masterBytes = hex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
const Bytes fixedSalt(32, 0xA5);
const Bytes fixedNonce = hex("000102030405060708090a0b");

// A history blob with the key id "test-v1" around a ciphertext and tag computed
// elsewhere (with the Python cryptography package) for the plaintext "velmora".
Bytes historyBlob(const Bytes& ciphertextAndTag) {
    const std::string keyId = "test-v1";
    // Offsets in the result: version at 0, key id length at 1, key id at 2 to 8, salt at 9, nonce
    // at 41, ciphertext from 53. A 7-byte text and its 16-byte tag bring the total to 76.
    Bytes blob{2, static_cast<std::uint8_t>(keyId.size())};
    blob.insert(blob.end(), keyId.begin(), keyId.end());
    return concat({blob, fixedSalt, fixedNonce, ciphertextAndTag});
}

Bytes openWithMaster(const Bytes& blob, const Bytes& associatedData) {
    // The lookup ignores the id and returns the same key, so a failure comes from the blob's
    // structure or from authentication, not from key selection.
    const SymmetricKey master(masterBytes);
    return HistoryStoreEnvelope::open(blob, [&](const std::string&) { return master; }, associatedData);
}

TEST(EnvelopeLabelsTest, ValuesArePinned) {
    EXPECT_EQ(EnvelopeLabels::v2AADPrefix, "VE02");
    EXPECT_EQ(EnvelopeLabels::hkdfInfo, "velmora.envelope.item-key.v2");
    EXPECT_EQ(EnvelopeLabels::metaLabel, "velmora.history.meta.v1");
    EXPECT_EQ(EnvelopeLabels::overviewLabel, "velmora.history.overview.v1");
    EXPECT_EQ(EnvelopeLabels::recentlyDeletedMetaLabel, "velmora.history.recently-deleted.v1");
    EXPECT_EQ(EnvelopeLabels::migrationRecordLabel, "velmora.history.migration-record.v1");
}

// A row id follows its label with no separator. Were one label "a" and another "ab", then "a" with
// row id "b" would authenticate the same bytes as "ab". Both orders are tried, and equal labels
// would fail too.
TEST(EnvelopeLabelsTest, RowLabelsAreDistinctAndNoneIsAPrefixOfAnother) {
    const std::vector<std::string_view> labels = {EnvelopeLabels::metaLabel, EnvelopeLabels::overviewLabel,
                                                  EnvelopeLabels::recentlyDeletedMetaLabel,
                                                  EnvelopeLabels::migrationRecordLabel};
    for (std::size_t i = 0; i < labels.size(); ++i) {
        for (std::size_t j = 0; j < labels.size(); ++j) {
            if (i != j) {
                EXPECT_FALSE(labels[j].starts_with(labels[i])) << labels[i] << " / " << labels[j];
            }
        }
    }
}

TEST(EnvelopeLabelsTest, DerivedItemKeyIsPinned) {
    const SymmetricKey derived = HistoryStoreEnvelope::deriveKey(SymmetricKey(masterBytes), fixedSalt);
    EXPECT_EQ(keyBytes(derived), hex("125b8844dc995621583b1cdb4e15704cf3c33df16631eee4d8a851131978cd6c"));
}

// Each vector was sealed over "VE02" followed by the label (and, for rows, a row id);
// opening it pins the prefix, the HKDF info and the label together.
TEST(EnvelopeLabelsTest, SealedVectorsOpenUnderEachLabel) {
    struct Case {
        std::string_view label;
        std::string rowId;
        const char* sealed;
    };
    // Key, salt, nonce and plaintext are the same throughout, so the sealed values share their
    // first 7 bytes and the label shows in the 16-byte tag alone.
    const Case cases[] = {
        {EnvelopeLabels::metaLabel, "ABC", "e81cc77d8650256c9dcef3868e1dae8b100c25ae931c16"},
        {EnvelopeLabels::overviewLabel, "", "e81cc77d86502595e1edf840d3a1e6d49e06fe84301ef0"},
        {EnvelopeLabels::recentlyDeletedMetaLabel, "", "e81cc77d8650252e38b43dce11f713cecd6a4bec540ca4"},
        {EnvelopeLabels::migrationRecordLabel, "", "e81cc77d86502574ae41c7de70382707a304f39ad5bf9d"},
    };
    for (const auto& c : cases) {
        const Bytes associatedData = concat({EnvelopeLabels::copy(c.label), bytesOf(c.rowId)});
        EXPECT_EQ(openWithMaster(historyBlob(hex(c.sealed)), associatedData), bytesOf("velmora")) << c.label;
    }
    // The prefix alone (no caller data) is what a payload envelope without associated data uses.
    EXPECT_EQ(openWithMaster(historyBlob(hex("e81cc77d8650254228b92382717028c5c1da4e55654936")), {}),
              bytesOf("velmora"));
}

TEST(HistoryStoreEnvelopeTest, OpenRejectsMalformedBlobs) {
    const Bytes good = historyBlob(hex("e81cc77d8650254228b92382717028c5c1da4e55654936"));
    struct Case {
        const char* name;
        Bytes blob;
        HistoryStoreEnvelope::Failure expected;
    };
    Bytes versionOne = good;
    versionOne[0] = 1;
    Bytes emptyKeyId = good;
    emptyKeyId[1] = 0;
    Bytes badUtf8 = good;
    // Index 2 is the first byte of the key id, and 0xFF occurs in no valid UTF-8 sequence.
    badUtf8[2] = 0xFF;
    // 61 + L bytes: one short of an empty ciphertext.
    Bytes tooShort(good.begin(), good.begin() + 61 + 7);
    // The cut blob has 61 + 7 = 68 bytes, while even an empty ciphertext needs 2 + 7 + 32 + 12 +
    // 16 = 69.
    const Case cases[] = {
        {"empty", {}, HistoryStoreEnvelope::Failure::invalidEnvelope()},
        {"one byte", {2}, HistoryStoreEnvelope::Failure::invalidEnvelope()},
        {"version 1", versionOne, HistoryStoreEnvelope::Failure::unsupportedVersion(1)},
        {"empty key id", emptyKeyId, HistoryStoreEnvelope::Failure::invalidEnvelope()},
        {"key id not UTF-8", badUtf8, HistoryStoreEnvelope::Failure::invalidEnvelope()},
        {"61 + L bytes", tooShort, HistoryStoreEnvelope::Failure::invalidEnvelope()},
    };
    for (const auto& c : cases) {
        try {
            openWithMaster(c.blob, {});
            ADD_FAILURE() << c.name << " opened";
        } catch (const HistoryStoreEnvelope::Failure& failure) {
            EXPECT_EQ(failure, c.expected) << c.name;
        }
    }
}

TEST(HistoryStoreEnvelopeTest, EveryChangedByteAfterTheKeyIdFailsTheTagCheck) {
    const Bytes good = historyBlob(hex("e81cc77d8650254228b92382717028c5c1da4e55654936"));
    // Starts at 9, after version, length and key id. Changes there need not end in a tag failure:
    // another id, for one, would reach a lookup that ignores it.
    for (std::size_t index = 2 + 7; index < good.size(); ++index) {
        Bytes changed = good;
        changed[index] ^= 0x01;
        EXPECT_THROW(openWithMaster(changed, {}), CryptoError) << "byte " << index;
    }
}

TEST(HistoryStoreEnvelopeTest, LookupSeesTheKeyIdAndItsErrorEndsTheOpening) {
    const Bytes good = historyBlob(hex("e81cc77d8650254228b92382717028c5c1da4e55654936"));
    std::string seen;
    EXPECT_THROW(HistoryStoreEnvelope::open(
                     good,
                     [&](const std::string& keyId) -> SymmetricKey {
                         // Recorded before the throw, as nothing after it runs. The lambda names
                         // its return type because a body that only throws would deduce void.
                         seen = keyId;
                         throw EncryptionError(EncryptionError::Code::keyNotAvailable);
                     },
                     {}),
                 EncryptionError);
    EXPECT_EQ(seen, "test-v1");
}

} // namespace
} // namespace velmora::testing
