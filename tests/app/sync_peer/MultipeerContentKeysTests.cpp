/*
 * Checks how a 32-byte content key is derived from a paired peer's frame key, first alone and then
 * across a secret store. The fixture's store sits on a scripted backend, so a test can save a peer
 * through the store and then overwrite or fail single entries beneath it. Recipients are found in
 * two steps, from the index of peer names to the record of a listed name, and the tests break
 * either step in turn. When nobody is left the result is nullopt, not an empty map.
 */
#include "PeerTestSupport.hpp"

#include "app/sync/peer/LocalSyncSecretStore.hpp"
#include "app/sync/peer/MultipeerContentKeys.hpp"
#include "core/sync/SyncDeletionWitness.hpp"

#include <gtest/gtest.h>

namespace velmora {
namespace {

using testing::countingKey;
using testing::peerBytesOf;
using testing::peerHexBytes;
using Op = testing::ScriptedSecretBackend::Op;

// Copies the bytes inside the callback, since the span is only a view and the tests compare the
// key after the call has ended.
Bytes keyBytes(const SymmetricKey& key) {
    return key.withUnsafeBytes([](std::span<const std::uint8_t> bytes) { return Bytes(bytes.begin(), bytes.end()); });
}

PairedPeerRecord recordOf(Bytes frameKey) {
    PairedPeerRecord record;
    record.frameKey = std::move(frameKey);
    return record;
}

TEST(MultipeerContentKeysTest, KeyIsHkdfOfTheFrameKeyUnderItsLabel) {
    EXPECT_EQ(MultipeerContentKeys::contentKeyLabel, "velmora.multipeer.content-key.v2");
    const SymmetricKey key = MultipeerContentKeys::contentKey(recordOf(countingKey()));
    EXPECT_EQ(keyBytes(key), peerHexBytes("0121c00ecd090d1ae4d7f4751da48b9ed9124a75c5116f87c78c97b78a888809"));

    // Only the frame key counts: the same secret on the other computer, paired
    // at another time, gives the same key.
    PairedPeerRecord other = recordOf(countingKey());
    other.pairedAt = Date(5);
    EXPECT_TRUE(MultipeerContentKeys::contentKey(other) == key);

    // It is neither the frame key itself nor the pair's deletion-witness key.
    EXPECT_NE(keyBytes(key), countingKey());
    const SyncPeerDeletionWitness witness{SymmetricKey(countingKey())};
    const SyncPeerDeletionWitness underContentKey{key};
    EXPECT_NE(witness.mint("p", "x", 1), underContentKey.mint("p", "x", 1));

    // A key of an unusual length is still derived, never refused.
    EXPECT_EQ(MultipeerContentKeys::contentKey(recordOf(Bytes(7, 1))).byteCount(), 32u);
}

class MultipeerRecipientsTest : public ::testing::Test {
protected:
    ManualClock clock;
    std::shared_ptr<testing::ScriptedSecretBackend> backend = std::make_shared<testing::ScriptedSecretBackend>();
    LocalSyncSecretStore store{backend, clock};
};

TEST_F(MultipeerRecipientsTest, EveryPairedPeerWithAUsableRecordGetsItsKey) {
    // An empty store already answers nullopt, so a caller has one test for "nobody" and need not
    // look for an empty map.
    EXPECT_EQ(MultipeerContentKeys::recipients("me", store), std::nullopt);

    store.save(countingKey(), "b-peer");
    store.save(Bytes(32, 9), "a-peer");
    store.save(Bytes(32, 3), "short");
    // The save above lists "short" in the index; the put below swaps its record for one with a
    // 16-byte key. contentKey derives from odd lengths without complaint, so it is the collecting
    // of recipients that must leave this peer out.
    PairedPeerRecord shortKey = recordOf(Bytes(16, 3));
    backend->put(LocalSyncSecretStore::recordKey("short"), shortKey.encoded());
    // A record the index does not list is never used.
    backend->put(LocalSyncSecretStore::recordKey("stray"), recordOf(Bytes(32, 4)).encoded());

    const auto recipients = MultipeerContentKeys::recipients("me", store);
    ASSERT_TRUE(recipients);
    EXPECT_EQ(recipients->localPeerID, "me");
    // Four records were written; the one with the 16-byte key and the unlisted one fall away,
    // which leaves two.
    ASSERT_EQ(recipients->keysByPeer.size(), 2u);
    EXPECT_TRUE(recipients->keysByPeer.at("b-peer") == MultipeerContentKeys::contentKey(recordOf(countingKey())));
    EXPECT_TRUE(recipients->keysByPeer.at("a-peer") == MultipeerContentKeys::contentKey(recordOf(Bytes(32, 9))));

    // A record the backend cannot read leaves that peer out.
    backend->fail(Op::retrieve, LocalSyncSecretStore::recordKey("a-peer"));
    const auto fewer = MultipeerContentKeys::recipients("me", store);
    ASSERT_TRUE(fewer);
    EXPECT_EQ(fewer->keysByPeer.count("a-peer"), 0u);
    EXPECT_EQ(fewer->keysByPeer.count("b-peer"), 1u);
}

TEST_F(MultipeerRecipientsTest, NobodyToSealForGivesNothing) {
    store.save(countingKey(), "only");
    backend->put(LocalSyncSecretStore::recordKey("only"), peerBytesOf("garbage"));
    EXPECT_EQ(MultipeerContentKeys::recipients("me", store), std::nullopt);

    // Saving again restores a good record, so the index, now an object where a list of names
    // belongs, is the sole cause of the empty result.
    store.save(countingKey(), "only");
    backend->put(LocalSyncSecretStore::peerIndexKey, peerBytesOf("{}"));
    EXPECT_EQ(MultipeerContentKeys::recipients("me", store), std::nullopt);

    // The index is a proper list again. Here it is the read that fails, and that too ends as
    // nullopt and not as an exception.
    backend->put(LocalSyncSecretStore::peerIndexKey, peerBytesOf(R"(["only"])"));
    backend->fail(Op::retrieve, LocalSyncSecretStore::peerIndexKey);
    EXPECT_EQ(MultipeerContentKeys::recipients("me", store), std::nullopt);
}

} // namespace
} // namespace velmora
