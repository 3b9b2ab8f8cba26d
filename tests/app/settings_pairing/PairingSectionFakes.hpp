#pragma once

#include "app/sync/peer/AdvancedSyncSectionModel.hpp"
#include "app/sync/peer/LocalPeerPairingController.hpp"
#include "core/sync/InMemoryLocalSyncSecretBackend.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/runtime/ManualClock.hpp"
#include "platform/runtime/ManualExecutor.hpp"
#include "tests/support/PairingFakes.hpp"

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmora::testing {

using SectionFakeLink = CountingPairingLink;

// Secrets in memory whose removals can be made to fail, as a locked keyring's do.
class RemovalRefusingBackend : public InMemoryLocalSyncSecretBackend {
public:
    void remove(const std::string& key) override {
        if (refuseRemovals) throw std::runtime_error("the keyring is locked");
        InMemoryLocalSyncSecretBackend::remove(key);
    }
    bool refuseRemovals{false};
};
using SectionFakeRuntime = ScriptedPairingDriver;

// A real pairing controller over fake links and runtimes, on a manual main executor.
class PairingControllerHarness {
public:
    std::shared_ptr<LocalPeerPairingController> makeController() {
        ++controllersMade;
        return LocalPeerPairingController::create(
            main, store,
            [this](LocalSyncSecretStore&) {
                links.push_back(std::make_shared<SectionFakeLink>());
                return links.back();
            },
            [this](MultipeerPairingSessionParameters parameters, std::shared_ptr<MultipeerPairingRadio>,
                   std::shared_ptr<LocalSyncSecretStore>) {
                sessions.push_back(parameters);
                runtimes.push_back(std::make_shared<SectionFakeRuntime>());
                return runtimes.back();
            },
            [this](const std::string& peer) { forgotten.push_back(peer); }, {}, {},
            [this] { return refusing; });
    }
    // The runtime of the latest attempt reports a state.
    void report(const MultipeerPairingSession::State& state) {
        runtimes.back()->onState(state);
        main.runUntilIdle();
    }
    // Peers in the index without a readable record are the peers needing repair.
    void needRepair(const std::vector<std::string>& peers) {
        for (const std::string& peer : peers) {
            store->save(Bytes(32, 7), peer);
            backend->remove(LocalSyncSecretStore::recordKey(peer));
        }
    }
    MultipeerPairingSession::State pairedWith(const std::string& peer, Bytes digest) {
        MultipeerPairingCoordinator::PairingResult result;
        result.peerID = peer;
        result.sasDigest = std::move(digest);
        return MultipeerPairingSession::State::paired(std::move(result));
    }

    ManualExecutor main;
    ManualClock clock;
    std::shared_ptr<RemovalRefusingBackend> backend = std::make_shared<RemovalRefusingBackend>();
    std::shared_ptr<LocalSyncSecretStore> store = std::make_shared<LocalSyncSecretStore>(backend, clock);
    std::vector<std::shared_ptr<SectionFakeLink>> links;
    std::vector<std::shared_ptr<SectionFakeRuntime>> runtimes;
    std::vector<MultipeerPairingSessionParameters> sessions;
    // The computers the controller said were forgotten, in order.
    std::vector<std::string> forgotten;
    // The computers the sync link says refused this one (they forgot it).
    std::vector<std::string> refusing;
    int controllersMade{0};
};

// Collects what the "Sync" logger writes at info level and above while it lives.
class SyncLogCapture {
public:
    SyncLogCapture() {
        previous_ = Logger::setSink(
            [this](LogLevel, const std::string&, const std::string& category, const std::string& message) {
                if (category == "Sync") lines.push_back(message);
            });
    }
    ~SyncLogCapture() { Logger::setSink(previous_); }
    SyncLogCapture(const SyncLogCapture&) = delete;
    SyncLogCapture& operator=(const SyncLogCapture&) = delete;

    std::vector<std::string> lines;

private:
    Logger::Sink previous_;
};

} // namespace velmora::testing
