#include "app/sync/peer/MultipeerLinkMC.hpp"

#include "app/sync/peer/UnavailableMultipeerLink.hpp"
#include "app/sync/peer/MultipeerFrameAuthenticator.hpp"
#include "app/sync/MultipeerReachedPass.hpp"
#include "platform/nearby/NearbyServiceBrowser.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "tests/app/sync_link/LinkTestSupport.hpp"
#include "tests/platform/nearby/NearbyTestSupport.hpp"
#include "tests/platform/nearby/RawNearbyClient.hpp"
#include "tests/support/LogCapture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>

namespace velmora {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::linkKey;
using testing::LinkUnderTest;
using testing::LogCapture;

const std::string alpha = "Alpha Mac";
const std::string beta = "Beta Mac";
const std::string gamma = "Gamma Mac";

MultipeerFrame pingFrame(const std::string& nonce) { return MultipeerFrame::Ping{nonce}; }
MultipeerFrame pairAckFrame() { return MultipeerFrame::PairAck{"device-b", Bytes(6, 7)}; }

bool containsLine(const LogCapture& log, const std::string& line) {
    const auto lines = log.lines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

bool sameNames(std::vector<std::string> names, std::vector<std::string> expected) {
    std::sort(names.begin(), names.end());
    std::sort(expected.begin(), expected.end());
    return names == expected;
}

// Two links on loopback that each find the other through a directory of direct addresses.
class MultipeerLinkPairTest : public ::testing::Test {
protected:
    void SetUp() override {
        a.directory->use({b.entry()});
        b.directory->use({a.entry()});
    }
    void pairBoth() {
        a.store->save(sharedKey, beta);
        b.store->save(sharedKey, alpha);
    }
    void connect() {
        a.link->start();
        b.link->start();
        ASSERT_TRUE(eventually([&] {
            return a.link->connectedPeerIDs() == std::vector{beta} && b.link->connectedPeerIDs() == std::vector{alpha};
        }));
    }

    ManualClock clock;
    Bytes sharedKey = linkKey(1);
    LinkUnderTest a{alpha, clock};
    LinkUnderTest b{beta, clock};
};

TEST_F(MultipeerLinkPairTest, PairedLinksConnectVerifyEachOtherAndAnnounceTheConnection) {
    pairBoth();
    std::mutex mutex;
    std::vector<std::string> announced;
    a.link->onPeerConnected([&](const std::string& peer) {
        std::lock_guard lock(mutex);
        announced.push_back(peer);
    });

    connect();

    EXPECT_EQ(a.link->verifiedPeers(), std::vector{beta});
    EXPECT_EQ(b.link->verifiedPeers(), std::vector{alpha});
    ASSERT_TRUE(eventually([&] {
        std::lock_guard lock(mutex);
        return !announced.empty();
    }));
    std::lock_guard lock(mutex);
    EXPECT_EQ(announced, std::vector{beta});
}

TEST_F(MultipeerLinkPairTest, AConnectedPeerIsVerifiedOnlyWhileTheStoreHoldsItsRecord) {
    connect();
    EXPECT_TRUE(a.link->verifiedPeers().empty());

    a.store->save(sharedKey, beta);
    EXPECT_EQ(a.link->verifiedPeers(), std::vector{beta});

    a.backend->refuseReads = true;
    EXPECT_TRUE(a.link->verifiedPeers().empty());
    EXPECT_EQ(a.link->connectedPeerIDs(), std::vector{beta});
}

TEST_F(MultipeerLinkPairTest, SyncFramesTravelBothWaysToEveryHandlerInRegistrationOrder) {
    pairBoth();
    b.record("first");
    b.record("second");
    a.record("only");
    connect();

    syncWait(a.link->send(pingFrame("from-a"), std::nullopt));
    ASSERT_TRUE(b.waitForFrames(2));
    auto atB = b.frames();
    ASSERT_EQ(atB.size(), 2u);
    EXPECT_EQ(atB[0].handler, "first");
    EXPECT_EQ(atB[1].handler, "second");
    for (const auto& got : atB) {
        EXPECT_EQ(got.peer, alpha);
        EXPECT_EQ(got.frame, pingFrame("from-a"));
    }

    syncWait(b.link->send(MultipeerFrame::Pong{"from-b"}, std::vector{alpha}));
    syncWait(b.link->send(MultipeerFrame::Pong{"again"}, std::vector{alpha}));
    ASSERT_TRUE(a.waitForFrames(2));
    const auto atA = a.frames();
    EXPECT_EQ(atA[0].peer, beta);
    EXPECT_EQ(atA[0].frame, MultipeerFrame(MultipeerFrame::Pong{"from-b"}));
    EXPECT_EQ(atA[1].frame, MultipeerFrame(MultipeerFrame::Pong{"again"}));
}

TEST_F(MultipeerLinkPairTest, UnpairedLinksExchangeHandshakeFramesButNoSyncFrames) {
    a.record("a");
    b.record("b");
    connect();

    // A sync frame needs a key on the sending side...
    EXPECT_THROW(syncWait(a.link->send(pingFrame("n"), std::vector{beta})), MultipeerLinkError);
    // ...and a frame keyed by one side only is dropped by the other.
    b.store->save(sharedKey, alpha);
    LogCapture log("MultipeerLinkMC");
    syncWait(b.link->send(pingFrame("one-sided"), std::vector{alpha}));
    ASSERT_TRUE(eventually([&] { return containsLine(log, "dropping data frame from unpaired peer " + beta); }));

    syncWait(b.link->send(pairAckFrame(), std::vector{alpha}));
    ASSERT_TRUE(a.waitForFrames(1));
    const auto atA = a.frames();
    ASSERT_EQ(atA.size(), 1u);
    EXPECT_EQ(atA[0].peer, beta);
    EXPECT_EQ(atA[0].frame, pairAckFrame());
}

TEST_F(MultipeerLinkPairTest, StartAndStopEachActOnceAndStoppingForgetsThePeers) {
    LogCapture log("MultipeerLinkMC");
    connect();
    a.link->start();
    a.link->stop();
    a.link->stop();
    EXPECT_TRUE(a.link->connectedPeerIDs().empty());
    const auto lines = log.lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "MultipeerLinkMC started for " + alpha), 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "MultipeerLinkMC stopped"), 1);
    // The other side sees the connection end.
    EXPECT_TRUE(eventually([&] { return b.link->connectedPeerIDs().empty(); }));

    // The same link starts again and reconnects.
    a.link->start();
    EXPECT_TRUE(eventually([&] { return a.link->connectedPeerIDs() == std::vector{beta}; }));
}

// The sync link admits only paired computers: once this computer forgets its pairing with a
// peer, the connection ends and that peer's next attempt is refused, while the peer still holds
// its own record and keeps trying.
TEST_F(MultipeerLinkPairTest, ALinkAdmittingOnlyPairedPeersRefusesAForgottenOneAfterReconnecting) {
    pairBoth();
    a.link->setAdmitsOnlyPairedPeers(true);
    b.link->setAdmitsOnlyPairedPeers(true);
    connect();

    LogCapture log("MultipeerLinkMC");
    a.store->forget(beta);
    a.link->reconnect();
    ASSERT_TRUE(eventually([&] { return b.link->connectedPeerIDs().empty(); }));
    // Beta starts again and invites Alpha afresh.
    b.link->reconnect();
    ASSERT_TRUE(eventually([&] {
        return containsLine(log, "Refused a connection from " + beta + ": this computer is not paired with it");
    }));
    EXPECT_TRUE(a.link->connectedPeerIDs().empty());
    EXPECT_TRUE(b.link->connectedPeerIDs().empty());

    // Paired again, the two connect once more.
    a.store->save(sharedKey, beta);
    b.link->reconnect();
    EXPECT_TRUE(eventually([&] { return a.link->connectedPeerIDs() == std::vector{beta}; }));
}

// A computer refused because the other forgot it asks again as soon as a new pairing with that
// computer is stored, without waiting to be found again (the other side, which stored its own
// record, is not told here).
TEST_F(MultipeerLinkPairTest, AComputerRefusedUnderAForgottenPairingAsksAgainOncePairedAnew) {
    pairBoth();
    a.link->setAdmitsOnlyPairedPeers(true);
    b.link->setAdmitsOnlyPairedPeers(true);
    connect();
    if (HasFatalFailure()) return;
    // Whoever shows the refusals hears when they change.
    auto told = std::make_shared<std::atomic<int>>(0);
    b.link->onRefusalsChanged([told] { ++*told; });
    a.store->forget(beta);
    a.link->reconnect();
    ASSERT_TRUE(eventually([&] { return b.link->refusingPeers() == std::vector{alpha}; }));
    EXPECT_TRUE(eventually([&] { return told->load() >= 1; }));
    const int toldOfRefusal = told->load();

    const auto newKey = linkKey(21);
    a.store->save(newKey, beta);
    b.store->save(newKey, alpha);
    b.link->notePeerPaired(alpha);
    EXPECT_TRUE(eventually([&] {
        return a.link->verifiedPeers() == std::vector{beta} && b.link->verifiedPeers() == std::vector{alpha};
    }));
    EXPECT_TRUE(b.link->refusingPeers().empty());
    EXPECT_GT(told->load(), toldOfRefusal) << "the end of the refusal is told too";
}

// A computer turned away because the other holds no pairing with it (it was forgotten there)
// learns so and names the refusing computer; one turned away because the other's keyring could
// not be read just now is not told it was forgotten. A new pairing ends the refusal.
TEST_F(MultipeerLinkPairTest, AComputerRefusedForWantOfAPairingLearnsWhoRefusedIt) {
    pairBoth();
    a.link->setAdmitsOnlyPairedPeers(true);
    b.link->setAdmitsOnlyPairedPeers(true);
    connect();
    if (HasFatalFailure()) return;

    const auto previousLevel = Logger::isEnabled(LogLevel::debug) ? LogLevel::debug : LogLevel::info;
    Logger::setMinimumLevel(LogLevel::debug);
    LogCapture log;
    const auto count = [&](const std::string& line) {
        const auto lines = log.lines();
        return std::count(lines.begin(), lines.end(), line);
    };
    const std::string refusal =
        "MultipeerLinkMC: Refused a connection from " + beta + ": this computer is not paired with it";
    const std::string betaLostAlpha = "NearbySession: peer " + alpha + " is notConnected";

    struct Case {
        const char* what;
        std::function<void()> turnAway;
        std::vector<std::string> refusing;
    };
    const std::vector<Case> cases = {
        {"the keyring cannot be read", [&] { a.backend->refuseReads = true; }, {}},
        {"the pairing was forgotten", [&] { a.store->forget(beta); }, {alpha}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Connected to begin with (Beta asks afresh after the case before turned it away).
        a.backend->refuseReads = false;
        b.link->reconnect();
        ASSERT_TRUE(eventually([&] { return b.link->connectedPeerIDs() == std::vector{alpha}; }));
        c.turnAway();
        const auto refusals = count(refusal);
        const auto losses = count(betaLostAlpha);
        // Alpha ends its connections; Beta, losing its connection, asks again at once and is
        // turned away. The answer has reached Beta once its session reports Alpha gone twice.
        a.link->reconnect();
        ASSERT_TRUE(eventually([&] { return count(refusal) > refusals && count(betaLostAlpha) >= losses + 2; }));
        EXPECT_EQ(b.link->refusingPeers(), c.refusing);
        // What Beta's next pass says.
        const auto why =
            c.refusing.empty() ? std::nullopt : std::optional(MultipeerNoPeerReachedError::refusedText(c.refusing));
        EXPECT_EQ(b.link->whyNoPeerIsReached(), why);
    }
    EXPECT_EQ(count("MultipeerLinkMC: " + alpha + " refused this computer: it no longer holds a pairing with it"), 1);

    // Paired anew (a new key on both sides): the refusal is over and the two connect again.
    const auto newKey = linkKey(9);
    a.store->save(newKey, beta);
    b.store->save(newKey, alpha);
    EXPECT_TRUE(b.link->refusingPeers().empty());
    b.link->reconnect();
    EXPECT_TRUE(eventually([&] { return a.link->connectedPeerIDs() == std::vector{beta}; }));
    EXPECT_TRUE(b.link->whyNoPeerIsReached() == std::nullopt);
    Logger::setMinimumLevel(previousLevel);
}

// Sending, with a third link: two connected peers of which only one is paired.
// The other computer stopping its link is told once, by name; this link stopping itself is not
// the other computer leaving.
TEST_F(MultipeerLinkPairTest, APeerWhoseLastConnectionEndsIsToldAsLeaving) {
    pairBoth();
    std::mutex mutex;
    std::vector<std::string> leftA;
    std::vector<std::string> leftB;
    a.link->onPeerDisconnected([&](const std::string& peer) {
        std::lock_guard lock(mutex);
        leftA.push_back(peer);
    });
    b.link->onPeerDisconnected([&](const std::string& peer) {
        std::lock_guard lock(mutex);
        leftB.push_back(peer);
    });
    connect();
    if (HasFatalFailure()) return;
    a.link->stop();
    EXPECT_TRUE(eventually([&] {
        std::lock_guard lock(mutex);
        return leftB == std::vector{alpha};
    }));
    b.link->stop();
    std::lock_guard lock(mutex);
    EXPECT_TRUE(leftA.empty());
    EXPECT_EQ(leftB, std::vector{alpha});
}

// Two sync links that run beside other links find each other before they are paired and leave
// each other alone. Once the pairing is stored on both sides, each is told of it and they connect
// at once, neither restarting: also when one side asks before the other has stored its record
// (it is refused as not paired, and the other side's own invitation then connects them).
TEST(MultipeerLinkPairedNowTest, APairingStoredWhileBothLinksRunConnectsThemAtOnce) {
    struct Case {
        const char* name;
        bool alphaAsksBeforeBetaStores;
    };
    for (const auto& c : {Case{"both stored, then both told", false}, Case{"Alpha asks before Beta stores", true}}) {
        SCOPED_TRACE(c.name);
        ManualClock clock;
        LinkUnderTest a{alpha, clock};
        LinkUnderTest b{beta, clock};
        a.directory->use({b.entry()});
        b.directory->use({a.entry()});
        a.link->setAdmitsOnlyPairedPeers(true);
        b.link->setAdmitsOnlyPairedPeers(true);

        const auto previousLevel = Logger::isEnabled(LogLevel::debug) ? LogLevel::debug : LogLevel::info;
        Logger::setMinimumLevel(LogLevel::debug);
        LogCapture log("MultipeerLinkMC");
        a.link->start();
        b.link->start();
        // Each has found the other and left it alone.
        ASSERT_TRUE(eventually([&] {
            return containsLine(log, "not inviting " + beta + ": this computer is not paired with it") &&
                   containsLine(log, "not inviting " + alpha + ": this computer is not paired with it");
        }));
        Logger::setMinimumLevel(previousLevel);
        EXPECT_TRUE(a.link->connectedPeerIDs().empty());

        const Bytes key = linkKey(5);
        a.store->save(key, beta);
        if (c.alphaAsksBeforeBetaStores) {
            a.link->notePeerPaired(beta);
            ASSERT_TRUE(eventually([&] {
                return containsLine(log, "Refused a connection from " + alpha +
                                             ": this computer is not paired with it");
            }));
            b.store->save(key, alpha);
            b.link->notePeerPaired(alpha);
        } else {
            b.store->save(key, alpha);
            a.link->notePeerPaired(beta);
            b.link->notePeerPaired(alpha);
        }
        EXPECT_TRUE(eventually([&] {
            return a.link->verifiedPeers() == std::vector{beta} && b.link->verifiedPeers() == std::vector{alpha};
        }));
        // A refusal from before the other side had stored its record is over once they connect.
        EXPECT_TRUE(a.link->refusingPeers().empty());
        EXPECT_EQ(a.link->whyNoPeerIsReached(), std::nullopt);
        a.link->stop();
        b.link->stop();
    }
}

TEST(MultipeerLinkSendTest, ASyncFrameGoesOnlyToPairedTargetsAndNamesTheOthersInTheLog) {
    ManualClock clock;
    LinkUnderTest a{alpha, clock};
    LinkUnderTest b{beta, clock};
    LinkUnderTest c{gamma, clock};
    a.directory->use({b.entry(), c.entry()});
    b.directory->use({});
    c.directory->use({});
    a.store->save(linkKey(1), beta);
    b.store->save(linkKey(1), alpha);
    b.record("b");
    c.record("c");
    // Only Alpha invites, and a link that does not advertise yet declines: the others start first.
    b.link->start();
    c.link->start();
    a.link->start();
    ASSERT_TRUE(eventually([&] { return sameNames(a.link->connectedPeerIDs(), {beta, gamma}); }));

    LogCapture log("MultipeerLinkMC");
    syncWait(a.link->send(pingFrame("sync"), std::vector{gamma, beta}));
    EXPECT_TRUE(containsLine(log, "no session secret for " + gamma + " — frame not sent to that peer"));
    // Messages arrive in order: once the handshake frame sent after it reached C, C got no sync frame.
    syncWait(a.link->send(pairAckFrame(), std::vector{gamma}));
    ASSERT_TRUE(c.waitForFrames(1));
    ASSERT_TRUE(b.waitForFrames(1));
    EXPECT_EQ(c.frames().size(), 1u);
    EXPECT_EQ(c.frames()[0].frame, pairAckFrame());
    EXPECT_EQ(b.frames()[0].frame, pingFrame("sync"));

    EXPECT_EQ(a.link->verifiedPeers(), std::vector{beta});
    try {
        syncWait(a.link->send(pingFrame("nobody"), std::vector{gamma}));
        ADD_FAILURE() << "a frame without any keyed target was sent";
    } catch (const MultipeerLinkError& error) {
        EXPECT_EQ(error, MultipeerLinkError::missingSessionSecret(gamma));
    }
}

TEST(MultipeerLinkSendTest, WithoutConnectedTargetsOnlyAHandshakeFrameFails) {
    ManualClock clock;
    LinkUnderTest a{alpha, clock};
    a.store->save(linkKey(1), beta);

    // No verified peers: nothing to do.
    EXPECT_NO_THROW(syncWait(a.link->send(pingFrame("n"), std::nullopt)));
    EXPECT_NO_THROW(syncWait(a.link->send(pingFrame("n"), std::vector{beta})));
    EXPECT_NO_THROW(syncWait(a.link->send(pairAckFrame(), std::vector<std::string>{})));
    try {
        syncWait(a.link->send(MultipeerFrame::PairHello{"device-a", Bytes(6, 1)}, std::vector{beta}));
        ADD_FAILURE() << "a handshake frame to nobody was accepted";
    } catch (const MultipeerLinkError& error) {
        EXPECT_EQ(error, MultipeerLinkError::noConnectedTargets());
    }
}

// Planning, without a network.
class MultipeerSendPlanTest : public ::testing::Test {
protected:
    ManualClock clock;
    std::shared_ptr<testing::RefusingSecretBackend> backend = std::make_shared<testing::RefusingSecretBackend>();
    LocalSyncSecretStore store{backend, clock};
    MultipeerFrameCounter counter{clock};
};

TEST_F(MultipeerSendPlanTest, NoTargetsMakeAnEmptyPlan) {
    EXPECT_EQ(MultipeerLinkMC::sendPlan(pingFrame("n"), {}, store, alpha, counter), MultipeerSendPlan{});
    EXPECT_EQ(MultipeerLinkMC::sendPlan(pairAckFrame(), {}, store, alpha, counter), MultipeerSendPlan{});
}

TEST_F(MultipeerSendPlanTest, AHandshakeFrameIsOneZeroPrefixedDeliveryToEveryTarget) {
    const std::vector<std::string> targets{beta, gamma, "Delta Mac"};
    const auto plan = MultipeerLinkMC::sendPlan(pairAckFrame(), targets, store, alpha, counter);
    ASSERT_EQ(plan.deliveries.size(), 1u);
    EXPECT_EQ(plan.deliveries[0].peers, targets);
    EXPECT_TRUE(plan.skippedPeers.empty());
    EXPECT_EQ(plan.deliveries[0].payload, MultipeerFrameAuthenticator::handshakeMessage(pairAckFrame().encoded()));
}

TEST_F(MultipeerSendPlanTest, ASyncFrameIsCodedForEachKeyedTargetWithItsOwnKey) {
    store.save(linkKey(1), beta);
    store.save(linkKey(9), "Delta Mac");
    const auto plan = MultipeerLinkMC::sendPlan(pingFrame("n"), {beta, gamma, "Delta Mac"}, store, alpha, counter);

    EXPECT_EQ(plan.skippedPeers, std::vector{gamma});
    ASSERT_EQ(plan.deliveries.size(), 2u);
    EXPECT_EQ(plan.deliveries[0].peers, std::vector{beta});
    EXPECT_EQ(plan.deliveries[1].peers, std::vector<std::string>{"Delta Mac"});
    // One body, with one counter, under two codes.
    const auto body0 = Bytes(plan.deliveries[0].payload.begin() + 32, plan.deliveries[0].payload.end());
    const auto body1 = Bytes(plan.deliveries[1].payload.begin() + 32, plan.deliveries[1].payload.end());
    EXPECT_EQ(body0, body1);
    const auto decoded = MultipeerFrame::decodeBody(body0);
    EXPECT_EQ(decoded.frame, pingFrame("n"));
    EXPECT_TRUE(decoded.counter.has_value());
    EXPECT_EQ(plan.deliveries[0].payload, MultipeerFrameAuthenticator::syncMessage(body0, alpha, beta, linkKey(1)));
    EXPECT_EQ(plan.deliveries[1].payload,
              MultipeerFrameAuthenticator::syncMessage(body1, alpha, "Delta Mac", linkKey(9)));
}

TEST_F(MultipeerSendPlanTest, ASyncFrameWithoutAnyKeyedTargetNamesTheFirst) {
    store.save(linkKey(1), beta);
    backend->refuseReads = true; // a store that cannot be read counts as holding no key
    for (const auto& targets : {std::vector{gamma, beta}, std::vector{beta}}) {
        try {
            MultipeerLinkMC::sendPlan(pingFrame("n"), targets, store, alpha, counter);
            ADD_FAILURE() << "planned without keys";
        } catch (const MultipeerLinkError& error) {
            EXPECT_EQ(error, MultipeerLinkError::missingSessionSecret(targets.front()));
        }
    }
}

// Receiving: every rule, one fresh link (named Alpha, paired with Beta) per case.
TEST(MultipeerLinkReceiveTest, EachMessageIsPassedOnOrDroppedWithItsLogLine) {
    const Bytes key = linkKey(1);
    ManualClock clock;
    MultipeerFrameCounter counter(clock);
    const Bytes pingBody = pingFrame("n").encoded(counter.next());
    const Bytes laterPingBody = pingFrame("later").encoded(counter.next());
    const auto zeroPrefixed = [](const Bytes& body) { return MultipeerFrameAuthenticator::handshakeMessage(body); };
    const auto coded = [&](const Bytes& body, const std::string& from, const std::string& to, const Bytes& k) {
        return MultipeerFrameAuthenticator::syncMessage(body, from, to, k);
    };
    const Bytes fromBeta = coded(pingBody, beta, alpha, key);

    struct Case {
        std::string name;
        std::vector<Bytes> earlier{};
        Bytes message{};
        std::string sender{};
        // The log line, or empty when the frame reaches the handlers.
        std::string logLine{};
    };
    const std::vector<Case> cases{
        {"short", {}, Bytes(32, 0), beta, "dropping short frame from " + beta},
        {"not json", {}, zeroPrefixed(Bytes{'x'}), beta, "dropping undecodable frame from " + beta + ": <private>"},
        {"zero prefix on a sync frame",
         {},
         zeroPrefixed(pingFrame("n").encoded()),
         beta,
         "dropping un-MAC'd data frame from " + beta},
        {"unpaired sender",
         {},
         coded(pingBody, gamma, alpha, key),
         gamma,
         "dropping data frame from unpaired peer " + gamma},
        {"another key",
         {},
         coded(pingBody, beta, alpha, linkKey(2)),
         beta,
         "MAC verification failed for frame from " + beta},
        {"reflected", {}, coded(pingBody, alpha, beta, key), beta, "MAC verification failed for frame from " + beta},
        {"handshake with a code",
         {},
         coded(pairAckFrame().encoded(), beta, alpha, key),
         beta,
         "dropping pairing frame with non-zero MAC prefix from " + beta},
        {"coded but undecodable",
         {},
         coded(Bytes{'{'}, beta, alpha, key),
         beta,
         "dropping undecodable frame from " + beta + ": <private>"},
        {"without a counter",
         {},
         coded(pingFrame("n").encoded(), beta, alpha, key),
         beta,
         "dropping data frame without a counter from " + beta},
        {"replayed", {fromBeta}, fromBeta, beta, "dropping replayed data frame from " + beta},
        {"older counter",
         {coded(laterPingBody, beta, alpha, key)},
         fromBeta,
         beta,
         "dropping replayed data frame from " + beta},
        {"handshake from anyone", {}, zeroPrefixed(pairAckFrame().encoded()), gamma, ""},
        {"sync frame from the paired peer", {}, fromBeta, beta, ""},
    };

    Logger::setMinimumLevel(LogLevel::debug);
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        LinkUnderTest a{alpha, clock};
        a.store->save(key, beta);
        a.record("first");
        a.record("second");
        for (const auto& message : test.earlier) a.link->dispatchInbound(message, test.sender);
        const auto before = a.frames().size();

        LogCapture log("MultipeerLinkMC");
        a.link->dispatchInbound(test.message, test.sender);

        const auto frames = a.frames();
        if (test.logLine.empty()) {
            ASSERT_EQ(frames.size(), before + 2);
            EXPECT_EQ(frames[before].handler, "first");
            EXPECT_EQ(frames[before + 1].handler, "second");
            EXPECT_EQ(frames[before].peer, test.sender);
            EXPECT_TRUE(log.lines().empty());
        } else {
            EXPECT_EQ(frames.size(), before);
            EXPECT_EQ(log.lines(), std::vector{test.logLine});
        }
    }
    Logger::setMinimumLevel(LogLevel::info);
}

// Single-peer mode: once Alpha has Beta, a third computer's invitation is declined.
TEST(MultipeerLinkSinglePeerTest, ALinkInSinglePeerModeDeclinesASecondPeer) {
    for (const bool singlePeer : {true, false}) {
        SCOPED_TRACE(singlePeer ? "single peer" : "any peers");
        ManualClock clock;
        LinkUnderTest a{alpha, clock};
        LinkUnderTest b{beta, clock};
        a.directory->use({b.entry()});
        b.directory->use({});
        a.link->setPairingSinglePeer(singlePeer);
        EXPECT_EQ(a.link->pairingSinglePeer(), singlePeer);
        // Only Alpha invites, so Beta advertises first.
        b.link->start();
        a.link->start();
        ASSERT_TRUE(eventually([&] { return a.link->connectedPeerIDs() == std::vector{beta}; }));

        // A plain session of a third computer invites Alpha directly.
        NearbySession third(NearbyPeerID(gamma), testing::linkLoopbackOptions());
        velmora::testing::SessionRecorder thirdEvents;
        third.setDelegate(&thirdEvents);
        third.invite(a.link->nearbyPeerID(), {a.endpoint()}, 5s);
        const auto expected = singlePeer ? NearbySessionState::notConnected : NearbySessionState::connected;
        EXPECT_TRUE(thirdEvents.waitForState(a.link->nearbyPeerID(), expected));
        if (singlePeer) {
            EXPECT_EQ(a.link->connectedPeerIDs(), std::vector{beta});
        } else {
            EXPECT_TRUE(eventually([&] { return sameNames(a.link->connectedPeerIDs(), {beta, gamma}); }));
        }
        third.setDelegate(nullptr);
    }
}

// A peer found while the single slot is taken is not invited.
TEST(MultipeerLinkSinglePeerTest, ALinkInSinglePeerModeInvitesOnlyTheFirstPeerItFinds) {
    ManualClock clock;
    LinkUnderTest a{alpha, clock};
    LinkUnderTest b{beta, clock};
    // A plain advertiser of a third computer that counts the invitations it gets.
    NearbySession third(NearbyPeerID(gamma), testing::linkLoopbackOptions());
    a.directory->use({b.entry(), {third.myPeerID(), {"127.0.0.1", third.listeningPort(), 0}}});
    b.directory->use({});
    velmora::testing::SessionRecorder thirdEvents;
    third.setDelegate(&thirdEvents);
    std::atomic<int> invitations{0};
    third.setInvitationRoute([&](const NearbyPeerID&, std::function<void(bool)> answer) {
        ++invitations;
        answer(true);
    });

    a.link->setPairingSinglePeer(true);
    b.link->start();
    a.link->start();
    ASSERT_TRUE(eventually([&] { return a.link->connectedPeerIDs() == std::vector{beta}; }));
    // The browser reports both finds one after the other, the second long before Beta's
    // connection is up; a round trip to Beta gives a stray invitation time to show.
    b.record("b");
    syncWait(a.link->send(pairAckFrame(), std::vector{beta}));
    ASSERT_TRUE(b.waitForFrames(1));
    EXPECT_EQ(invitations.load(), 0);
    EXPECT_EQ(a.link->connectedPeerIDs(), std::vector{beta});
    EXPECT_TRUE(thirdEvents.statesOf(a.link->nearbyPeerID()).empty());
    third.setInvitationRoute(nullptr);
    third.setDelegate(nullptr);
}

// A peer found while the single slot was taken is invited once the slot is free again: a
// pairing radio that met the wrong computer first still meets the one it is pairing with.
TEST(MultipeerLinkSinglePeerTest, APeerFoundWhileTheSlotWasTakenIsInvitedOnceItIsFree) {
    ManualClock clock;
    LinkUnderTest a{alpha, clock};
    LinkUnderTest b{beta, clock};
    NearbySession third(NearbyPeerID(gamma), testing::linkLoopbackOptions());
    a.directory->use({b.entry(), {third.myPeerID(), {"127.0.0.1", third.listeningPort(), 0}}});
    b.directory->use({});
    velmora::testing::SessionRecorder thirdEvents;
    third.setDelegate(&thirdEvents);
    third.setInvitationRoute([](const NearbyPeerID&, std::function<void(bool)> answer) { answer(true); });

    a.link->setPairingSinglePeer(true);
    b.link->start();
    a.link->start();
    ASSERT_TRUE(eventually([&] { return a.link->connectedPeerIDs() == std::vector{beta}; }));
    EXPECT_TRUE(thirdEvents.statesOf(a.link->nearbyPeerID()).empty());

    // Beta goes away: the slot is free, and Gamma, found meanwhile, is invited and connects.
    b.link->stop();
    EXPECT_TRUE(eventually([&] { return a.link->connectedPeerIDs() == std::vector{gamma}; }))
        << ::testing::PrintToString(a.link->connectedPeerIDs());
    EXPECT_TRUE(thirdEvents.waitForState(a.link->nearbyPeerID(), NearbySessionState::connected));
    third.setInvitationRoute(nullptr);
    third.setDelegate(nullptr);
}

// Two pairings beside each other, every computer found by every other: the computers showing a
// code are only announced and those entering one only look, so each computer entering a code
// meets a computer showing one, never another of its own side, and a showing computer is never
// the one that asks.
TEST(MultipeerLinkSinglePeerTest, PairingRadiosMeetOnlyAComputerOfTheOtherSide) {
    ManualClock clock;
    LinkUnderTest shows1{"Shows One", clock};
    LinkUnderTest shows2{"Shows Two", clock};
    LinkUnderTest enters1{"Enters One", clock};
    LinkUnderTest enters2{"Enters Two", clock};
    // Each finds one of its own side first.
    shows1.directory->use({shows2.entry(), enters1.entry()});
    shows2.directory->use({shows1.entry(), enters2.entry()});
    enters1.directory->use({enters2.entry(), shows1.entry()});
    enters2.directory->use({enters1.entry(), shows2.entry()});
    for (LinkUnderTest* side : {&shows1, &shows2}) side->link->setPairingRole(MultipeerPairingRole::advertiser);
    for (LinkUnderTest* side : {&enters1, &enters2}) side->link->setPairingRole(MultipeerPairingRole::browser);
    for (LinkUnderTest* side : {&shows1, &shows2, &enters1, &enters2}) {
        side->link->setPairingSinglePeer(true);
        side->link->start();
    }
    const auto met = [](LinkUnderTest& side) { return side.link->connectedPeerIDs(); };
    EXPECT_TRUE(eventually([&] {
        return met(enters1) == std::vector<std::string>{"Shows One"} &&
               met(enters2) == std::vector<std::string>{"Shows Two"} &&
               met(shows1) == std::vector<std::string>{"Enters One"} &&
               met(shows2) == std::vector<std::string>{"Enters Two"};
    })) << ::testing::PrintToString(std::vector{met(shows1), met(shows2), met(enters1), met(enters2)});
    for (LinkUnderTest* side : {&shows1, &shows2, &enters1, &enters2}) side->link->stop();
}

// One name, two connections (another run of that computer, or its pairing radio beside its sync
// link): the name is connected, and stays verified, until the last of them ends.
TEST_F(MultipeerLinkPairTest, ANameStaysConnectedUntilItsLastConnectionEnds) {
    pairBoth();
    connect();
    if (HasFatalFailure()) return;
    a.record("a");
    for (const bool secondEndsFirst : {true, false}) {
        SCOPED_TRACE(secondEndsFirst ? "the second connection ends first" : "the first connection ends first");
        auto second = std::make_unique<NearbySession>(NearbyPeerID(beta), testing::linkLoopbackOptions());
        velmora::testing::SessionRecorder secondEvents;
        second->setDelegate(&secondEvents);
        second->invite(a.link->nearbyPeerID(), {a.endpoint()}, 5s);
        ASSERT_TRUE(secondEvents.waitForState(a.link->nearbyPeerID(), NearbySessionState::connected));
        EXPECT_EQ(a.link->connectedPeerIDs(), std::vector{beta});

        if (secondEndsFirst) {
            second->setDelegate(nullptr);
            second.reset();
            // Beta's own link still hears from Alpha, and Alpha still counts it.
            const auto before = b.frames().size();
            b.record("b");
            syncWait(a.link->send(pingFrame("after the second left"), std::nullopt));
            ASSERT_TRUE(b.waitForFrames(before + 1));
            EXPECT_EQ(a.link->connectedPeerIDs(), std::vector{beta});
            EXPECT_EQ(a.link->verifiedPeers(), std::vector{beta});
        } else {
            b.link->stop();
            // The second connection is up: the name is still connected until it ends too.
            ASSERT_TRUE(eventually([&] { return b.link->connectedPeerIDs().empty(); }));
            syncWait(a.link->send(pairAckFrame(), std::vector{beta}));
            ASSERT_TRUE(secondEvents.waitForMessages(1));
            EXPECT_EQ(a.link->connectedPeerIDs(), std::vector{beta});
            second->setDelegate(nullptr);
            second.reset();
            EXPECT_TRUE(eventually([&] { return a.link->connectedPeerIDs().empty(); }));
        }
    }
}

// A link takes connections only while it runs: a stopped sync link leaves no socket listening.
TEST(MultipeerLinkListeningTest, ALinkListensOnlyWhileItRuns) {
    ManualClock clock;
    LinkUnderTest a{alpha, clock};
    a.directory->use({});
    const auto port = a.link->listeningPort();
    ASSERT_NE(port, 0);
    const auto reachable = [&] { return testing::RawNearbyClient(port).connected(); };
    const std::vector<std::pair<std::string, std::function<void()>>> steps = {
        {"made", [] {}},
        {"started", [&] { a.link->start(); }},
        {"stopped", [&] { a.link->stop(); }},
        {"started again", [&] { a.link->start(); }},
        {"stopped again", [&] { a.link->stop(); }},
    };
    for (const auto& [what, step] : steps) {
        step();
        const bool running = what.starts_with("started");
        EXPECT_EQ(a.link->isListening(), running) << what;
        // Closing the socket is the session thread's part: the refusal can take a moment.
        EXPECT_TRUE(eventually([&] { return reachable() == running; })) << what;
        // Listening again keeps the port what was announced of it still names.
        EXPECT_EQ(a.link->listeningPort(), port) << what;
    }
}

// A link that could not start because discovery is missing here says so for the status; a
// start failure of another kind, or a directory that works, gives no such reason.
TEST(MultipeerLinkStartFailureTest, ALinkThatCannotStartForWantOfDiscoverySaysWhyNoPeerIsReached) {
    struct Case {
        const char* what;
        bool publishingRefused;
        std::optional<std::string> unavailable;
        std::optional<std::string> why;
    };
    const std::vector<Case> cases = {
        {"no Avahi daemon", true, "no Avahi daemon answers on this machine",
         std::string(MultipeerNoPeerReachedError::discoveryUnavailableText)},
        {"publishing failed for another reason", true, std::nullopt, std::nullopt},
        {"started, the daemon gone since", false, "no Avahi daemon answers on this machine", std::nullopt},
        {"started", false, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        ManualClock clock;
        LinkUnderTest a{alpha, clock};
        a.directory->use({});
        a.directory->refusePublishing(c.publishingRefused);
        a.directory->sayUnavailable(c.unavailable);
        a.link->start();
        if (c.publishingRefused) {
            ASSERT_TRUE(eventually([&] { return a.link->startFailureReason().has_value(); })) << c.what;
        }
        EXPECT_EQ(a.link->whyNoPeerIsReached(), c.why) << c.what;
    }
}

// Start failures are latched until the next start.
TEST(MultipeerLinkStartFailureTest, AFailureReachesEveryHandlerAndLaterOnesUntilTheNextStart) {
    ManualClock clock;
    LinkUnderTest a{alpha, clock};
    a.directory->refusePublishing(true);
    std::mutex mutex;
    std::vector<std::pair<std::string, MultipeerLinkStartFailure>> reports;
    const auto reporter = [&](const std::string& label) {
        return [&, label](MultipeerLinkStartFailure failure) {
            std::lock_guard lock(mutex);
            reports.emplace_back(label, failure);
        };
    };
    const auto reported = [&] {
        std::lock_guard lock(mutex);
        return reports;
    };
    a.link->onStartFailure(reporter("first"));
    a.link->onStartFailure(reporter("second"));

    LogCapture log("MultipeerLinkMC");
    a.link->start();
    ASSERT_TRUE(eventually([&] { return reported().size() == 2; }));
    EXPECT_EQ(reported()[0], std::pair(std::string("first"), MultipeerLinkStartFailure::advertiser));
    EXPECT_EQ(reported()[1], std::pair(std::string("second"), MultipeerLinkStartFailure::advertiser));
    EXPECT_TRUE(containsLine(log, "advertiser failed to start: the test directory refuses to publish"));

    // A handler registered late learns of the failure at once.
    a.link->onStartFailure(reporter("late"));
    ASSERT_EQ(reported().size(), 3u);
    EXPECT_EQ(reported()[2], std::pair(std::string("late"), MultipeerLinkStartFailure::advertiser));

    // After a start that does not fail, a new handler hears nothing.
    a.link->stop();
    a.directory->refusePublishing(false);
    a.link->start();
    a.link->onStartFailure(reporter("after restart"));
    EXPECT_EQ(reported().size(), 3u);
}

TEST(MultipeerLinkMCTest, DisplayNamesAPeerIdCannotCarryAreRefused) {
    ManualClock clock;
    auto store = std::make_shared<LocalSyncSecretStore>(std::make_shared<InMemoryLocalSyncSecretBackend>(), clock);
    const auto directory = std::make_shared<testing::SwitchableDirectory>();
    EXPECT_THROW(MultipeerLinkMC("", store, clock, {directory, testing::linkLoopbackOptions()}), std::invalid_argument);
    EXPECT_FALSE(MultipeerLinkMC::defaultDisplayName().empty());
    MultipeerLinkMC link(MultipeerLinkMC::defaultDisplayName(), store, clock,
                         {directory, testing::linkLoopbackOptions()});
    EXPECT_EQ(link.localPeerID(), MultipeerLinkMC::defaultDisplayName());
}

// The stand-in of a build without a link behaves as a link with no peer ever connected.
TEST(UnavailableMultipeerLinkTest, ActsAsALinkWithoutPeers) {
    UnavailableMultipeerLink link;
    EXPECT_TRUE(link.verifiedPeers().empty());
    EXPECT_TRUE(link.connectedPeerIDs().empty());
    EXPECT_NO_THROW(syncWait(link.send(pingFrame("n"), std::vector{beta})));
    EXPECT_NO_THROW(syncWait(link.send(pairAckFrame(), std::nullopt)));
    try {
        syncWait(link.send(pairAckFrame(), std::vector{beta}));
        ADD_FAILURE() << "a handshake frame to nobody was accepted";
    } catch (const MultipeerLinkError& error) {
        EXPECT_EQ(error, MultipeerLinkError::noConnectedTargets());
    }
}

} // namespace
} // namespace velmora
