/*
 * Checks the keyed tags that vouch for a deletion, and the rules by which deletion rows from
 * elsewhere are admitted on the strength of them. A witness is minted from a key with the id and,
 * depending on its form, the version and the sending peer; deletionRow puts it into a row, and a
 * SyncRemoteDeletionTrust decides by its mode whether the row counts. The last test sends a mixed
 * page of rows through SyncEngine, which collects the admitted deletions and counts the refused
 * ones.
 */
#include "SyncTestHarness.hpp"

#include "core/sync/SyncRemoteDeletionTrust.hpp"
#include "core/sync/SyncWitnessLabels.hpp"
#include "platform/foundation/Hex.hpp"

#include <gtest/gtest.h>

namespace velmora {
namespace {

using testing::syncTestKey;

// The bytes 0 to 31 in order. The fixed peer vector below depends on them, so another key here
// would break it.
SymmetricKey witnessFrameKey() {
    std::vector<std::uint8_t> bytes(32);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i);
    return SymmetricKey(bytes);
}

SyncBlobMetadata deletionRow(std::string id, std::int64_t version, std::string device, std::optional<Bytes> witness) {
    SyncBlobMetadata row;
    row.id = std::move(id);
    row.version = version;
    row.deviceID = std::move(device);
    row.isDeleted = true;
    // The witness is passed in apart from the id and version, so a test can pair a row with a tag
    // minted for something else.
    row.deletionWitness = std::move(witness);
    return row;
}

// The labels travel between computers: they are fixed once and for all.
TEST(SyncDeletionWitness, LabelsAreFixed) {
    // A changed label would yield another key or another message, and tags minted under the old
    // one would no longer verify.
    EXPECT_EQ(SyncWitnessLabels::accountKeyInfo, "velmora.sync.account-tombstone-key.v1");
    EXPECT_EQ(SyncWitnessLabels::accountIDOnlyMessage, "velmora.sync.account-tombstone.v1|");
    EXPECT_EQ(SyncWitnessLabels::accountVersionedMessage, "velmora.sync.account-tombstone.v2");
    EXPECT_EQ(SyncWitnessLabels::peerKeyInfo, "velmora.sync.peer-tombstone-key.v2");
    EXPECT_EQ(SyncWitnessLabels::peerMessage, "velmora.sync.peer-tombstone.v2");
}

// Vectors computed independently with HKDF-SHA256 and HMAC-SHA256 (RFC 5869, 2104).
TEST(SyncDeletionWitness, MatchesTheVectors) {
    const SyncDeletionWitness account(syncTestKey(0x5A));
    // The two forms are pinned separately, because each has its own message and only the second
    // takes in the version.
    EXPECT_EQ(lowerHex(account.mintIDOnly("clip-1")),
              "c66d5330022df67549b7b80d50b7b44fde31cba89aca70562b5e4c12e263901d");
    EXPECT_EQ(lowerHex(account.mint("clip-1", 7)), "8b5ae9e560cba7ea7318663a0accefa578e758ae4a6ec5e671c3e19830844304");
    const SyncPeerDeletionWitness peer(witnessFrameKey());
    EXPECT_EQ(lowerHex(peer.mint("peer-A", "clip-1", 5)),
              "489dc5da9930184fe3d5e5ce250137820b75772955e88ffb422504ddd5761a71");
}

TEST(SyncDeletionWitness, AccountWitnessVerifiesOnlyForItsIdVersionAndKey) {
    const SyncDeletionWitness witness(syncTestKey(1));
    const SyncDeletionWitness otherKey(syncTestKey(2));
    const Bytes bound = witness.mint("clip", 4);
    Bytes shorter = bound;
    // Every byte that is left is still correct, so this tag is refused only if the check covers
    // the length.
    shorter.pop_back();
    Bytes longer = bound;
    longer.push_back(0);

    struct Case {
        const char* name;
        std::optional<Bytes> witness;
        std::string id;
        std::int64_t version;
        bool valid;
    };
    // The tags for versions 0 and -3 are minted for those very versions with the right key, so it
    // is the version that gets them refused and not a mismatch. The id-only form carries no
    // version and passes for 9 as it would for another positive one, but still not for another id
    // or key.
    const Case cases[] = {
        {"its own id and version", bound, "clip", 4, true},
        {"another version", bound, "clip", 5, false},
        {"another id", bound, "clap", 4, false},
        {"one byte shorter", shorter, "clip", 4, false},
        {"one byte longer", longer, "clip", 4, false},
        {"absent", std::nullopt, "clip", 4, false},
        {"from another vault key", otherKey.mint("clip", 4), "clip", 4, false},
        {"version 0", witness.mint("clip", 0), "clip", 0, false},
        {"negative version", witness.mint("clip", -3), "clip", -3, false},
        {"id-only form, any version", witness.mintIDOnly("clip"), "clip", 9, true},
        {"id-only form, another id", witness.mintIDOnly("clip"), "clap", 9, false},
        {"id-only form from another key", otherKey.mintIDOnly("clip"), "clip", 9, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(witness.verify(c.witness, c.id, c.version), c.valid);
    }
}

// Changes one bound value at a time, with versions 4 and 6 on either side of 5. The last check
// takes sender and id as A, BC and as AB, C: both join to ABC, so without the lengths the two
// messages would be the same.
TEST(SyncDeletionWitness, PeerWitnessBindsSenderIdAndVersion) {
    const SyncPeerDeletionWitness witness(witnessFrameKey());
    const Bytes tag = witness.mint("peer-A", "clip", 5);
    EXPECT_TRUE(witness.verify(tag, "peer-A", "clip", 5));
    EXPECT_FALSE(witness.verify(tag, "peer-A", "clip", 4));
    EXPECT_FALSE(witness.verify(tag, "peer-A", "clip", 6));
    EXPECT_FALSE(witness.verify(tag, "peer-B", "clip", 5));
    EXPECT_FALSE(witness.verify(std::nullopt, "peer-A", "clip", 5));
    // The tag is minted for version 0 itself, so the refusal comes from the version and not from a
    // tag that differs.
    EXPECT_FALSE(witness.verify(witness.mint("peer-A", "clip", 0), "peer-A", "clip", 0));
    EXPECT_FALSE(SyncPeerDeletionWitness(syncTestKey(9)).verify(tag, "peer-A", "clip", 5));
    // The length prefixes keep the fields apart.
    EXPECT_NE(SyncPeerDeletionWitness::message("A", "BC", 1), SyncPeerDeletionWitness::message("AB", "C", 1));
}

TEST(SyncRemoteDeletionTrust, AdmitsAccordingToItsMode) {
    const SyncDeletionWitness witness(syncTestKey(1));
    const auto valid = deletionRow("clip", 3, "dev", witness.mint("clip", 3));
    // A well-formed tag from the right key, but minted for another id.
    const auto wrong = deletionRow("clip", 3, "dev", witness.mint("other", 3));
    const auto bare = deletionRow("clip", 3, "dev", std::nullopt);
    // Keeps the valid witness, so the only reason left to refuse this row is that it is no
    // deletion.
    auto live = valid;
    live.isDeleted = false;

    const auto required = SyncRemoteDeletionTrust::witnessRequired(witness);
    const auto optional = SyncRemoteDeletionTrust::witnessOptional(witness);
    const auto none = SyncRemoteDeletionTrust::unverifiable();
    EXPECT_TRUE(required.admits(valid));
    EXPECT_FALSE(required.admits(wrong));
    EXPECT_FALSE(required.admits(bare));
    EXPECT_FALSE(required.admits(live));
    EXPECT_TRUE(optional.admits(valid));
    // The optional mode forgives a missing witness, not a wrong one: a tag that is present has to
    // verify.
    EXPECT_FALSE(optional.admits(wrong));
    EXPECT_TRUE(optional.admits(bare));
    // Without a means to check, even a deletion with a correct witness is refused.
    EXPECT_FALSE(none.admits(valid));
}

TEST(SyncRemoteDeletionTrust, PerPairLookupRunsOncePerPeerInAPass) {
    const SyncPeerDeletionWitness paired(witnessFrameKey());
    std::map<std::string, int> lookups;
    const auto trust = SyncRemoteDeletionTrust::perPairWitness([&](const std::string& peer) {
        ++lookups[peer];
        // Only peer-A has a pairing. The stranger's rows carry tags minted with the same key, but
        // no witness is found to check them with, so they are refused.
        return peer == "peer-A" ? std::optional<SyncPeerDeletionWitness>(paired) : std::nullopt;
    });
    // The returned trust remembers the answer for each peer while it is used; the one it was made
    // from keeps asking.
    const auto pass = trust.memoizedForOnePass();
    EXPECT_TRUE(pass.admits(deletionRow("x", 2, "peer-A", paired.mint("peer-A", "x", 2))));
    EXPECT_TRUE(pass.admits(deletionRow("y", 1, "peer-A", paired.mint("peer-A", "y", 1))));
    // The tag was minted for version 2 and the row says 1. A refusal must not cause a second
    // lookup either.
    EXPECT_FALSE(pass.admits(deletionRow("y", 1, "peer-A", paired.mint("peer-A", "y", 2))));
    EXPECT_FALSE(pass.admits(deletionRow("z", 1, "stranger", paired.mint("stranger", "z", 1))));
    // That there is no pairing is remembered as well; otherwise this second row from the stranger
    // would raise its count to 2.
    EXPECT_FALSE(pass.admits(deletionRow("w", 1, "stranger", paired.mint("stranger", "w", 1))));
    EXPECT_EQ(lookups, (std::map<std::string, int>{{"peer-A", 1}, {"stranger", 1}}));

    // A new pass asks again, so a pairing made since counts.
    trust.memoizedForOnePass().admits(deletionRow("x", 2, "peer-A", paired.mint("peer-A", "x", 2)));
    // One lookup from the first pass and one from the new one.
    EXPECT_EQ(lookups["peer-A"], 2);
}

TEST(SyncEngineAdmission, CollectsTheHighestVersionAndCountsRefusals) {
    testing::TwoDevicesOneServer world;
    const SyncDeletionWitness witness(world.vaultKey);
    SyncEngine engine(world.executor(), world.a.transport, world.a.store, world.accountTrust(), nullptr,
                      world.a.ledger);
    SyncBlobMetadata liveRow;
    liveRow.id = "live";
    // Two valid versions of x, a live row, a deletion without a witness, and one whose tag was
    // minted for another id.
    const std::vector<SyncBlobMetadata> page{
        deletionRow("x", 3, "d", witness.mint("x", 3)), liveRow,
        deletionRow("x", 5, "d", witness.mint("x", 5)), deletionRow("y", 1, "d", std::nullopt),
        deletionRow("z", 1, "d", witness.mint("q", 1)),
    };
    const auto admission = engine.admittedTombstones(page);
    // Both versions of x are kept as rows, while the map holds only the higher one, 5.
    EXPECT_EQ(admission.rows.size(), 2u);
    EXPECT_EQ(admission.versions, (std::map<std::string, std::int64_t>{{"x", 5}}));
    // The refused rows are y and z. The live row is neither admitted nor counted as refused, since
    // it claims no deletion.
    EXPECT_EQ(admission.refused, 2);
}

} // namespace
} // namespace velmora
