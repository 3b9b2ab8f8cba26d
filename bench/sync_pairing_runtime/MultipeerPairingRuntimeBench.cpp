#include "app/sync/peer/LocalSyncSecretStore.hpp"
#include "app/sync/MultipeerPairing.hpp"
#include "app/sync/peer/MultipeerPairingRuntime.hpp"
#include "app/sync/peer/MultipeerLinkMC.hpp"
#include "core/sync/InMemoryLocalSyncSecretBackend.hpp"
#include "platform/nearby/DirectAddressServiceDirectory.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/SystemClock.hpp"
#include "platform/runtime/ThreadPool.hpp"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <variant>

namespace velmora {
namespace {

using namespace std::chrono_literals;
using Coordinator = MultipeerPairingCoordinator;
using Session = MultipeerPairingSession;

NearbySessionOptions benchLoopbackOptions() {
    NearbySessionOptions options;
    options.listenAddress = "127.0.0.1";
    options.invitationTimeout = 3s;
    return options;
}

// One computer of the pair: its store and its single-peer link on loopback,
// finding the other through a directory of direct addresses (or none).
struct BenchSide {
    BenchSide(const std::string& name, const Clock& clock, std::vector<DirectAddressServiceDirectory::Entry> others)
        : store(std::make_shared<LocalSyncSecretStore>(std::make_shared<InMemoryLocalSyncSecretBackend>(), clock)),
          link(std::make_shared<MultipeerLinkMC>(
              name, store, clock,
              MultipeerLinkMCNetwork{std::make_shared<DirectAddressServiceDirectory>(std::move(others)),
                                     benchLoopbackOptions()})) {
        link->setPairingSinglePeer(true);
    }
    DirectAddressServiceDirectory::Entry entry() const {
        return {link->nearbyPeerID(), {"127.0.0.1", link->listeningPort(), 0}};
    }

    std::shared_ptr<LocalSyncSecretStore> store;
    std::shared_ptr<MultipeerLinkMC> link;
};

// Counts the sides that reached the end of their pairing, and whether both paired.
class BenchOutcome {
public:
    void finished(bool paired) {
        std::lock_guard lock(mutex_);
        ++finished_;
        allPaired_ = allPaired_ && paired;
        changed_.notify_all();
    }
    bool waitForBoth(std::chrono::seconds limit) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, limit, [&] { return finished_ >= 2; });
        return finished_ >= 2 && allPaired_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int finished_{0};
    bool allPaired_{true};
};

// The user of each side confirms once, as soon as the code can be compared:
// the advertiser while it waits for the hello, the browser once it shows the
// code. Each side's end is counted once.
MultipeerPairingDriver::StateHandler benchConfirmingHandler(std::weak_ptr<MultipeerPairingRuntime> weak,
                                                            Executor& background, BenchOutcome& outcome) {
    auto confirmed = std::make_shared<std::atomic<bool>>(false);
    auto ended = std::make_shared<std::atomic<bool>>(false);
    return [weak, &background, &outcome, confirmed, ended](const Session::State& state) {
        if (state.isFinished()) {
            if (!ended->exchange(true)) outcome.finished(std::holds_alternative<Session::State::Paired>(state.value));
            return;
        }
        const bool comparable = std::holds_alternative<Session::State::AwaitingHello>(state.value) ||
                                std::holds_alternative<Session::State::AwaitingLocalConfirm>(state.value);
        if (!comparable || confirmed->exchange(true)) return;
        if (auto runtime = weak.lock()) spawn(background, runtime->confirmSAS());
    };
}

// A whole pairing over two real loopback links: from attaching both runtimes
// (the links just started) until both sides are paired and have stored the
// frame key. The links' connection, the salt exchange, both confirmations,
// hello and ack, and both keychain writes are inside the measured time.
void BM_PairOverLoopbackLinks(benchmark::State& state) {
    SystemClock clock;
    ThreadPool background("pairing-bench", 2);
    for (auto _ : state) {
        BenchSide advertiserSide("Bench Advertiser", clock, {});
        BenchSide browserSide("Bench Browser", clock, {advertiserSide.entry()});
        const std::string code = Coordinator::generatePairingCode();
        auto advertiser = MultipeerPairingRuntime::create(
            std::make_shared<Session>(Session::Role::advertiser, code, advertiserSide.link->localPeerID(),
                                      Coordinator::generateSalt(), Coordinator::generateEphemeralPrivateKey(), clock),
            advertiserSide.link, advertiserSide.store, background, clock);
        auto browser = MultipeerPairingRuntime::create(
            std::make_shared<Session>(Session::Role::browser, code, browserSide.link->localPeerID(),
                                      Coordinator::generateSalt(), Coordinator::generateEphemeralPrivateKey(), clock),
            browserSide.link, browserSide.store, background, clock);
        BenchOutcome outcome;

        const auto started = std::chrono::steady_clock::now();
        advertiserSide.link->start();
        browserSide.link->start();
        advertiser->attach(benchConfirmingHandler(advertiser, background, outcome));
        browser->attach(benchConfirmingHandler(browser, background, outcome));
        const bool paired = outcome.waitForBoth(10s);
        const auto elapsed = std::chrono::steady_clock::now() - started;
        state.SetIterationTime(std::chrono::duration<double>(elapsed).count());

        advertiserSide.link->stop();
        browserSide.link->stop();
        auto drainedA = advertiser->drain();
        syncWait(std::move(drainedA));
        auto drainedB = browser->drain();
        syncWait(std::move(drainedB));
        if (!paired || advertiserSide.store->secret("Bench Browser") != browserSide.store->secret("Bench Advertiser")) {
            state.SkipWithError("the two computers did not pair");
            break;
        }
    }
}
BENCHMARK(BM_PairOverLoopbackLinks)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

} // namespace
} // namespace velmora
