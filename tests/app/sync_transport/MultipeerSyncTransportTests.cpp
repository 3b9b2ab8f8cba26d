/*
 * Tests MultipeerSyncTransport by itself, with a fake link that records the frames sent and lets a
 * test deliver frames and connections as a peer would. A manual clock and executor, an in-memory
 * secret store and a deletion outbox are shared through the fixture. The usual course is to set
 * who is paired and who is verified, to cause a call or an arriving frame, and then to look at the
 * link's sends, the outbox or the next pull page. Paired means that the store has a key for the
 * peer; verified is a property of the link, and tests set the two separately.
 */
#include "app/sync/peer/MultipeerSyncTransport.hpp"

#include "core/sync/SyncDeletionWitness.hpp"
#include "core/sync/SyncTransportError.hpp"
#include "platform/crypto/SymmetricKey.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "tests/app/sync_transport/TransportTestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace velmora {
namespace {

using namespace std::chrono_literals;
using testing::CountingSecretBackend;
using testing::FakeMultipeerLink;
using testing::transportBlob;
using testing::transportBytes;
using testing::transportKey;

const std::string localName = "Desk Mac";
// The last letters must differ, because keyOf makes each peer's key from the last character of its
// name.
const std::string peerP = "Peer P";
const std::string peerQ = "Peer Q";
const std::string peerR = "Peer R";

using Versions = std::map<std::string, std::int64_t>;

// Picks the sent frames that hold the given case, in sending order, each with its target list. A
// missing list means the frame was addressed to no peer in particular and goes to those verified.
template <typename Case>
std::vector<std::pair<Case, std::optional<std::vector<std::string>>>> sentOf(const FakeMultipeerLink& link) {
    std::vector<std::pair<Case, std::optional<std::vector<std::string>>>> found;
    for (const auto& sent : link.sends()) {
        if (const auto* value = std::get_if<Case>(&sent.frame.value)) found.emplace_back(*value, sent.to);
    }
    return found;
}

std::vector<std::string> only(const std::string& peer) { return {peer}; }

class MultipeerSyncTransportTest : public ::testing::Test {
protected:
    void SetUp() override { transport = makeTransport(); }

    // Takes the limits as they are at the moment of the call. SetUp has already made a transport
    // with the defaults, so a test that changes limits must make a new one.
    std::shared_ptr<MultipeerSyncTransport> makeTransport() {
        MultipeerSyncTransport::Dependencies deps;
        deps.link = link;
        deps.secretStore = store;
        deps.deviceID = "device-desk";
        deps.deletionOutbox = outbox;
        // Reads the fixture's ledger when called, so a test can fill it after the transport was
        // made.
        deps.deletionVersions = [this] { return ledger; };
        deps.clock = &clock;
        deps.executor = &executor;
        deps.limits = limits;
        return MultipeerSyncTransport::make(std::move(deps));
    }

    // Each peer gets its own frame key.
    void pair(const std::vector<std::string>& peers) {
        for (const auto& peer : peers) store->save(keyOf(peer), peer);
    }
    // "Peer P" gives the character code of P. Two peers whose names ended alike would get the same
    // key, and a witness made for one would then verify for the other.
    static Bytes keyOf(const std::string& peer) { return transportKey(static_cast<std::uint8_t>(peer.back())); }
    // Spoils only the list of paired peers. The keys saved for single peers stay in place, so what
    // needs just one key can still work.
    void corruptIndex() { backend->store(transportBytes("not an index"), LocalSyncSecretStore::peerIndexKey); }

    template <typename T>
    T run(Task<T> task) {
        // Runs without moving the time: a task that waits for a time-out or an answer is not done
        // when the executor is idle, and fails here. Such tests spawn the task themselves and
        // advance the clock. An exception from the task comes out of result(), which the
        // EXPECT_THROW tests rely on.
        auto handle = spawn(executor, std::move(task));
        executor.runUntilIdle();
        EXPECT_TRUE(handle.isDone());
        return handle.result();
    }

    // Each call changes the transport: it takes out the waiting blobs and deletion notices, and it
    // also flushes the deletions owed to verified peers.
    SyncPullPage page() { return run(transport->pullPage()); }

    // Built from top to bottom: the store needs backend and clock. The transport comes last and is
    // therefore released first, while what it was given still stands.
    ManualClock clock;
    ManualExecutor executor{clock};
    std::shared_ptr<CountingSecretBackend> backend = std::make_shared<CountingSecretBackend>();
    std::shared_ptr<LocalSyncSecretStore> store = std::make_shared<LocalSyncSecretStore>(backend, clock);
    std::shared_ptr<FakeMultipeerLink> link = std::make_shared<FakeMultipeerLink>(localName);
    std::shared_ptr<PeerDeletionOutbox> outbox =
        std::make_shared<PeerDeletionOutbox>(std::make_unique<PeerDeletionOutbox::InMemoryPersistence>());
    Versions ledger{};
    MultipeerSyncTransport::Limits limits{};
    std::shared_ptr<MultipeerSyncTransport> transport{};
};

// Puts rows in a fixed order by id, then deviceID, then isDeleted, for comparisons where the order
// within the page is not the point.
std::vector<SyncBlobMetadata> sortedRows(std::vector<SyncBlobMetadata> rows) {
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
        return std::tie(a.id, a.deviceID, a.isDeleted) < std::tie(b.id, b.deviceID, b.isDeleted);
    });
    return rows;
}

// MARK: - Construction

TEST_F(MultipeerSyncTransportTest, MakingOneWithoutACollaboratorIsRefused) {
    MultipeerSyncTransport::Dependencies deps;
    deps.link = link;
    deps.secretStore = store;
    deps.deletionOutbox = outbox;
    deps.deletionVersions = [] { return Versions{}; };
    deps.clock = &clock;
    // Only the executor is missing here, and setting it is the only change before the second call,
    // so it alone makes the difference. deviceID is unset both times and is not refused.
    EXPECT_THROW(MultipeerSyncTransport::make(deps), std::invalid_argument);
    deps.executor = &executor;
    EXPECT_EQ(MultipeerSyncTransport::make(deps)->kind(), SyncTransportKind::multipeer);
}

TEST_F(MultipeerSyncTransportTest, TheLinkHandlersDoNothingOnceTheTransportIsGone) {
    pair({peerP});
    link->setVerified({peerP});
    // Gives both handlers something to do: with a living transport the ping would be answered, and
    // the connection of a paired and verified peer would send this deletion. The silence below
    // therefore comes from the transport being gone.
    outbox->enqueue({{"x", 1}}, {peerP});
    transport.reset();

    link->deliver(peerP, MultipeerFrame::Ping{"n-1"});
    link->connect(peerP);
    executor.runUntilIdle();

    EXPECT_TRUE(link->sends().empty());
}

// MARK: - Push and pull

TEST_F(MultipeerSyncTransportTest, PushSendsOneUnchangedBlobsFrameToTheVerifiedPeersOrNothing) {
    struct Case {
        const char* name;
        std::vector<std::string> verified;
        std::vector<SyncBlob> blobs;
        bool expectsFrame;
    };
    // Having nobody to send to and having nothing to send are different: no verified peer means no
    // frame, while an empty blob list still makes one.
    const std::vector<Case> cases{
        {"no verified peers", {}, {transportBlob("a", 1)}, false},
        {"an empty list still goes out", {peerP}, {}, true},
        {"two blobs to two peers", {peerP, peerQ}, {transportBlob("a", 1), transportBlob("b", 2)}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        link->clearSends();
        link->setVerified(c.verified);
        run(transport->push(c.blobs));
        const auto sent = sentOf<MultipeerFrame::Blobs>(*link);
        ASSERT_EQ(link->sends().size(), c.expectsFrame ? 1u : 0u);
        if (c.expectsFrame) {
            EXPECT_EQ(sent.at(0).first.blobs, c.blobs);
            // Two peers are served by one frame without a target list, not by one frame each.
            EXPECT_FALSE(sent.at(0).second.has_value());
        }
    }
}

// Passes with nothing new push nothing: a peer gets a copy once per connection (or once it sent
// that copy itself), an edited copy again, and everything again when it reconnects or the
// holdings are fullPushInterval old.
TEST_F(MultipeerSyncTransportTest, EachPeerIsPushedOnlyTheCopiesItIsNotKnownToHold) {
    pair({peerP, peerQ});
    link->setVerified({peerP, peerQ});
    const std::vector<SyncBlob> history{transportBlob("a", 1), transportBlob("b", 1), transportBlob("c", 1)};
    const auto metadataOf = [](const std::vector<SyncBlob>& blobs) {
        std::vector<SyncBlobMetadata> rows;
        for (const auto& blob : blobs) rows.push_back(blob.metadata());
        return rows;
    };
    const auto idsSentTo = [&](const std::string& peer) {
        std::vector<std::string> ids;
        for (const auto& [frame, to] : sentOf<MultipeerFrame::Blobs>(*link)) {
            // A frame without a target list counts for every peer, one with a list only for the
            // peers it names.
            if (to && std::find(to->begin(), to->end(), peer) == to->end()) continue;
            for (const auto& blob : frame.blobs) ids.push_back(blob.id);
        }
        std::sort(ids.begin(), ids.end());
        return ids;
    };
    const std::vector<std::string> all{"a", "b", "c"};

    // The first push: everything to both, in one frame.
    EXPECT_EQ(transport->notYetHeld(metadataOf(history)).size(), 3u);
    run(transport->push(history));
    // Both peers lack the same three blobs, so one frame is enough.
    ASSERT_EQ(link->sends().size(), 1u);
    EXPECT_EQ(idsSentTo(peerP), all);

    // Nothing new: nothing is sealed or sent.
    link->clearSends();
    EXPECT_TRUE(transport->notYetHeld(metadataOf(history)).empty());
    // push filters by itself: the full history is handed over again, and still no frame goes out.
    run(transport->push(history));
    EXPECT_TRUE(link->sends().empty());

    // An edit of b goes to both; a copy that came from P goes only to Q.
    auto edited = transportBlob("b", 2, 2000.0);
    // Receiving d from P is also how the transport learns that P holds it.
    link->deliver(peerP, MultipeerFrame::Blobs{{transportBlob("d", 1)}});
    const std::vector<SyncBlob> next{history[0], edited, history[2], transportBlob("d", 1)};
    // Two, not three: b is lacking at both peers and d at Q alone, and a blob counts once however
    // many peers lack it.
    EXPECT_EQ(transport->notYetHeld(metadataOf(next)).size(), 2u);
    run(transport->push({edited, transportBlob("d", 1)}));
    EXPECT_EQ(idsSentTo(peerP), std::vector<std::string>{"b"});
    EXPECT_EQ(idsSentTo(peerQ), (std::vector<std::string>{"b", "d"}));

    // P connects again and says nothing of what it holds (an earlier version): nothing goes to
    // it while it is given the time to, then everything; Q gets nothing.
    link->clearSends();
    // The connection voids what was known of P. Until P has spoken or the wait is over, P is left
    // out, and Q already holds all four blobs, so nothing is worth sending.
    link->connect(peerP);
    executor.runUntilIdle();
    EXPECT_TRUE(transport->notYetHeld(metadataOf(next)).empty());
    run(transport->push(next));
    EXPECT_TRUE(link->sends().empty());
    // Ends the wait through the executor, which moves the clock as well.
    executor.advance(MultipeerSyncTransport::holdingsWait);
    EXPECT_EQ(transport->notYetHeld(metadataOf(next)).size(), 4u);
    run(transport->push(next));
    EXPECT_EQ(idsSentTo(peerP), (std::vector<std::string>{"a", "b", "c", "d"}));
    for (const auto& [frame, to] : sentOf<MultipeerFrame::Blobs>(*link)) EXPECT_EQ(to, only(peerP));

    // After the full-push interval both get everything once more.
    link->clearSends();
    // Moving the clock is enough: the age of what is known is compared when notYetHeld asks, so no
    // timer has to fire.
    clock.advance(MultipeerSyncTransport::fullPushInterval);
    EXPECT_EQ(transport->notYetHeld(metadataOf(next)).size(), 4u);
    run(transport->push(next));
    EXPECT_EQ(idsSentTo(peerQ), (std::vector<std::string>{"a", "b", "c", "d"}));

    // Without a verified peer nothing is worth sealing.
    link->setVerified({});
    EXPECT_TRUE(transport->notYetHeld(metadataOf(next)).empty());
}

// A peer that connects again and says what it holds is sent only what it lacks: a copy it
// holds in an older state goes, the ones it holds alike or in a later state (which would win
// there) do not. Its word replaces what it was known to hold, and is worth a pass.
TEST_F(MultipeerSyncTransportTest, APeerThatSaysWhatItHoldsAfterConnectingIsSentOnlyWhatItLacks) {
    pair({peerP});
    link->setVerified({peerP});
    const std::vector<SyncBlob> history{transportBlob("a", 1),         transportBlob("b", 2),
                                        transportBlob("c", 1),         transportBlob("d", 1),
                                        transportBlob("e", 2, 1500.0), transportBlob("f", 2, 1500.0)};
    run(transport->push(history));
    int passesAsked = 0;
    const auto observation = transport->observeRemoteChanges([&] { ++passesAsked; });

    link->clearSends();
    // From here on nothing is known of what P holds, and its Holdings frame is the only source.
    link->connect(peerP);
    executor.runUntilIdle();
    // P holds a alike, b in an older version, c in a newer one, e from an earlier second and f
    // from a later one of the same version; it never had d.
    link->deliver(peerP, MultipeerFrame::Holdings{{history[0].metadata(), transportBlob("b", 1).metadata(),
                                                   transportBlob("c", 3).metadata(),
                                                   transportBlob("e", 2, 1400.0).metadata(),
                                                   transportBlob("f", 2, 1600.0).metadata()}});
    EXPECT_EQ(passesAsked, 2) << "the connection and the word each ask for a pass";
    std::vector<SyncBlobMetadata> candidates;
    for (const auto& blob : history) candidates.push_back(blob.metadata());
    std::vector<std::string> needed;
    for (const auto& row : transport->notYetHeld(candidates)) needed.push_back(row.id);
    // The trace: a is alike and stays; b goes, since 1 is below 2; c stays, since P has 3 against
    // 1; d goes, being absent; e and f are both version 2, so the time decides: 1400 is older than
    // 1500 and e goes, 1600 is newer and f stays.
    EXPECT_EQ(needed, (std::vector<std::string>{"b", "d", "e"}));
    run(transport->push(history));
    const auto sent = sentOf<MultipeerFrame::Blobs>(*link);
    ASSERT_EQ(sent.size(), 1u);
    // The whole history was pushed, and the frame carries just the second, fourth and fifth blob.
    EXPECT_EQ(sent[0].first.blobs, (std::vector<SyncBlob>{history[1], history[3], history[4]}));

    // The wait that began at the connection ends without effect: P has spoken.
    link->clearSends();
    // If the wait still took effect, P would now count as holding nothing and would be sent all
    // six blobs.
    executor.advance(MultipeerSyncTransport::holdingsWait);
    run(transport->push(history));
    EXPECT_TRUE(link->sends().empty());
}

// After a pass each verified peer is told what this computer holds, once per connection and
// again after half the full-push interval, with nothing but what tells copies apart; the list
// is made only when someone is told.
TEST_F(MultipeerSyncTransportTest, VerifiedPeersAreToldWhatThisComputerHoldsOncePerConnection) {
    pair({peerP, peerQ});
    link->setVerified({peerP, peerQ});
    // Counts how often the list is asked for, to show that it is not made when nobody is to be
    // told.
    int listed = 0;
    auto held = transportBlob("a", 3).metadata();
    // Set so that the test can see it left out: the rows sent have the id, the time and the
    // version, but no device.
    held.deviceID = "device-desk";
    const auto listHeld = [&] {
        ++listed;
        return std::vector<SyncBlobMetadata>{held};
    };
    const auto toldTo = [&] {
        std::vector<std::vector<std::string>> targets;
        for (const auto& [frame, to] : sentOf<MultipeerFrame::Holdings>(*link)) {
            EXPECT_EQ(frame.copies, (std::vector<SyncBlobMetadata>{{"a", held.modifiedAt, 3}}));
            targets.push_back(to.value_or(std::vector<std::string>{"(everyone)"}));
        }
        // Forgets the frames after reading them, so each call reports only what was sent since the
        // one before.
        link->clearSends();
        return targets;
    };

    run(transport->noteLocalHoldings(listHeld));
    EXPECT_EQ(toldTo(), (std::vector<std::vector<std::string>>{{peerP, peerQ}}));
    run(transport->noteLocalHoldings(listHeld));
    EXPECT_TRUE(toldTo().empty());
    EXPECT_EQ(listed, 1);

    // A new connection makes Q due again, while P, told a moment ago on an unbroken connection, is
    // not.
    link->connect(peerQ);
    executor.runUntilIdle();
    run(transport->noteLocalHoldings(listHeld));
    EXPECT_EQ(toldTo(), (std::vector<std::vector<std::string>>{{peerQ}}));

    // The clock has not moved since either peer was told, so both become due together.
    clock.advance(MultipeerSyncTransport::fullPushInterval / 2);
    run(transport->noteLocalHoldings(listHeld));
    EXPECT_EQ(toldTo(), (std::vector<std::vector<std::string>>{{peerP, peerQ}}));

    // A send that fails is tried again after the next pass.
    clock.advance(MultipeerSyncTransport::fullPushInterval / 2);
    link->failEverySend(true);
    // A refused send does not come out of this call, unlike that of a push. The peers just do not
    // count as told.
    run(transport->noteLocalHoldings(listHeld));
    link->failEverySend(false);
    // The fake link records refused sends too, so they must be cleared before looking at the next
    // attempt.
    link->clearSends();
    run(transport->noteLocalHoldings(listHeld));
    EXPECT_EQ(toldTo(), (std::vector<std::vector<std::string>>{{peerP, peerQ}}));
}

TEST_F(MultipeerSyncTransportTest, APushTheLinkRefusesFailsWithTheLinksError) {
    link->setVerified({peerP});
    link->failEverySend(true);
    EXPECT_THROW(run(transport->push({transportBlob("a", 1)})), std::runtime_error);
}

TEST_F(MultipeerSyncTransportTest, ArrivingBlobsMarkedDeletedOrOwedAsDeletionsAreNotTakenIn) {
    // Owed to Q at version 2, while the blob below comes from P at version 9. Neither the sender
    // nor the higher version helps: an id that is still owed as a deletion is not taken in again.
    outbox->enqueue({{"owed", 2}}, {peerQ});
    auto deleted = transportBlob("deleted", 1);
    deleted.isDeleted = true;

    link->deliver(peerP, MultipeerFrame::Blobs{{deleted, transportBlob("owed", 9), transportBlob("kept", 1)}});

    const auto blobs = run(transport->pull());
    ASSERT_EQ(blobs.size(), 1u);
    EXPECT_EQ(blobs[0], transportBlob("kept", 1));
}

TEST_F(MultipeerSyncTransportTest, TheInboxKeepsPerIdTheCopyTheResolverPicks) {
    struct Case {
        const char* name;
        SyncBlob first;
        SyncBlob second;
        SyncBlob expected;
    };
    // Version 3 has the earlier time, 900 against 1000, so these two rows show that the version is
    // compared before the time. The time decides only between equal versions.
    const auto v2 = transportBlob("x", 2, 1000.0, "two");
    const auto v3 = transportBlob("x", 3, 900.0, "three");
    const auto early = transportBlob("x", 4, 1000.0, "early");
    const auto late = transportBlob("x", 4, 2000.0, "late");
    const std::vector<Case> cases{
        {"version 2 then 3", v2, v3, v3},
        {"version 3 then 2", v3, v2, v3},
        {"equal versions: the later time wins", late, early, late},
        {"equal versions the other way round", early, late, late},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The two copies come from different peers, so the inbox has to choose across senders. The
        // page below empties it again, and each row starts afresh.
        link->deliver(peerP, MultipeerFrame::Blobs{{c.first}});
        link->deliver(peerQ, MultipeerFrame::Blobs{{c.second}});
        const auto taken = page();
        ASSERT_EQ(taken.metadata.size(), 1u);
        EXPECT_EQ(taken.metadata[0], c.expected.metadata());
        ASSERT_TRUE(taken.payloads.has_value());
        EXPECT_EQ(taken.payloads->at("x"), c.expected);
    }
}

TEST_F(MultipeerSyncTransportTest, PullEmptiesTheInboxButLeavesTheDeletionNoticesForThePage) {
    link->deliver(peerP, MultipeerFrame::Blobs{{transportBlob("a", 1)}});
    link->deliver(peerP, MultipeerFrame::Deletions{{{"gone", 2, Bytes(32, 1)}}});

    EXPECT_EQ(run(transport->pull()).size(), 1u);
    // The second pull finds no blobs, but the deletion notice is still waiting. Only a page
    // carries it, since pull returns blobs and a notice has none.
    EXPECT_TRUE(run(transport->pull()).empty());

    const auto taken = page();
    ASSERT_EQ(taken.metadata.size(), 1u);
    EXPECT_EQ(taken.metadata[0].id, "gone");
    // A deletion is a metadata row without a payload.
    EXPECT_TRUE(taken.payloads->empty());
}

// MARK: - The pull page

TEST_F(MultipeerSyncTransportTest, AnEmptyPageHasNoRowsAnEmptyPayloadMapNoHorizonAndStillFlushed) {
    pair({peerP});
    link->setVerified({peerP});
    // Gives the page something to flush. Pulling is thus also a moment at which owed deletions go
    // out, even when nothing has come in.
    outbox->enqueue({{"x", 1}}, {peerP});

    const auto taken = page();

    EXPECT_TRUE(taken.metadata.empty());
    // The map must be there although it is empty: an absent map is a different answer from "no
    // payloads".
    ASSERT_TRUE(taken.payloads.has_value());
    EXPECT_TRUE(taken.payloads->empty());
    EXPECT_FALSE(taken.tombstoneHorizon.has_value());
    EXPECT_EQ(sentOf<MultipeerFrame::Deletions>(*link).size(), 1u);
}

TEST_F(MultipeerSyncTransportTest, DeletionNoticesBecomeRowsPerSenderKeepingTheHighestVersion) {
    const Bytes witnessP3(32, 3);
    const Bytes witnessQ(32, 7);
    link->deliver(peerP, MultipeerFrame::Deletions{{{"x", 3, witnessP3}}});
    // Arrives after version 3 and must not replace it. Version and witness belong together, so the
    // row has to keep both from the earlier frame.
    link->deliver(peerP, MultipeerFrame::Deletions{{{"x", 2, Bytes(32, 2)}}});
    link->deliver(peerQ, MultipeerFrame::Deletions{{{"x", 1, witnessQ}}});
    link->deliver(peerP, MultipeerFrame::Blobs{{transportBlob("x", 5)}});

    const auto taken = page();

    // A notice row has the sending peer as its deviceID, a fixed date and isDeleted set. P and Q
    // keep a row each for the same "x", so each can be acknowledged to its own sender.
    const SyncBlobMetadata distantP{"x", Date(-63114076800.0), 3, peerP, true, witnessP3};
    const SyncBlobMetadata distantQ{"x", Date(-63114076800.0), 1, peerQ, true, witnessQ};
    EXPECT_EQ(sortedRows(taken.metadata), sortedRows({transportBlob("x", 5).metadata(), distantP, distantQ}));
    EXPECT_EQ(taken.metadata.front(), transportBlob("x", 5).metadata()) << "the blobs' rows come first";
    EXPECT_TRUE(link->sends().empty()) << "receiving notices sends nothing back";
    EXPECT_TRUE(page().metadata.empty()) << "the page drained both";
}

// MARK: - Deleting and relaying

TEST_F(MultipeerSyncTransportTest, DeletingNothingTouchesNeitherStoreNorOutboxAndSendsNothing) {
    pair({peerP});
    link->setVerified({peerP});
    outbox->enqueue({{"old", 1}}, {peerP});
    // If deleteIDs read the index, it would throw here. Together with the read counter, this shows
    // that an empty list ends the call before the store is touched. It does not flush the old
    // deletion either, although P is verified.
    corruptIndex();
    const int readsBefore = backend->indexReads;

    run(transport->deleteIDs({}));

    EXPECT_EQ(backend->indexReads, readsBefore);
    EXPECT_TRUE(link->sends().empty());
    EXPECT_EQ(outbox->pending(peerP), (Versions{{"old", 1}}));
}

TEST_F(MultipeerSyncTransportTest, DeletingOwesEveryPairedPeerEachIdAtTheLedgersVersionAtLeastOne) {
    pair({peerP, peerQ});
    // The trace: 7 stays 7; 0 and -3 are raised to 1; "unknown" is not in the ledger and gets 1;
    // the doubled "known" gives one entry. No peer is verified, so the whole debt can be read from
    // the outbox.
    ledger = {{"known", 7}, {"zero", 0}, {"negative", -3}};

    run(transport->deleteIDs({"known", "zero", "negative", "unknown", "known"}));

    const Versions expected{{"known", 7}, {"zero", 1}, {"negative", 1}, {"unknown", 1}};
    EXPECT_EQ(outbox->pending(peerP), expected);
    EXPECT_EQ(outbox->pending(peerQ), expected);
}

TEST_F(MultipeerSyncTransportTest, DeletingFlushesToTheVerifiedPeersAndTheRestGetItWhenTheyConnect) {
    // Q is paired but out of reach, so its deletion is owed and not sent.
    pair({peerP, peerQ});
    link->setVerified({peerP});

    run(transport->deleteIDs({"x"}));
    const auto first = sentOf<MultipeerFrame::Deletions>(*link);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].second, only(peerP));

    link->clearSends();
    // Q has to be verified before the connection is announced, since a flush leaves out unverified
    // peers. P still owes its acknowledgement, yet gets nothing now.
    link->setVerified({peerP, peerQ});
    link->connect(peerQ);
    // The handler hands the flush to the executor, so it has to run before anything can be seen.
    executor.runUntilIdle();

    const auto later = sentOf<MultipeerFrame::Deletions>(*link);
    ASSERT_EQ(later.size(), 1u) << "the connection flushes to that peer only";
    EXPECT_EQ(later[0].second, only(peerQ));
    EXPECT_EQ(later[0].first.deletions.at(0).id, "x");
}

TEST_F(MultipeerSyncTransportTest, DeletingOrRelayingWithACorruptPeerIndexThrowsAndOwesNothing) {
    corruptIndex();
    EXPECT_THROW(run(transport->deleteIDs({"x"})), LocalSyncSecretStoreError);
    EXPECT_THROW(run(transport->relayRemoteDeletions({{"x", {}, 1, peerP, true, {}}})), LocalSyncSecretStoreError);
    // The paired peers are read before anything is entered, so a failure leaves no half-made debt.
    EXPECT_TRUE(outbox->owedVersions().empty());
}

TEST_F(MultipeerSyncTransportTest, RelayingOwesEveryPairedPeerButTheSendersTheHighestVersion) {
    pair({peerP, peerQ, peerR});
    run(transport->relayRemoteDeletions({
        {"x", {}, 2, peerP, true, {}},
        {"x", {}, 4, peerP, true, {}},
        {"y", {}, 0, peerP, false, {}},
        {"y", {}, 0, peerQ, true, {}},
    }));

    // The trace for y: P and Q both have a row for it, and P's counts as a sender's row even with
    // isDeleted false, so y is owed to R alone, with version 0 raised to 1. For x the sender is P,
    // so Q and R owe it at 4, the higher of 2 and 4.
    EXPECT_EQ(outbox->pending(peerP), Versions{});
    EXPECT_EQ(outbox->pending(peerQ), (Versions{{"x", 4}}));
    EXPECT_EQ(outbox->pending(peerR), (Versions{{"x", 4}, {"y", 1}}));
}

TEST_F(MultipeerSyncTransportTest, AcknowledgingSendsEachSenderTheDeletedIdsAtTheirHighestVersion) {
    // P comes first by name and is refused, so an acknowledgement that stopped at the first error
    // would never reach Q.
    link->failSendsTo({peerP});
    run(transport->acknowledgeRemoteDeletions({
        {"x", {}, 2, peerP, true, {}},
        {"x", {}, 3, peerQ, true, {}},
        {"x", {}, 5, peerQ, true, {}},
        {"y", {}, 0, peerQ, true, {}},
        {"live", {}, 9, peerQ, false, {}},
    }));

    const auto acks = sentOf<MultipeerFrame::DeletionAck>(*link);
    ASSERT_EQ(acks.size(), 2u) << "a refused send to P does not stop the one to Q";
    // Gathered by name, so the test does not depend on the order of the two frames.
    std::map<std::string, Versions> byPeer;
    for (const auto& [ack, to] : acks) {
        ASSERT_TRUE(to.has_value());
        ASSERT_EQ(to->size(), 1u);
        byPeer[to->front()] = ack.versions;
    }
    EXPECT_EQ(byPeer[peerP], (Versions{{"x", 2}}));
    // Of 3 and 5 the higher goes back. Version 0 goes back as it came, not raised to 1 as when
    // deleting or relaying, and "live" is left out because it is not deleted.
    EXPECT_EQ(byPeer[peerQ], (Versions{{"x", 5}, {"y", 0}}));
}

TEST_F(MultipeerSyncTransportTest, ADeletionAckFrameClearsWhatThePeerConfirmed) {
    outbox->enqueue({{"x", 3}, {"y", 2}}, {peerP, peerQ});
    // An acknowledgement covers a debt up to its version: 3 clears x at 3, but 1 does not clear y
    // at 2. The debt to Q is kept apart and stays whole.
    link->deliver(peerP, MultipeerFrame::DeletionAck{{{"x", 3}, {"y", 1}}});
    EXPECT_EQ(outbox->pending(peerP), (Versions{{"y", 2}}));
    EXPECT_EQ(outbox->pending(peerQ), (Versions{{"x", 3}, {"y", 2}}));
}

// MARK: - Flushing

TEST_F(MultipeerSyncTransportTest, AFlushSendsEachVerifiedOwedPeerItsListWithWitnessesThatVerify) {
    pair({peerP, peerQ, peerR});
    // Five kinds of peer meet here: P is paired, verified and owed; R likewise, but its send is
    // refused; Q is not verified; the stranger is verified but owed nothing; "Unpaired Mac" is
    // owed but has no key.
    link->setVerified({peerR, peerP, "Connected Stranger"});
    outbox->enqueue({{"b", 2}, {"a", 5}}, {peerP, peerQ, peerR});
    outbox->enqueue({{"gone", 1}}, {"Unpaired Mac"});
    link->failSendsTo({peerR});

    run(transport->flushDeletions(std::nullopt));

    const auto sent = sentOf<MultipeerFrame::Deletions>(*link);
    // The refused send to R is among the two, as the fake link records attempts.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].second, only(peerP)) << "owed peers go in name order";
    EXPECT_EQ(sent[1].second, only(peerR));
    const auto& notices = sent[0].first.deletions;
    ASSERT_EQ(notices.size(), 2u);
    // The notices come in the order of their ids, although b was entered first.
    EXPECT_EQ(notices[0].id, "a");
    EXPECT_EQ(notices[1].id, "b");
    // The witness is made with the key shared with the receiving peer and names this computer as
    // the sender, so P can check it with its own copy of the key.
    const SyncPeerDeletionWitness witness{SymmetricKey(keyOf(peerP))};
    for (const auto& notice : notices) {
        EXPECT_TRUE(witness.verify(notice.witness, localName, notice.id, notice.version)) << notice.id;
    }
    EXPECT_EQ(outbox->pending(peerR).size(), 2u) << "a refused send stays owed";
    EXPECT_EQ(outbox->pending(peerQ).size(), 2u) << "not verified: still owed";
    EXPECT_TRUE(outbox->pending("Unpaired Mac").empty()) << "pruned";
}

TEST_F(MultipeerSyncTransportTest, AFlushWithACorruptIndexSkipsPruningAndStillSends) {
    pair({peerP});
    link->setVerified({peerP});
    outbox->enqueue({{"x", 1}}, {peerP, "Unpaired Mac"});
    // Without a readable index nobody can be told to be unpaired, so no debt is dropped. P still
    // gets its frame, since sending needs only P's own key.
    corruptIndex();

    run(transport->flushDeletions(std::nullopt));

    EXPECT_EQ(sentOf<MultipeerFrame::Deletions>(*link).size(), 1u);
    EXPECT_EQ(outbox->pending("Unpaired Mac"), (Versions{{"x", 1}}));
}

TEST_F(MultipeerSyncTransportTest, AConnectedPeerWithoutARecordGetsNothingWhenItConnects) {
    pair({peerP});
    outbox->enqueue({{"x", 1}}, {peerP, peerQ});
    // Q is connected but neither verified nor paired. P is verified and owed, but gets nothing
    // either, because a connection flushes only to the peer that connected.
    link->setConnected({peerP, peerQ});
    link->setVerified({peerP});

    link->connect(peerQ);
    executor.runUntilIdle();

    EXPECT_TRUE(link->sends().empty());
}

// MARK: - Health check

TEST_F(MultipeerSyncTransportTest, APingWithoutVerifiedPeersSendsNothing) {
    const auto health = run(transport->ping());
    // The three values are whether a peer answered, the measured wait in seconds and a text.
    // Having nobody to ask is a result here, not an exception.
    EXPECT_EQ(health, (SyncTransportHealth{false, std::nullopt, "no verified peers"}));
    EXPECT_TRUE(link->sends().empty());
}

TEST_F(MultipeerSyncTransportTest, APingCountsThePeersPingedAndMeasuresTheWaitForTheFirstPong) {
    link->setVerified({peerP, peerQ});
    // Spawned by hand, because the ping has to stay open while the test moves the time and
    // delivers answers.
    auto pinging = spawn(executor, transport->ping());
    executor.runUntilIdle();
    const auto pings = sentOf<MultipeerFrame::Ping>(*link);
    ASSERT_EQ(pings.size(), 1u);
    EXPECT_EQ(pings[0].second, (std::vector{peerP, peerQ}));

    executor.advance(1500ms);
    link->deliver(peerQ, MultipeerFrame::Pong{"another nonce"});
    executor.runUntilIdle();
    EXPECT_FALSE(pinging.isDone()) << "a pong with an unknown nonce is ignored";
    link->deliver(peerQ, MultipeerFrame::Pong{pings[0].first.nonce});
    executor.runUntilIdle();

    ASSERT_TRUE(pinging.isDone());
    // The wait is the 1500 ms the clock was moved, given in seconds. The number in the text counts
    // the peers pinged, not the answers: only Q has answered.
    EXPECT_EQ(pinging.result(), (SyncTransportHealth{true, 1.5, "pong from 2 peer(s)"}));
    executor.advance(MultipeerSyncTransport::pongTimeout);
    EXPECT_EQ(executor.pendingCount(), 0u) << "the time-out was cancelled";
}

TEST_F(MultipeerSyncTransportTest, APongThatComesBackDuringTheSendIsNotLost) {
    link->setVerified({peerP});
    // Answers from inside the send, before it has returned. The waiter must therefore be entered
    // before the ping goes out, or this pong would find nobody waiting and the ping would run into
    // its time-out.
    link->onSend([this](const FakeMultipeerLink::Sent& sent) {
        if (const auto* ping = std::get_if<MultipeerFrame::Ping>(&sent.frame.value)) {
            link->deliver(peerP, MultipeerFrame::Pong{ping->nonce});
        }
    });
    const auto health = run(transport->ping());
    EXPECT_TRUE(health.isReachable);
}

TEST_F(MultipeerSyncTransportTest, APingWithoutAnswerReportsThePeersUnreachableAfterTheTimeOut) {
    link->setVerified({peerP});
    auto pinging = spawn(executor, transport->ping());
    executor.runUntilIdle();
    // Checks both sides of the limit: still open 1 ms before it, finished exactly at it.
    executor.advance(MultipeerSyncTransport::pongTimeout - 1ms);
    EXPECT_FALSE(pinging.isDone());
    executor.advance(1ms);
    ASSERT_TRUE(pinging.isDone());
    EXPECT_EQ(pinging.result(), (SyncTransportHealth{false, std::nullopt, "no pong within 10 s"}));

    // A pong that comes late finds nobody waiting.
    const auto nonce = sentOf<MultipeerFrame::Ping>(*link).at(0).first.nonce;
    // The waiter is gone by now. The frame must be ignored and must not touch the finished ping.
    link->deliver(peerP, MultipeerFrame::Pong{nonce});
    executor.runUntilIdle();
}

TEST_F(MultipeerSyncTransportTest, APingTheLinkRefusesThrowsAndLeavesNoWaiter) {
    link->setVerified({peerP});
    link->failEverySend(true);
    EXPECT_THROW(run(transport->ping()), std::runtime_error);
    // The waiter's time-out must be withdrawn when the send throws, or it would remain pending on
    // the executor.
    EXPECT_EQ(executor.pendingCount(), 0u);
}

TEST_F(MultipeerSyncTransportTest, APingFromAPeerIsAnsweredWithItsNonceToThatPeerOnly) {
    // The answer to Q fails inside the handler. The error must stay there, since nobody is waiting
    // for the result of a pong.
    link->failSendsTo({peerQ});
    link->deliver(peerP, MultipeerFrame::Ping{"nonce-p"});
    link->deliver(peerQ, MultipeerFrame::Ping{"nonce-q"});
    executor.runUntilIdle();

    const auto pongs = sentOf<MultipeerFrame::Pong>(*link);
    ASSERT_EQ(pongs.size(), 2u);
    EXPECT_EQ(pongs[0].first.nonce, "nonce-p");
    EXPECT_EQ(pongs[0].second, only(peerP));
    EXPECT_EQ(pongs[1].second, only(peerQ)) << "the refused answer was tried and dropped";
}

// MARK: - Inventory exchange

TEST_F(MultipeerSyncTransportTest, AnInventoryNobodyWaitsForOnlyFillsTheInbox) {
    // The filter for owed deletions holds for an inventory just as for pushed blobs.
    outbox->enqueue({{"owed", 1}}, {peerP});
    link->deliver(peerP, MultipeerFrame::Inventory{{transportBlob("a", 1), transportBlob("owed", 1)}});
    const auto blobs = run(transport->pull());
    EXPECT_EQ(blobs, std::vector{transportBlob("a", 1)});
    EXPECT_TRUE(link->sends().empty());
}

TEST_F(MultipeerSyncTransportTest, AnInventoryRequestGetsThePeersFilteredAnswerWhichAlsoEntersTheInbox) {
    outbox->enqueue({{"owed", 1}}, {peerQ});
    // Puts version 9 of a into the inbox first, so that the inventory's version 1 loses there and
    // the inbox and the answer can be told apart.
    link->deliver(peerP, MultipeerFrame::Blobs{{transportBlob("a", 9)}});
    auto first = spawn(executor, transport->requestInventory(peerP));
    auto second = spawn(executor, transport->requestInventory(peerP));
    executor.runUntilIdle();

    const auto requests = sentOf<MultipeerFrame::PullRequest>(*link);
    // Two requests to the same peer are not merged: each sends its own frame, though a single
    // inventory then answers both.
    ASSERT_EQ(requests.size(), 2u);
    // The request names this computer by its device id, while the target is addressed by its link
    // name.
    EXPECT_EQ(requests[0].first.deviceID, "device-desk");
    EXPECT_EQ(requests[0].second, only(peerP));

    link->deliver(peerQ, MultipeerFrame::Inventory{{transportBlob("q", 1)}});
    executor.runUntilIdle();
    EXPECT_FALSE(first.isDone()) << "another peer's inventory is not the answer";

    link->deliver(peerP, MultipeerFrame::Inventory{{transportBlob("a", 1), transportBlob("owed", 1)}});
    executor.runUntilIdle();

    ASSERT_TRUE(first.isDone());
    ASSERT_TRUE(second.isDone()) << "a second request for the same peer is answered too";
    EXPECT_EQ(first.result(), std::vector{transportBlob("a", 1)}) << "the kept list, not the inbox's winner";
    EXPECT_EQ(second.result(), std::vector{transportBlob("a", 1)});
    auto inbox = run(transport->pull());
    std::sort(inbox.begin(), inbox.end(), [](const auto& l, const auto& r) { return l.id < r.id; });
    // The inbox has kept version 9 of a over the inventory's version 1, and it took in Q's blob
    // although nobody had asked for it. "owed" is in neither place.
    EXPECT_EQ(inbox, (std::vector{transportBlob("a", 9), transportBlob("q", 1)}));
}

TEST_F(MultipeerSyncTransportTest, AnInventoryThatComesBackDuringTheSendIsNotLost) {
    // As with the ping, the waiter has to be entered before the request is sent, because the
    // answer arrives while the send is still running.
    link->onSend([this](const FakeMultipeerLink::Sent& sent) {
        if (std::holds_alternative<MultipeerFrame::PullRequest>(sent.frame.value)) {
            link->deliver(peerP, MultipeerFrame::Inventory{{transportBlob("a", 1)}});
        }
    });
    EXPECT_EQ(run(transport->requestInventory(peerP)), std::vector{transportBlob("a", 1)});
}

TEST_F(MultipeerSyncTransportTest, AnUnansweredInventoryRequestFailsAfterTheTimeOut) {
    auto requesting = spawn(executor, transport->requestInventory(peerP));
    executor.runUntilIdle();
    executor.advance(MultipeerSyncTransport::inventoryTimeout - 1ms);
    EXPECT_FALSE(requesting.isDone());
    executor.advance(1ms);
    ASSERT_TRUE(requesting.isDone());
    try {
        // Caught by hand, since the case and the detail are checked too and EXPECT_THROW would
        // compare only the type.
        requesting.result();
        ADD_FAILURE() << "expected a time-out";
    } catch (const SyncTransportError& error) {
        EXPECT_EQ(error.errorCase(), SyncTransportError::Case::unreachable);
        EXPECT_EQ(error.detail(), "no inventory from the peer within 60 s");
    }

    // A later answer only fills the inbox.
    link->deliver(peerP, MultipeerFrame::Inventory{{transportBlob("a", 1)}});
    EXPECT_EQ(run(transport->pull()).size(), 1u);
}

TEST_F(MultipeerSyncTransportTest, AnInventoryRequestTheLinkRefusesThrowsAndLeavesNoWaiter) {
    link->failEverySend(true);
    EXPECT_THROW(run(transport->requestInventory(peerP)), std::runtime_error);
    // A refused request withdraws its time-out as well, so nothing is left on the executor.
    EXPECT_EQ(executor.pendingCount(), 0u);
}

TEST_F(MultipeerSyncTransportTest, PullRequestsAreAnsweredOncePerRequestInArrivalOrder) {
    // P asks twice and is answered twice. The answers go to the peer the link names as sender; the
    // device id inside the request, here any text, plays no part in it.
    link->deliver(peerP, MultipeerFrame::PullRequest{"whatever"});
    link->deliver(peerQ, MultipeerFrame::PullRequest{""});
    link->deliver(peerP, MultipeerFrame::PullRequest{"device-p"});

    run(transport->respondToPullRequests({transportBlob("a", 1)}));

    const auto answers = sentOf<MultipeerFrame::Inventory>(*link);
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_EQ(answers[0].second, only(peerP));
    EXPECT_EQ(answers[1].second, only(peerQ));
    EXPECT_EQ(answers[2].second, only(peerP));
    EXPECT_EQ(answers[0].first.blobs, std::vector{transportBlob("a", 1)});

    link->clearSends();
    run(transport->respondToPullRequests({}));
    EXPECT_TRUE(link->sends().empty()) << "the buffer was emptied";
}

TEST_F(MultipeerSyncTransportTest, ARefusedAnswerToAPullRequestIsThrown) {
    link->deliver(peerP, MultipeerFrame::PullRequest{"p"});
    link->failEverySend(true);
    // Here the refusal reaches the caller, as it does for a push, a ping and an inventory request.
    // Flushes, acknowledgements, pongs and the note of holdings keep it to themselves.
    EXPECT_THROW(run(transport->respondToPullRequests({})), std::runtime_error);
}

TEST_F(MultipeerSyncTransportTest, HandshakeFramesChangeNothing) {
    // Pairing frames reach the same handler as the others, and the transport must pass over them:
    // they leave no row in the page and bring forth no answer.
    link->deliver(peerP, MultipeerFrame::PairSaltExchange{"d", Bytes(16, 1), std::nullopt});
    link->deliver(peerP, MultipeerFrame::PairHello{"d", Bytes(32, 2)});
    link->deliver(peerP, MultipeerFrame::PairAck{"d", Bytes(32, 3)});
    executor.runUntilIdle();
    const auto taken = page();
    EXPECT_TRUE(taken.metadata.empty());
    EXPECT_TRUE(link->sends().empty());
}

// MARK: - Bounds on what peers can make this computer hold

TEST_F(MultipeerSyncTransportTest, ThePullRequestBufferKeepsOnlyTheNewestRequests) {
    for (int i = 0; i < 70; ++i) link->deliver("Peer " + std::to_string(i), MultipeerFrame::PullRequest{"d"});

    run(transport->respondToPullRequests({}));

    const auto answers = sentOf<MultipeerFrame::Inventory>(*link);
    // Of 70 requests the newest 64 are kept, so the six oldest, Peer 0 to Peer 5, get no answer
    // and Peer 6 is the first.
    ASSERT_EQ(answers.size(), 64u);
    EXPECT_EQ(answers.front().second, only("Peer 6"));
    EXPECT_EQ(answers.back().second, only("Peer 69"));
}

TEST_F(MultipeerSyncTransportTest, TheInboxTakesInNoMoreBytesThanItsLimitUntilAPageDrainsIt) {
    const auto one = transportBlob("a", 1);
    // Room for exactly two blobs of this size: a blob counts with its ciphertext, its id and its
    // device id.
    limits.inboxBytes = 2 * (one.ciphertext.size() + one.id.size() + one.deviceID.size());
    // The limits are copied when a transport is made, so the one from SetUp would still have the
    // defaults.
    transport = makeTransport();

    // a and b fill the inbox, and c is left out.
    link->deliver(peerP, MultipeerFrame::Blobs{{transportBlob("a", 1), transportBlob("b", 1), transportBlob("c", 1)}});
    // Replacing a held copy with one of the same size still fits; a bigger one does not.
    link->deliver(peerP, MultipeerFrame::Blobs{{transportBlob("a", 2), transportBlob("b", 3, 1000.0, "much-larger")}});

    auto taken = page();
    ASSERT_EQ(taken.payloads->size(), 2u);
    EXPECT_EQ(taken.payloads->at("a"), transportBlob("a", 2));
    // Version 3 of b would win by its version, but it does not fit, and the held version 1 is kept
    // rather than dropped.
    EXPECT_EQ(taken.payloads->at("b"), transportBlob("b", 1));

    link->deliver(peerP, MultipeerFrame::Blobs{{transportBlob("c", 1)}});
    EXPECT_EQ(page().payloads->size(), 1u) << "room again after the page";
}

TEST_F(MultipeerSyncTransportTest, InboundDeletionNoticesStopAtTheirLimitButAHigherVersionStillReplaces) {
    // The limit is for all peers together: x and y from P use it up, so z from Q is not taken in.
    limits.inboundDeletions = 2;
    transport = makeTransport();

    link->deliver(peerP, MultipeerFrame::Deletions{{{"x", 1, {}}, {"y", 1, {}}}});
    link->deliver(peerQ, MultipeerFrame::Deletions{{{"z", 1, {}}}});
    // Replaces the held notice of the same peer and id, so it needs no further room.
    link->deliver(peerP, MultipeerFrame::Deletions{{{"x", 4, {}}}});

    const auto rows = sortedRows(page().metadata);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].id, "x");
    EXPECT_EQ(rows[0].version, 4);
    EXPECT_EQ(rows[1].id, "y");

    link->deliver(peerQ, MultipeerFrame::Deletions{{{"z", 1, {}}}});
    EXPECT_EQ(page().metadata.size(), 1u) << "sent again at the next flush, it is taken in";
}

// MARK: - Remote changes

// What a pass would find new is told at once: a copy that was not waiting yet, a
// different copy of one that was, a deletion notice not waiting yet (a deletion
// travels as fast as a copy), and a peer coming within reach. What would not
// change the next page is not, and nothing is told once the watch has ended.
TEST_F(MultipeerSyncTransportTest, NewCopiesNewDeletionsAndAConnectingPeerAreToldAsRemoteChanges) {
    // The steps below build on each other: each finds the inbox as the one before left it, so
    // their order must not change.
    int told = 0;
    auto watch = transport->observeRemoteChanges([&told] { ++told; });
    auto deleted = transportBlob("gone", 1);
    deleted.isDeleted = true;
    struct Step {
        const char* name;
        std::function<void()> act;
        // How many calls the step itself must add, not the total so far.
        int tells;
    };
    const std::vector<Step> steps{
        {"a copy not waiting yet", [&] { link->deliver(peerP, MultipeerFrame::Blobs{{transportBlob("x", 1)}}); }, 1},
        {"the same copy from another peer",
         [&] { link->deliver(peerQ, MultipeerFrame::Blobs{{transportBlob("x", 1)}}); }, 0},
        {"an older copy", [&] { link->deliver(peerP, MultipeerFrame::Blobs{{transportBlob("x", 0)}}); }, 0},
        {"a newer copy", [&] { link->deliver(peerP, MultipeerFrame::Blobs{{transportBlob("x", 2)}}); }, 1},
        {"a copy marked deleted", [&] { link->deliver(peerP, MultipeerFrame::Blobs{{deleted}}); }, 0},
        {"an empty frame", [&] { link->deliver(peerP, MultipeerFrame::Blobs{}); }, 0},
        {"a deletion notice",
         [&] {
             link->deliver(peerP, MultipeerFrame::Deletions{{{"y", 1, {}}}});
         },
         1},
        {"the same notice again",
         [&] {
             link->deliver(peerP, MultipeerFrame::Deletions{{{"y", 1, {}}}});
         },
         0},
        {"an older notice",
         [&] {
             link->deliver(peerP, MultipeerFrame::Deletions{{{"y", 0, {}}}});
         },
         0},
        {"a newer notice",
         [&] {
             link->deliver(peerP, MultipeerFrame::Deletions{{{"y", 2, {}}}});
         },
         1},
        {"the notice from another peer",
         [&] {
             // Notices are kept per sender, so the same id and version from Q is a further row in
             // the next page and therefore a change.
             link->deliver(peerQ, MultipeerFrame::Deletions{{{"y", 2, {}}}});
         },
         1},
        {"an empty notice frame", [&] { link->deliver(peerQ, MultipeerFrame::Deletions{}); }, 0},
        {"a peer connecting",
         [&] {
             // The connection is told from work on the executor, so it must run before the count
             // is read.
             link->connect(peerP);
             executor.runUntilIdle();
         },
         1},
        {"a copy again once a page took it",
         [&] {
             // The page takes x out, so the very same version 2 counts as new when it comes again.
             // Taking the page tells nothing by itself.
             page();
             link->deliver(peerQ, MultipeerFrame::Blobs{{transportBlob("x", 2)}});
         },
         1},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        const int before = told;
        step.act();
        // Compares the difference, so a step that goes wrong does not make all later ones fail
        // with it.
        EXPECT_EQ(told - before, step.tells);
    }

    // Either of the two events below would have been told before this call.
    watch.cancel();
    const int afterWatch = told;
    link->deliver(peerP, MultipeerFrame::Blobs{{transportBlob("z", 1)}});
    link->connect(peerP);
    executor.runUntilIdle();
    EXPECT_EQ(told, afterWatch);
}

} // namespace
} // namespace velmora
