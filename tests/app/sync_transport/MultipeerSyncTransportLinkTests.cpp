/*
 * Runs two MultipeerSyncTransport objects against each other over real links on the loopback
 * address. One scenario leads from a shared key through verified links, a pushed blob and a
 * deletion to the acknowledgement that clears the sender's outbox. Frames cross the links in the
 * background, so whatever depends on the other side is polled with eventually, while the tasks
 * themselves are waited for with syncWait.
 */
#include "app/sync/peer/MultipeerSyncTransport.hpp"

#include "app/sync/peer/LocalSyncSecretStore.hpp"
#include "app/sync/peer/MultipeerLinkMC.hpp"
#include "app/sync/peer/PeerDeletionOutbox.hpp"
#include "core/sync/InMemoryLocalSyncSecretBackend.hpp"
#include "core/sync/SyncDeletionWitness.hpp"
#include "platform/crypto/SymmetricKey.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/ManualClock.hpp"
#include "platform/runtime/SerialQueue.hpp"
#include "tests/app/sync_link/LinkTestSupport.hpp"

#include <gtest/gtest.h>

namespace velmora {
namespace {

using testing::eventually;
using testing::linkKey;
using testing::linkLoopbackOptions;
using testing::SwitchableDirectory;

const std::string alphaName = "Alpha Transport Mac";
const std::string betaName = "Beta Transport Mac";

// One computer: its store, outbox, real link and transport.
struct TransportSide {
    // Members are initialised in the order of their declaration below, so store and directory must
    // stay declared before link, which is built from both.
    TransportSide(const std::string& name, const Clock& clock, Executor& executor,
                  std::map<std::string, std::int64_t> deletionLedger = {})
        : store(std::make_shared<LocalSyncSecretStore>(std::make_shared<InMemoryLocalSyncSecretBackend>(), clock)),
          directory(std::make_shared<SwitchableDirectory>()),
          link(std::make_shared<MultipeerLinkMC>(name, store, clock,
                                                 MultipeerLinkMCNetwork{directory, linkLoopbackOptions()})),
          outbox(std::make_shared<PeerDeletionOutbox>(std::make_unique<PeerDeletionOutbox::InMemoryPersistence>())) {
        MultipeerSyncTransport::Dependencies deps;
        deps.link = link;
        deps.secretStore = store;
        deps.deviceID = "device-" + name;
        deps.deletionOutbox = outbox;
        // Captures a copy of the ledger. The constructor's argument is gone by the time the
        // transport asks for versions.
        deps.deletionVersions = [deletionLedger] { return deletionLedger; };
        // Clock and executor are handed over as plain pointers. The test declares both before its
        // two sides, so they are destroyed after them.
        deps.clock = &clock;
        deps.executor = &executor;
        transport = MultipeerSyncTransport::make(std::move(deps));
    }

    // Where the other side can reach this one. The test reads it before either link is started, so
    // it relies on the listening port being known by then.
    DirectAddressServiceDirectory::Entry entry() const {
        return {link->nearbyPeerID(), {"127.0.0.1", link->listeningPort(), 0}};
    }

    std::shared_ptr<LocalSyncSecretStore> store;
    std::shared_ptr<SwitchableDirectory> directory;
    std::shared_ptr<MultipeerLinkMC> link;
    std::shared_ptr<PeerDeletionOutbox> outbox;
    std::shared_ptr<MultipeerSyncTransport> transport;
};

TEST(MultipeerSyncTransportOverLinksTest, APushArrivesIntactAndADeletionTravelsWithItsWitnessUntilAcknowledged) {
    ManualClock clock;
    SerialQueue queue("transport-link-test");
    // The ledger knows "gone" at version 3, and that is the version the deletion must carry to
    // beta.
    TransportSide alpha(alphaName, clock, queue, {{"gone", 3}});
    TransportSide beta(betaName, clock, queue);
    const Bytes frameKey = linkKey(40);
    // Both sides save the same key, each under the other's name. The witness of the deletion is
    // checked against this key further down.
    alpha.store->save(frameKey, betaName);
    beta.store->save(frameKey, alphaName);
    alpha.directory->use({beta.entry()});
    beta.directory->use({alpha.entry()});

    alpha.link->start();
    beta.link->start();
    // Both directions are awaited, since a push with no verified peer sends nothing.
    ASSERT_TRUE(eventually([&] {
        return alpha.link->verifiedPeers() == std::vector{betaName} &&
               beta.link->verifiedPeers() == std::vector{alphaName};
    }));

    SyncBlob blob;
    blob.id = "clip-1";
    // The bytes include 0x00, 0xff and 0x80, which would not survive being handled as a terminated
    // or UTF-8 string on the way.
    blob.ciphertext = Bytes{0x00, 0xff, 0x10, 0x80, 0x7f, 0x01};
    blob.modifiedAt = Date(789'000'000.0);
    blob.version = 4;
    blob.deviceID = "device-" + alphaName;
    blob.keyWraps = std::map<std::string, Bytes>{{betaName, Bytes(40, 9)}};
    // Beta says what it holds, as it does after its first pass; until alpha heard it, nothing
    // would go to beta.
    syncWait(beta.transport->noteLocalHoldings([] { return std::vector<SyncBlobMetadata>{}; }));
    // Polled, because beta's empty list has to cross the link first. After that alpha knows that
    // beta lacks "clip-1" and counts one blob to send.
    ASSERT_TRUE(eventually([&] { return alpha.transport->notYetHeld({blob.metadata()}).size() == 1; }));
    syncWait(alpha.transport->push({blob}));

    SyncPullPage received;
    ASSERT_TRUE(eventually([&] {
        // The page is kept in received because pulling drains it: another pull after the loop
        // would find nothing.
        received = syncWait(beta.transport->pullPage());
        return !received.metadata.empty();
    }));
    ASSERT_EQ(received.metadata.size(), 1u);
    EXPECT_EQ(received.metadata[0], blob.metadata());
    ASSERT_TRUE(received.payloads.has_value());
    EXPECT_EQ(received.payloads->at("clip-1"), blob);

    syncWait(alpha.transport->deleteIDs({"gone"}));
    // The deletion has been sent, but stays owed until beta confirms it.
    EXPECT_EQ(alpha.outbox->pending(betaName), (std::map<std::string, std::int64_t>{{"gone", 3}}));

    SyncPullPage deletions;
    ASSERT_TRUE(eventually([&] {
        deletions = syncWait(beta.transport->pullPage());
        return !deletions.metadata.empty();
    }));
    ASSERT_EQ(deletions.metadata.size(), 1u);
    const SyncBlobMetadata& row = deletions.metadata[0];
    EXPECT_EQ(row.id, "gone");
    EXPECT_EQ(row.version, 3);
    // The row names the peer by its link name, not by "device-" and the name as a blob does. The
    // witness is verified against this same name.
    EXPECT_EQ(row.deviceID, alphaName);
    EXPECT_TRUE(row.isDeleted);
    // The witness ties the sender's name, the id and the version together under the shared key.
    EXPECT_TRUE(SyncPeerDeletionWitness(SymmetricKey(frameKey)).verify(row.deletionWitness, alphaName, "gone", 3));

    // The acknowledgement travels back over the link, so alpha's outbox empties some time later
    // and is polled.
    syncWait(beta.transport->acknowledgeRemoteDeletions(deletions.metadata));
    EXPECT_TRUE(eventually([&] { return alpha.outbox->peersOwed().empty(); }));

    alpha.link->stop();
    beta.link->stop();
    // Both transports use this queue as their executor, so it is shut down after the links have
    // stopped.
    queue.shutdown();
}

} // namespace
} // namespace velmora
