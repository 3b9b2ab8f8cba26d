#pragma once

// Computers of one account syncing through the test account service over the account transport:
// each an in-memory history, a transport of its own, a retry ledger and a pass clock, all on one
// loopback egress. A pass is a real engine pass, every request a real HTTPS exchange. For the
// tests of the transport against the service and for the account-sync benchmarks.

#include "core/sync/InMemorySyncBlobStore.hpp"
#include "core/sync/InMemorySyncPassClock.hpp"
#include "core/sync/SyncEngine.hpp"
#include "core/sync/VelmoraSyncTransport.hpp"
#include "platform/net/NetworkEgress.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/Mutex.hpp"
#include "platform/runtime/SerialQueue.hpp"
#include "tests/support/TemporaryFolder.hpp"
#include "tests/support/account_service/TestAccountService.hpp"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace velmora::testing {

inline Bytes accountSyncText(std::string_view text) { return Bytes(text.begin(), text.end()); }

// One computer of the account.
struct AccountSyncComputer {
    std::string deviceID;
    std::shared_ptr<InMemorySyncBlobStore> store;
    std::shared_ptr<VelmoraSyncTransport> transport;
    std::shared_ptr<SyncItemRetryLedger> ledger;
    std::shared_ptr<InMemorySyncPassClock> passClock;
};

// The service, its one account (signed in with fresh tokens on demand) and the egress to it.
class AccountSyncWorld {
public:
    static constexpr const char* email = "sync@velmora.test";

    AccountSyncWorld()
        : service_(std::make_unique<TestAccountService>(folder_.path() / "state.sqlite", folder_.path() / "tls")) {
        service_->start();
        service_->createUser(email, std::string(64, 'b'), true);
        egress_ = std::make_unique<NetworkEgress>(
            4, NetworkEgress::TestLoopbackRoute{service_->port(), service_->caFile().string()});
    }

    ~AccountSyncWorld() {
        egress_->shutdown();
        service_->stop();
    }

    AccountSyncWorld(const AccountSyncWorld&) = delete;
    AccountSyncWorld& operator=(const AccountSyncWorld&) = delete;

    TestAccountService& service() { return *service_; }
    const SymmetricKey& vaultKey() const { return vaultKey_; }

    // A bearer token of the account; a fresh sign-in when asked to refresh or when there is none.
    std::string token(bool forceRefresh) {
        MutexLock lock(tokenMutex_);
        if (forceRefresh || token_.empty()) token_ = service_->signInDirectly(email).accessToken;
        return token_;
    }

    AccountSyncComputer computer(const std::string& deviceID) {
        AccountSyncComputer computer;
        computer.deviceID = deviceID;
        auto now = [] { return Date::fromTimePoint(std::chrono::system_clock::now()); };
        computer.store = std::make_shared<InMemorySyncBlobStore>(deviceID, now);
        computer.transport = std::make_shared<VelmoraSyncTransport>(transportDependencies());
        computer.ledger = std::make_shared<SyncItemRetryLedger>(3, 60.0, 300.0, now);
        computer.passClock = std::make_shared<InMemorySyncPassClock>();
        return computer;
    }

    // What a computer's transport is built with: the account's tokens and its witness, the egress.
    VelmoraSyncTransport::Dependencies transportDependencies() {
        VelmoraSyncTransport::Dependencies dependencies;
        dependencies.baseURL = "https://" + service_->settings().apiHost;
        dependencies.tokenProvider = [this](bool forceRefresh) { return tokenTask(this, forceRefresh); };
        dependencies.witnessProvider = [key = vaultKey_]() { return witnessTask(key); };
        dependencies.execute = egress_->execute(NetworkEgress::Surface::clipboardSync);
        dependencies.storageOrigins = {"https://" + service_->settings().storageHost};
        return dependencies;
    }

    // One whole engine pass of `computer`; its failure is thrown.
    SyncOutcome pass(AccountSyncComputer& computer) {
        auto engine = std::make_shared<SyncEngine>(
            queue_, computer.transport, computer.store,
            SyncRemoteDeletionTrust::witnessRequired(SyncDeletionWitness(vaultKey_)), computer.passClock,
            computer.ledger);
        auto running = engine->sync();
        return syncWait(std::move(running));
    }

private:
    static Task<std::string> tokenTask(AccountSyncWorld* world, bool forceRefresh) {
        co_return world->token(forceRefresh);
    }
    static Task<std::optional<SyncDeletionWitness>> witnessTask(SymmetricKey key) {
        co_return SyncDeletionWitness(key);
    }

    TemporaryFolder folder_;
    std::unique_ptr<TestAccountService> service_;
    std::unique_ptr<NetworkEgress> egress_;
    SerialQueue queue_{"velmora.tests.accountSync.v1"};
    SymmetricKey vaultKey_{std::vector<std::uint8_t>(32, 0x5A)};
    Mutex tokenMutex_;
    std::string token_ GUARDED_BY(tokenMutex_);
};

} // namespace velmora::testing
