#include "app/sync/MultipeerPairing.hpp"
#include "app/sync/peer/MultipeerPairingRuntime.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/ManualClock.hpp"
#include "platform/runtime/ThreadPool.hpp"
#include "tests/app/sync_link/LinkTestSupport.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace velmora {
namespace {

using testing::eventually;
using testing::LinkUnderTest;
using Coordinator = MultipeerPairingCoordinator;
using Session = MultipeerPairingSession;

// The link a runtime drives, owned by the test's LinkUnderTest.
std::shared_ptr<MultipeerLink> borrowedLink(LinkUnderTest& side) {
    return std::shared_ptr<MultipeerLink>(std::shared_ptr<void>(), side.link.get());
}

bool isPaired(const MultipeerPairingRuntime& runtime) {
    return std::holds_alternative<Session::State::Paired>(runtime.currentState().value);
}

// Two computers on loopback, each a single-peer link with its own store: one
// shows the code, the other enters it, both users confirm, and from then on
// each link knows the other as a paired peer.
TEST(PairingOverLoopbackTest, TwoRuntimesPairOverRealLinksAndTheLinksThenVerifyEachOther) {
    const std::string alpha = "Alpha Mac";
    const std::string beta = "Beta Mac";
    ManualClock clock;
    // A paired state is reported once the secret is stored; the session's own state says so earlier.
    // (Declared before the pool, so the pool's tasks never outlive them.)
    std::atomic<bool> reportedPairedA{false};
    std::atomic<bool> reportedPairedB{false};
    LinkUnderTest a{alpha, clock};
    LinkUnderTest b{beta, clock};
    a.directory->use({b.entry()});
    b.directory->use({a.entry()});
    a.link->setPairingSinglePeer(true);
    b.link->setPairingSinglePeer(true);
    ThreadPool background("pairing-test", 2);

    const std::string code = Coordinator::generatePairingCode();
    auto advertiser = MultipeerPairingRuntime::create(
        std::make_shared<Session>(Session::Role::advertiser, code, alpha, Coordinator::generateSalt(),
                                  Coordinator::generateEphemeralPrivateKey(), clock),
        borrowedLink(a), a.store, background, clock);
    auto browser = MultipeerPairingRuntime::create(
        std::make_shared<Session>(Session::Role::browser, code, beta, Coordinator::generateSalt(),
                                  Coordinator::generateEphemeralPrivateKey(), clock),
        borrowedLink(b), b.store, background, clock);
    advertiser->attach([&](const Session::State& state) {
        if (std::holds_alternative<Session::State::Paired>(state.value)) reportedPairedA = true;
    });
    browser->attach([&](const Session::State& state) {
        if (std::holds_alternative<Session::State::Paired>(state.value)) reportedPairedB = true;
    });
    a.link->start();
    b.link->start();

    // Both screens show the same code once the salts are exchanged.
    ASSERT_TRUE(eventually([&] {
        const auto shownA = advertiser->displayedSAS();
        const auto shownB = browser->displayedSAS();
        return shownA && shownB && *shownA == *shownB;
    }));
    EXPECT_TRUE(a.link->verifiedPeers().empty());
    EXPECT_TRUE(b.link->verifiedPeers().empty());

    auto confirmedA = spawn(background, advertiser->confirmSAS());
    auto confirmedB = spawn(background, browser->confirmSAS());
    ASSERT_TRUE(eventually([&] { return reportedPairedA && reportedPairedB; }));
    EXPECT_TRUE(isPaired(*advertiser));
    EXPECT_TRUE(isPaired(*browser));
    confirmedA.wait();
    confirmedB.wait();

    const auto keyA = a.store->secret(beta);
    const auto keyB = b.store->secret(alpha);
    ASSERT_TRUE(keyA.has_value());
    EXPECT_EQ(keyA->size(), 32u);
    EXPECT_EQ(keyA, keyB);
    EXPECT_EQ(a.store->pairedPeers(), std::vector{beta});
    EXPECT_EQ(b.store->pairedPeers(), std::vector{alpha});
    EXPECT_EQ(a.link->verifiedPeers(), std::vector{beta});
    EXPECT_EQ(b.link->verifiedPeers(), std::vector{alpha});

    // Sync frames now pass between them under the new key.
    a.record("a");
    syncWait(b.link->send(MultipeerFrame::Ping{"after pairing"}, std::nullopt));
    ASSERT_TRUE(a.waitForFrames(1));
    EXPECT_EQ(a.frames()[0].frame, MultipeerFrame(MultipeerFrame::Ping{"after pairing"}));

    a.link->stop();
    b.link->stop();
    background.shutdown();
}

// The computer showing the code stops its link as soon as it has paired, as the pairing window
// does: its last frame, the acknowledgement the other computer waits for, still reaches that one.
TEST(PairingOverLoopbackTest, TheOtherComputerPairsThoughTheFirstStopsItsLinkOnceItHasPaired) {
    const std::string alpha = "Alpha Mac";
    const std::string beta = "Beta Mac";
    ManualClock clock;
    std::atomic<bool> reportedPairedB{false};
    LinkUnderTest a{alpha, clock};
    LinkUnderTest b{beta, clock};
    a.directory->use({b.entry()});
    b.directory->use({a.entry()});
    a.link->setPairingSinglePeer(true);
    b.link->setPairingSinglePeer(true);
    ThreadPool background("pairing-test", 2);

    const std::string code = Coordinator::generatePairingCode();
    auto advertiser = MultipeerPairingRuntime::create(
        std::make_shared<Session>(Session::Role::advertiser, code, alpha, Coordinator::generateSalt(),
                                  Coordinator::generateEphemeralPrivateKey(), clock),
        borrowedLink(a), a.store, background, clock);
    auto browser = MultipeerPairingRuntime::create(
        std::make_shared<Session>(Session::Role::browser, code, beta, Coordinator::generateSalt(),
                                  Coordinator::generateEphemeralPrivateKey(), clock),
        borrowedLink(b), b.store, background, clock);
    advertiser->attach([&](const Session::State& state) {
        if (std::holds_alternative<Session::State::Paired>(state.value)) a.link->stop();
    });
    browser->attach([&](const Session::State& state) {
        if (std::holds_alternative<Session::State::Paired>(state.value)) reportedPairedB = true;
    });
    a.link->start();
    b.link->start();
    ASSERT_TRUE(eventually([&] {
        const auto shownA = advertiser->displayedSAS();
        const auto shownB = browser->displayedSAS();
        return shownA && shownB && *shownA == *shownB;
    }));

    // The first confirms first; the other's confirmation then completes the first at once.
    auto confirmedA = spawn(background, advertiser->confirmSAS());
    confirmedA.wait();
    auto confirmedB = spawn(background, browser->confirmSAS());
    ASSERT_TRUE(eventually([&] { return isPaired(*advertiser); }));
    EXPECT_TRUE(eventually([&] { return reportedPairedB.load(); })) << "the acknowledgement never arrived";
    EXPECT_TRUE(isPaired(*browser));
    confirmedB.wait();
    EXPECT_EQ(b.store->secret(alpha), a.store->secret(beta));

    b.link->stop();
    background.shutdown();
}

} // namespace
} // namespace velmora
