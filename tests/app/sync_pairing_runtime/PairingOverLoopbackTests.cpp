#include "app/sync/MultipeerPairing.hpp"
#include "app/sync/peer/MultipeerPairingRuntime.hpp"
#include "app/sync/peer/PairedPeerRecord.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/ManualClock.hpp"
#include "platform/runtime/ThreadPool.hpp"
#include "tests/app/sync_link/LinkTestSupport.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace velmora {
namespace {

using namespace std::chrono_literals;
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

// One attempt between two single-peer links: Alpha shows the code and presents `alphaIdentity`,
// Beta enters it and presents `betaIdentity`, both users confirm. Ends once both sides have
// reported how it ended, or once one side has failed and both have applied every frame they got.
struct PairingAttempt {
    Session::State alpha{};
    Session::State beta{};
};

PairingAttempt pairOnce(LinkUnderTest& a, LinkUnderTest& b, const std::string& alphaIdentity,
                        const std::string& betaIdentity, const Clock& clock) {
    std::mutex mutex;
    std::optional<Session::State> endA;
    std::optional<Session::State> endB;
    ThreadPool background("pairing-again", 2);
    const std::string code = Coordinator::generatePairingCode();
    auto advertiser = MultipeerPairingRuntime::create(
        std::make_shared<Session>(Session::Role::advertiser, code, alphaIdentity, Coordinator::generateSalt(),
                                  Coordinator::generateEphemeralPrivateKey(), clock),
        borrowedLink(a), a.store, background, clock);
    auto browser = MultipeerPairingRuntime::create(
        std::make_shared<Session>(Session::Role::browser, code, betaIdentity, Coordinator::generateSalt(),
                                  Coordinator::generateEphemeralPrivateKey(), clock),
        borrowedLink(b), b.store, background, clock);
    const auto ending = [&mutex](std::optional<Session::State>& end) {
        return [&mutex, &end](const Session::State& state) {
            if (!state.isFinished()) return;
            std::lock_guard lock(mutex);
            end = state;
        };
    };
    advertiser->attach(ending(endA));
    browser->attach(ending(endB));
    a.link->start();
    b.link->start();
    const bool shown = eventually([&] { return advertiser->displayedSAS() && browser->displayedSAS(); });
    EXPECT_TRUE(shown);
    if (shown) {
        auto confirmedA = spawn(background, advertiser->confirmSAS());
        auto confirmedB = spawn(background, browser->confirmSAS());
        // Both end, or one fails: a side that refuses sends nothing more, so once both runtimes
        // have applied what reached them, the other side stays where it is.
        EXPECT_TRUE(eventually([&] {
            std::lock_guard lock(mutex);
            const bool failedA = endA && !std::holds_alternative<Session::State::Paired>(endA->value);
            const bool failedB = endB && !std::holds_alternative<Session::State::Paired>(endB->value);
            return (endA && endB) || failedA || failedB;
        }));
        confirmedA.wait();
        confirmedB.wait();
        spawn(background, advertiser->drain()).wait();
        spawn(background, browser->drain()).wait();
    }
    PairingAttempt attempt{advertiser->currentState(), browser->currentState()};
    a.link->stop();
    b.link->stop();
    background.shutdown();
    return attempt;
}

// A forgets B; they pair again. B still holds its pairing with A, but A presents the identity it
// paired with then: the same computer, so B replaces the old key and both hold the new one. And
// once more after B forgets A in turn (A now holds the record): again the same computer.
TEST(PairingOverLoopbackTest, AComputerForgottenOnOneSidePairsAgainAsTheSameComputer) {
    const std::string alpha = "Alpha Mac";
    const std::string beta = "Beta Mac";
    ManualClock clock;
    LinkUnderTest a{alpha, clock};
    LinkUnderTest b{beta, clock};
    a.directory->use({b.entry()});
    b.directory->use({a.entry()});
    a.link->setPairingSinglePeer(true);
    b.link->setPairingSinglePeer(true);

    const auto first = pairOnce(a, b, "alpha-device", "beta-device", clock);
    ASSERT_TRUE(std::holds_alternative<Session::State::Paired>(first.alpha.value));
    ASSERT_TRUE(std::holds_alternative<Session::State::Paired>(first.beta.value));
    const auto firstKey = a.store->secret(beta);

    for (const auto* forgetting : {&a, &b}) {
        const std::string forgotten = forgetting == &a ? beta : alpha;
        SCOPED_TRACE(forgetting == &a ? "Alpha forgot Beta" : "Beta forgot Alpha");
        forgetting->store->forget(forgotten);
        const auto again = pairOnce(a, b, "alpha-device", "beta-device", clock);
        EXPECT_TRUE(std::holds_alternative<Session::State::Paired>(again.alpha.value));
        EXPECT_TRUE(std::holds_alternative<Session::State::Paired>(again.beta.value));
        const auto keyA = a.store->secret(beta);
        ASSERT_TRUE(keyA.has_value());
        EXPECT_EQ(keyA, b.store->secret(alpha));
        EXPECT_NE(keyA, firstKey);
        EXPECT_EQ(a.store->pairedPeers(), std::vector{beta});
        EXPECT_EQ(b.store->pairedPeers(), std::vector{alpha});
        const auto record = b.store->record(alpha);
        ASSERT_TRUE(record.has_value());
        EXPECT_EQ(record->deviceID, "alpha-device");
    }
}

// Another computer under a name a pairing is held for is refused by the side holding it, and the
// other side is not left paired alone: whichever side holds the old pairing, neither keeps a new
// record, and the old one stays.
TEST(PairingOverLoopbackTest, APairingOneSideRefusesIsKeptOnNeither) {
    const std::string alpha = "Alpha Mac";
    const std::string beta = "Beta Mac";
    struct Case {
        const char* name;
        bool alphaHoldsTheOldPairing;
    };
    for (const auto& c : {Case{"the joining side holds it", false}, Case{"the side showing the code holds it", true}}) {
        SCOPED_TRACE(c.name);
        ManualClock clock;
        LinkUnderTest a{alpha, clock};
        LinkUnderTest b{beta, clock};
        a.directory->use({b.entry()});
        b.directory->use({a.entry()});
        a.link->setPairingSinglePeer(true);
        b.link->setPairingSinglePeer(true);
        const Bytes oldKey = testing::linkKey(40);
        PairedPeerRecord old{1, oldKey, 2, {}};
        old.deviceID = "the-other-computer";
        if (c.alphaHoldsTheOldPairing) {
            a.store->save(old, beta);
        } else {
            b.store->save(old, alpha);
        }

        const auto attempt = pairOnce(a, b, "alpha-device", "beta-device", clock);
        const auto& holder = c.alphaHoldsTheOldPairing ? attempt.alpha : attempt.beta;
        EXPECT_EQ(holder, Session::State::failed(MultipeerPairingFailure::peerNameCollision));
        EXPECT_FALSE(std::holds_alternative<Session::State::Paired>(attempt.alpha.value));
        EXPECT_FALSE(std::holds_alternative<Session::State::Paired>(attempt.beta.value));
        if (c.alphaHoldsTheOldPairing) {
            EXPECT_EQ(a.store->secret(beta), oldKey);
            EXPECT_EQ(b.store->secret(alpha), std::nullopt);
        } else {
            EXPECT_EQ(b.store->secret(alpha), oldKey);
            EXPECT_EQ(a.store->secret(beta), std::nullopt);
            EXPECT_TRUE(a.store->pairedPeers().empty());
        }
    }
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
