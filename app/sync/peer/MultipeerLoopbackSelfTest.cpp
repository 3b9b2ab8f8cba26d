/*
 * Sends one blob from one in-process sync transport to another over two nearby links and reports
 * how far it got. Each side has its own link, in-memory secret store and deletion outbox; both
 * share the clock, the executor and one frame key, which each store files under the other side's
 * name. The stages run in a fixed order: keys stored, links started, both peers verified, B's
 * holdings announced, A's push, B's pulls. A failed stage ends the run with an outcome that names
 * it, except the wait for B's announcement, which simply runs out.
 */
#include "app/sync/peer/MultipeerLoopbackSelfTest.hpp"

#include "app/sync/peer/LocalSyncSecretStore.hpp"
#include "app/sync/peer/MultipeerSyncTransport.hpp"
#include "app/sync/peer/PairedPeerRecord.hpp"
#include "app/sync/peer/PeerDeletionOutbox.hpp"
#include "core/sync/InMemoryLocalSyncSecretBackend.hpp"
#include "platform/crypto/Random.hpp"
#include "platform/foundation/Uuid.hpp"
#include "platform/runtime/Clock.hpp"
#include "platform/runtime/SleepFor.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>

namespace velmora {

namespace {

using namespace std::chrono_literals;

bool lists(const std::vector<std::string>& peers, const std::string& name) {
    return std::find(peers.begin(), peers.end(), name) != peers.end();
}

// The two links stop on every path once they exist.
struct LoopbackPair {
    std::shared_ptr<MultipeerLinkMC> a;
    std::shared_ptr<MultipeerLinkMC> b;
    // A link is null when building it, or the one before it, threw. The pair is declared after the
    // stores and before the transports in run(), so the transports' local references go first and
    // the links stop while the stores still exist.
    ~LoopbackPair() {
        if (a) a->stop();
        if (b) b->stop();
    }
};

} // namespace

Task<MultipeerLoopbackSelfTest::Outcome> MultipeerLoopbackSelfTest::run(double timeoutSeconds,
                                                                        Environment environment) {
    // Both pointers default to null and are dereferenced just below. Without a clock nothing can
    // be measured, hence the fixed 0.0 seconds.
    if (!environment.executor || !environment.clock) {
        co_return Outcome{false, "self test has no executor or clock", 0.0};
    }
    Executor& executor = *environment.executor;
    const Clock& clock = *environment.clock;
    const auto started = clock.monotonicNow();
    const auto elapsed = [&clock, started] {
        return std::chrono::duration<double>(clock.monotonicNow() - started).count();
    };

    // The suffix keeps the names of two runs on one network apart: with "1234" the links are
    // called VelmoraSelfTest-A-1234 and VelmoraSelfTest-B-1234, and the blob further down is
    // selftest-1234.
    const std::string suffix = Uuid::random().uuidString().substr(0, 4);
    const std::string nameA = "VelmoraSelfTest-A-" + suffix;
    const std::string nameB = "VelmoraSelfTest-B-" + suffix;
    const Bytes frameKey = Random::bytes(PairedPeerRecord::frameKeyLength);

    auto storeA = std::make_shared<LocalSyncSecretStore>(std::make_shared<InMemoryLocalSyncSecretBackend>(), clock);
    auto storeB = std::make_shared<LocalSyncSecretStore>(std::make_shared<InMemoryLocalSyncSecretBackend>(), clock);
    std::optional<std::string> storeError;
    try {
        PairedPeerRecord record;
        record.schema = 1;
        record.frameKey = frameKey;
        record.protocolVersion = 2;
        record.pairedAt = Date::fromTimePoint(clock.wallNow());
        // The names are crossed on purpose: a store files a key under the peer's name, so A's
        // store holds B's name and B's store holds A's. Filed under its own name, a link would
        // find no key for the peer it meets.
        storeA->save(record, nameB);
        record.pairedAt = Date::fromTimePoint(clock.wallNow());
        storeB->save(record, nameA);
    } catch (const std::exception& error) {
        storeError = error.what();
    }
    if (storeError) co_return Outcome{false, "secret-store error: " + *storeError, elapsed()};

    LoopbackPair links;
    std::shared_ptr<MultipeerSyncTransport> transportA;
    std::shared_ptr<MultipeerSyncTransport> transportB;
    std::optional<std::string> setupError;
    std::optional<std::string> unavailable;
    try {
        const auto network = [&environment] {
            // An empty function falls back to a default-constructed network. Each link gets the
            // result of its own call.
            return environment.network ? environment.network() : MultipeerLinkMCNetwork{};
        };
        links.a = std::make_shared<MultipeerLinkMC>(nameA, storeA, clock, network());
        links.b = std::make_shared<MultipeerLinkMC>(nameB, storeB, clock, network());
        const auto transport = [&](std::shared_ptr<MultipeerLinkMC> link, std::shared_ptr<LocalSyncSecretStore> store,
                                   std::string deviceID) {
            MultipeerSyncTransport::Dependencies dependencies;
            dependencies.link = std::move(link);
            dependencies.secretStore = std::move(store);
            dependencies.deviceID = std::move(deviceID);
            // Each transport gets a fresh outbox held in memory, and the empty version map below
            // reports no deletions, so the blob is the one thing there is to sync.
            dependencies.deletionOutbox =
                std::make_shared<PeerDeletionOutbox>(std::make_unique<PeerDeletionOutbox::InMemoryPersistence>());
            dependencies.deletionVersions = [] { return std::map<std::string, std::int64_t>{}; };
            dependencies.clock = &clock;
            dependencies.executor = &executor;
            return MultipeerSyncTransport::make(std::move(dependencies));
        };
        transportA = transport(links.a, storeA, "A");
        transportB = transport(links.b, storeB, "B");
        // Peers that cannot be looked for never appear: say why now rather than after the time-out.
        unavailable = links.a->discoveryUnavailableReason();
        if (!unavailable) unavailable = links.b->discoveryUnavailableReason();
        // Neither link starts if either one gives a reason, as one link alone could never complete
        // the test.
        if (!unavailable) {
            links.a->start();
            links.b->start();
        }
    } catch (const std::exception& error) {
        setupError = error.what();
    }
    if (setupError) co_return Outcome{false, "could not start the nearby links: " + *setupError, elapsed()};
    if (unavailable) co_return Outcome{false, "nearby discovery is not available: " + *unavailable, elapsed()};

    // Both links must list the other as verified before the deadline; a link whose
    // discovery failed to start ends the wait, since its peer can no longer appear.
    const auto bothVerified = [&links, &nameA, &nameB] {
        // Both directions are checked, because one link can have verified its peer while the other
        // has not yet done so.
        return lists(links.a->verifiedPeers(), nameB) && lists(links.b->verifiedPeers(), nameA);
    };
    const auto startFailure = [&links] {
        auto reason = links.a->startFailureReason();
        return reason ? reason : links.b->startFailureReason();
    };
    // NaN, infinity and negative values all become 0, which puts the deadline at the present
    // moment: the loop below is skipped and the peers are checked once. A value of 2.5 gives 2500
    // ms, polled every 250 ms.
    const auto bounded = std::isfinite(timeoutSeconds) ? std::max(timeoutSeconds, 0.0) : 0.0;
    const auto connectDeadline =
        clock.monotonicNow() + std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(bounded));
    while (clock.monotonicNow() < connectDeadline && !bothVerified() && !startFailure()) {
        co_await sleepFor(executor, 250ms);
    }
    if (!bothVerified()) {
        // The links are stopped before the outcome is built, so the elapsed time includes stopping
        // them. The pair's destructor calls stop() again, so a link has to accept a second call.
        links.a->stop();
        links.b->stop();
        if (const auto failure = startFailure()) {
            co_return Outcome{false, "nearby discovery failed: " + *failure, elapsed()};
        }
        // The cast drops the fraction of the bound, so a wait of 2.9 seconds is reported as 2s.
        co_return Outcome{false,
                          "peers did not connect within " + std::to_string(static_cast<long long>(bounded)) +
                              "s — is nearby discovery (the Avahi daemon) available on this network?",
                          elapsed()};
    }

    SyncBlob blob;
    blob.id = "selftest-" + suffix;
    const std::string content = "selftest-ciphertext-" + suffix;
    blob.ciphertext = Bytes(content.begin(), content.end());
    blob.modifiedAt = Date::fromTimePoint(clock.wallNow());
    blob.version = 1;
    blob.deviceID = "A";

    // B says what it holds (nothing), as it does after a pass: A pushes nothing to a computer that
    // has just connected before it heard that.
    auto telling = transportB->noteLocalHoldings([] { return std::vector<SyncBlobMetadata>{}; });
    co_await std::move(telling);
    const auto heardDeadline = clock.monotonicNow() + environment.receiveWait;
    // An empty answer means A does not yet count the blob as missing on B. If that lasts until the
    // deadline, the push is tried anyway and the later stages decide the outcome.
    while (transportA->notYetHeld({blob.metadata()}).empty() && clock.monotonicNow() < heardDeadline) {
        auto pause = sleepFor(executor, 100ms);
        co_await std::move(pause);
    }

    std::optional<std::string> pushError;
    try {
        auto push = transportA->push({blob});
        co_await std::move(push);
    } catch (const std::exception& error) {
        pushError = error.what();
    }
    if (pushError) {
        links.a->stop();
        links.b->stop();
        co_return Outcome{false, "push failed: " + *pushError, elapsed()};
    }

    std::vector<SyncBlob> received;
    // The receive wait starts afresh here, so time spent on B's announcement or on the push does
    // not shorten it.
    const auto receiveDeadline = clock.monotonicNow() + environment.receiveWait;
    while (received.empty() && clock.monotonicNow() < receiveDeadline) {
        auto pull = transportB->pull();
        received = co_await std::move(pull);
        // The pause follows empty pulls only; a pull that brings something ends the loop at once,
        // whatever it brought.
        if (received.empty()) co_await sleepFor(executor, 200ms);
    }
    links.a->stop();
    links.b->stop();
    // The first blob decides, by id and ciphertext; version, date and device are not compared. A
    // single blob with other bytes therefore fails with "received 1 blob(s)", and a wait that ran
    // out with "received 0 blob(s)".
    if (!received.empty() && received.front().id == blob.id && received.front().ciphertext == blob.ciphertext) {
        co_return Outcome{true, successDetail, elapsed()};
    }
    co_return Outcome{false, "round-trip incomplete: received " + std::to_string(received.size()) + " blob(s)",
                      elapsed()};
}

} // namespace velmora
