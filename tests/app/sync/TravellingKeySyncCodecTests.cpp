/*
 * Seals a payload into a blob and opens it again in two ways: with one vault key, or with a
 * content key wrapped for each paired computer. A single codec plays both sides, and the keys
 * handed to it say who is acting. The tests then move a blob or a wrap to another id or version.
 * Under the vault key a moved body still opens but is reported as unbound, while a moved wrap is
 * refused with an error.
 */
#include "app/crypto/EncryptionError.hpp"
#include "app/crypto/EncryptionKeyProvider.hpp"
#include "app/crypto/EncryptionManager.hpp"
#include "app/model/envelope/EncryptedData.hpp"
#include "app/sync/TravellingKeySyncCodec.hpp"
#include "core/sync/SyncLengthPrefixed.hpp"
#include "platform/foundation/Hex.hpp"

#include <gtest/gtest.h>

namespace velmora {
namespace {

// The codec seals with keys it is handed; the manager's own key is never used.
class UnusedKeyProvider final : public EncryptionKeyProvider {
public:
    // Throws so that a codec reaching for the manager's own key fails the test at once.
    KeyMaterial currentKeyMaterial() override { throw EncryptionError(EncryptionError::Code::keyNotAvailable); }
    std::optional<SymmetricKey> getEncryptionKey(const std::string&) override { return std::nullopt; }
};

class TravellingKeySyncCodecTest : public ::testing::Test {
protected:
    SyncBlob sealVault(const std::string& id, std::int64_t version) {
        return codec.seal(payload, id, version, Date::fromTimeIntervalSince1970(1'700'000'000), vaultKey);
    }
    // Peers must be names in `shared`, since `at` throws for others. The local id says which
    // computer is acting and the map says which pair keys it holds; the two can disagree on
    // purpose.
    SyncRecipientKeys recipients(std::string local, std::vector<std::string> peers) {
        SyncRecipientKeys keys;
        keys.localPeerID = std::move(local);
        for (const auto& peer : peers) keys.keysByPeer.emplace(peer, shared.at(peer));
        return keys;
    }
    // Other exceptions pass through and fail the test. If nothing is thrown, ADD_FAILURE has
    // already marked the test failed, so the value returned at the end cannot hide it.
    static SyncSealingError failureOf(const std::function<void()>& action) {
        try {
            action();
        } catch (const SyncSealingFailure& failure) {
            return failure.error;
        }
        ADD_FAILURE() << "no sealing failure";
        return SyncSealingError::noRecipients;
    }

    // Keep this order: the manager is built from the provider, and the codec from the manager.
    UnusedKeyProvider provider;
    EncryptionManager encryption{provider};
    TravellingKeySyncCodec codec{encryption, "device-A"};
    SymmetricKey vaultKey = SymmetricKey::random();
    std::map<std::string, SymmetricKey> shared{
        {"P1", SymmetricKey::random()}, {"P2", SymmetricKey::random()}, {"P3", SymmetricKey::random()}};
    Bytes payload = bytesOf("{\"schema\":2,\"text\":\"hello\"}");

    static Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }
};

TEST_F(TravellingKeySyncCodecTest, TheListEncodingPrefixesEachFieldWithItsLength) {
    // Each field is a four-byte big-endian length and then its bytes: 00000001 61, then 00000000
    // for the empty field, then 00000002 6263. Thus "a", "bc" and "ab", "c" cannot encode alike.
    EXPECT_EQ(lowerHex(syncLengthPrefixed({"a", "", "bc"})), "000000016100000000000000026263");
    EXPECT_TRUE(syncLengthPrefixed({}).empty());
    // Versions go in as decimal text, with a sign when negative. The differing first field keeps a
    // payload binding from ever equalling a wrap binding.
    EXPECT_EQ(TravellingKeySyncCodec::payloadBinding("A", 12),
              syncLengthPrefixed({"velmora.sync.payload.v2", "A", "12"}));
    EXPECT_EQ(TravellingKeySyncCodec::wrapBinding("A", "P1", -3),
              syncLengthPrefixed({"velmora.sync.peer-key-wrap.v3", "A", "P1", "-3"}));
}

TEST_F(TravellingKeySyncCodecTest, TheVaultKeyOpensWhatItSealedAndReportsAMovedBody) {
    const SyncBlob blob = sealVault("A", 4);
    EXPECT_EQ(blob.deviceID, "device-A");
    EXPECT_FALSE(blob.isDeleted);
    EXPECT_FALSE(blob.keyWraps);
    const auto opened = codec.openReportingBinding(blob, vaultKey);
    EXPECT_EQ(opened.payload, payload);
    EXPECT_TRUE(opened.boundToID);

    // Changing the id or the version alone is enough to lose the binding, yet neither makes the
    // call throw, so callers must look at the flag.
    SyncBlob movedToB = blob;
    movedToB.id = "B";
    EXPECT_FALSE(codec.openReportingBinding(movedToB, vaultKey).boundToID);
    SyncBlob movedToVersion5 = blob;
    movedToVersion5.version = 5;
    EXPECT_FALSE(codec.openReportingBinding(movedToVersion5, vaultKey).boundToID);

    EXPECT_ANY_THROW(codec.openReportingBinding(blob, SymmetricKey::random()));
    SyncBlob tampered = blob;
    auto envelope = EncryptedData::decode(std::string(tampered.ciphertext.begin(), tampered.ciphertext.end()));
    // Flips one bit inside the decoded envelope and encodes it again, so the envelope stays well
    // formed and the failure comes from the ciphertext, not from parsing.
    envelope.ciphertext[0] ^= 1;
    const std::string text = envelope.encode();
    tampered.ciphertext.assign(text.begin(), text.end());
    EXPECT_ANY_THROW(codec.openReportingBinding(tampered, vaultKey));
}

TEST_F(TravellingKeySyncCodecTest, PerRecipientSealingWrapsTheKeyForEachPairedComputer) {
    EXPECT_EQ(failureOf([&] { codec.seal(payload, "A", 1, Date(), recipients("P0", {})); }),
              SyncSealingError::noRecipients);

    const SyncBlob blob = codec.seal(payload, "A", 4, Date(), recipients("P0", {"P1", "P2"}));
    ASSERT_TRUE(blob.keyWraps);
    // One wrap for each peer given; the sealing computer, P0, gets none.
    EXPECT_EQ(blob.keyWraps->size(), 2u);
    EXPECT_TRUE(blob.keyWraps->contains("P1"));
    EXPECT_TRUE(blob.keyWraps->contains("P2"));

    // P1 holds the key it shares with this computer.
    const auto opened = codec.openReportingBinding(blob, recipients("P1", {"P1"}));
    EXPECT_EQ(opened.payload, payload);
    EXPECT_TRUE(opened.boundToID);
    // P3 has no wrap in this blob at all. In the next check P1 does have one, but holds only the
    // key for P3, so the wrap is found and cannot be opened.
    EXPECT_EQ(failureOf([&] { codec.openReportingBinding(blob, recipients("P3", {"P3"})); }),
              SyncSealingError::notAddressedToThisDevice);
    EXPECT_EQ(failureOf([&] { codec.openReportingBinding(blob, recipients("P1", {"P3"})); }),
              SyncSealingError::noPairedPeerKeyOpensTheWrap);

    // A wrap copied to another item or another version is not bound to its new place.
    const SyncBlob other = codec.seal(payload, "B", 4, Date(), recipients("P0", {"P1"}));
    // Item B now carries the wrap made for A. P1 holds the right key, so the refusal is about the
    // place and not the key.
    SyncBlob stolen = other;
    stolen.keyWraps->at("P1") = blob.keyWraps->at("P1");
    EXPECT_EQ(failureOf([&] { codec.openReportingBinding(stolen, recipients("P1", {"P1"})); }),
              SyncSealingError::wrapNotBoundToThisSlot);
    // The wrap was made for version 4, so raising the blob to 5 breaks its binding even though id
    // and peer still match.
    SyncBlob nextVersion = blob;
    nextVersion.version = 5;
    EXPECT_EQ(failureOf([&] { codec.openReportingBinding(nextVersion, recipients("P1", {"P1"})); }),
              SyncSealingError::wrapNotBoundToThisSlot);
}

} // namespace
} // namespace velmora
