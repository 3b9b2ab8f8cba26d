// The session manager against the test account service on loopback: one forced token refresh
// wanted by 100 callers at once (they share one request to the identity service), and the launch
// unlock from this computer's stored copy of the vault key (a manager made over the saved session,
// then restorePersistedVaultKey reading the copy back through the keychain item layer).
#include "core/account/identity/AccountSessionManager.hpp"
#include "core/account/identity/AccountSessionStores.hpp"
#include "core/account/keychain/KeychainSeamItems.hpp"
#include "core/account/keys/PersistedVaultKeyStore.hpp"
#include "core/account/service/AccountService.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/keychain/MemoryKeychainSeam.hpp"
#include "platform/net/AccountEgress.hpp"
#include "platform/net/NetworkEgress.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/SerialQueue.hpp"
#include "tests/support/TemporaryFolder.hpp"
#include "tests/support/account_service/TestAccountService.hpp"

#include <benchmark/benchmark.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora {
namespace {

constexpr const char* sessionBenchEmail = "session-bench@velmora.test";

struct SessionRig {
    SessionRig() {
        service = std::make_unique<velmora::testing::TestAccountService>(folder.path() / "state.sqlite",
                                                                          folder.path() / "tls");
        service->start();
        accountID = service->createUser(sessionBenchEmail, authHash, true);
        const auto& s = service->settings();
        const AccountServiceConfig config{"https://" + s.apiHost, {s.region, s.clientID}, "https://" + s.authHost};
        egress = std::make_unique<NetworkEgress>(
            2, NetworkEgress::TestLoopbackRoute{service->port(), service->caFile().string()});
        AccountService::Dependencies d;
        d.execute = accountEgressExecute(*egress, lookup);
        d.timers = &timers;
        d.defaults = defaults.get();
        d.notificationCenter = center.get();
        stack.emplace(AccountService::makeStack(config, std::move(d)));
        manager = makeManager();
        auto signIn = manager->signIn(sessionBenchEmail, authHash);
        syncWait(std::move(signIn));
    }
    ~SessionRig() {
        manager.reset();
        stack.reset();
        egress->shutdown();
        service->stop();
    }

    std::shared_ptr<AccountSessionManager> makeManager() {
        AccountSessionManager::Dependencies m;
        m.auth = stack->auth;
        m.store = store;
        m.vaultKeyStore = vaultKeys;
        m.notificationCenter = center;
        return AccountSessionManager::make(std::move(m));
    }

    velmora::testing::TemporaryFolder folder;
    std::unique_ptr<velmora::testing::TestAccountService> service;
    const std::string authHash = std::string(64, 'c');
    std::string accountID;
    SerialQueue lookup{"bench.session.lookup"};
    SerialQueue timers{"bench.session.timers"};
    std::unique_ptr<NetworkEgress> egress;
    std::unique_ptr<UserDefaults> defaults = UserDefaults::makeInMemory();
    std::shared_ptr<NotificationCenter> center = std::make_shared<NotificationCenter>();
    std::optional<AccountServiceStack> stack;
    std::shared_ptr<InMemoryAccountSessionStore> store = std::make_shared<InMemoryAccountSessionStore>();
    std::shared_ptr<SystemPersistedVaultKeyStore> vaultKeys = std::make_shared<SystemPersistedVaultKeyStore>(
        std::make_shared<KeychainSeamItems>(std::make_shared<MemoryKeychainSeam>()));
    std::shared_ptr<AccountSessionManager> manager;
};

// 100 callers ask for a forced refresh at once; the refresh that the first one starts serves all.
void BM_RefreshFor100Callers(benchmark::State& state) {
    SessionRig rig;
    SerialQueue callers("bench.session.callers");
    std::size_t requests = 0;
    std::size_t rounds = 0;
    for (auto _ : state) {
        const auto before = rig.service->requests("GetTokensFromRefreshToken").size();
        std::vector<JoinHandle<std::string>> waits;
        waits.reserve(100);
        for (int i = 0; i < 100; ++i) waits.push_back(spawn(callers, rig.manager->currentAccessToken(true)));
        for (auto& wait : waits) wait.wait();
        for (auto& wait : waits) benchmark::DoNotOptimize(wait.result().data());
        requests += rig.service->requests("GetTokensFromRefreshToken").size() - before;
        ++rounds;
    }
    state.counters["refresh_requests_per_round"] =
        rounds == 0 ? 0.0 : static_cast<double>(requests) / static_cast<double>(rounds);
}
BENCHMARK(BM_RefreshFor100Callers)->Unit(benchmark::kMillisecond)->UseRealTime();

// What the launch does before the vault opens without the password: load the saved session, sweep
// the stored copies once and read this account's copy back.
void BM_LaunchUnlockFromStoredCopy(benchmark::State& state) {
    SessionRig rig;
    rig.vaultKeys->store(SymmetricKey::random(), rig.accountID);
    rig.manager.reset();
    for (auto _ : state) {
        auto launched = rig.makeManager();
        auto restore = launched->restorePersistedVaultKey(VaultKeyCommitmentSource{});
        const PersistedVaultKeyRestore restored = syncWait(std::move(restore));
        if (restored.kind != PersistedVaultKeyRestore::Kind::restored) state.SkipWithError("the vault did not open");
        benchmark::DoNotOptimize(restored.kind);
    }
}
BENCHMARK(BM_LaunchUnlockFromStoredCopy)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
} // namespace velmora
