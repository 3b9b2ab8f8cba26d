// Sign-in and unlock through the account facade against the test account service on loopback,
// end to end: the Argon2id derivation of the version-2 master key (19,456 KiB, two passes), the
// Secret Key part, the password sign-in and the session's registration, the profile fetch, the
// unwrap and the hold (with this computer's stored copy), the commitment and the Secret Key kept.
// BM_Argon2idV2Derivation is the derivation alone: its time over a flow's is the share Argon2id
// takes of it. Run on two cores (taskset -c 0,1) to match the machines the account runs on.
#include "core/account/enrollment/AccountEnrollment.hpp"
#include "core/account/identity/AccountSessionManager.hpp"
#include "core/account/identity/AccountSessionStores.hpp"
#include "core/account/keychain/KeychainSeam.hpp"
#include "core/account/keys/AccountCrypto.hpp"
#include "core/account/keys/AccountKDFParams.hpp"
#include "core/account/keys/AccountSecretKey.hpp"
#include "core/account/keys/AccountSecretKeyStore.hpp"
#include "core/account/keys/Argon2idKDF.hpp"
#include "core/account/keys/PasswordKeys.hpp"
#include "core/account/keys/VaultKeyCommitmentLedger.hpp"
#include "core/account/profile/AccountProfile.hpp"
#include "core/account/profile/AccountProfileStore.hpp"
#include "core/account/profile/DeviceIdentity.hpp"
#include "core/account/profile/PendingAccountDeletionStore.hpp"
#include "core/account/service/AccountService.hpp"
#include "core/account/unavailable/ICloudSecretKeySync.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/UserDefaults.hpp"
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

namespace velmora {
namespace {

constexpr const char* flowsEmail = "bench@velmora.test";
constexpr const char* flowsPassword = "correct horse battery staple";

struct EnrollmentRig {
    EnrollmentRig() {
        service = std::make_unique<velmora::testing::TestAccountService>(folder.path() / "state.sqlite",
                                                                         folder.path() / "tls");
        service->start();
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

        AccountSessionManager::Dependencies m;
        m.auth = stack->auth;
        m.store = std::make_shared<InMemoryAccountSessionStore>();
        m.sessionEndGuard = stack->sessionEndGuard;
        m.pendingDeletionStore = stack->pendingDeletions;
        m.notificationCenter = center;
        sessions = AccountSessionManager::make(std::move(m));

        AccountEnrollment::Dependencies e;
        e.sessions = sessions;
        e.profiles = stack->profiles;
        e.devices = stack->devices;
        e.deviceIdentity = std::make_shared<DeviceIdentity>(deviceKeychain, "bench", DeviceIdentity::programAccount);
        e.kdf = kdf;
        e.secretKeys = AccountSecretKeyStore::inMemory();
        e.commitmentLedger = std::make_shared<VaultKeyCommitmentLedger>(*defaults);
        e.iCloudSecretKeySync = std::make_shared<MemoryICloudSecretKeySync>();
        e.pendingDeletionStore = stack->pendingDeletions;
        e.notificationCenter = center;
        e.computerName = [] { return std::optional<std::string>("Bench"); };
        enrollment = AccountEnrollment::make(std::move(e));

        // The account as creation leaves it: a version-2 wrap of a new vault key.
        const AccountKDFParams params = AccountKDFParams::forLoginV2(flowsEmail);
        const SymmetricKey master = AccountCrypto::masterKeyV2(
            kdf->deriveMasterKey(flowsPassword, params),
            AccountSecretKey::secretPart(AccountSecretKey::parse(secretKey, flowsEmail), flowsEmail));
        const PasswordKeys keys{params, master};
        const std::string accountID =
            service->createUser(flowsEmail, AccountCrypto::authHashStringV2(master), true);
        const SymmetricKey vaultKey = AccountCrypto::generateVaultKey();
        const AccountProfile profile(params, AccountCrypto::wrapVaultKey(vaultKey, keys.kek(), accountID, 1),
                                     std::nullopt, std::nullopt, 1,
                                     AccountCrypto::vaultKeyCommitment(vaultKey, accountID));
        const std::string token = service->signInDirectly(flowsEmail).accessToken;
        auto inserting = stack->profiles->insert(profile, accountID, token);
        syncWait(std::move(inserting));
    }
    ~EnrollmentRig() {
        // The last device registration runs on the facade's queue: let it end before the facade.
        try {
            auto listing = enrollment->devices().listDevices();
            syncWait(std::move(listing));
        } catch (const std::exception&) {
            // Only waited for.
        }
        enrollment.reset();
        sessions.reset();
        stack.reset();
        egress->shutdown();
        service->stop();
    }

    bool signIn(const std::optional<std::string>& typed) {
        auto attempt = enrollment->signIn().signInWithICloudSource(flowsEmail, flowsPassword, typed);
        return syncWait(std::move(attempt)).unlocked();
    }

    velmora::testing::TemporaryFolder folder;
    std::unique_ptr<velmora::testing::TestAccountService> service;
    SerialQueue lookup{"bench.enrollment.lookup"};
    SerialQueue timers{"bench.enrollment.timers"};
    std::unique_ptr<NetworkEgress> egress;
    std::unique_ptr<UserDefaults> defaults = UserDefaults::makeInMemory();
    std::shared_ptr<NotificationCenter> center = std::make_shared<NotificationCenter>();
    std::optional<AccountServiceStack> stack;
    account::MemoryKeychainSeam deviceKeychain;
    std::shared_ptr<Argon2idKDF> kdf = std::make_shared<Argon2idKDF>();
    std::shared_ptr<AccountSessionManager> sessions;
    std::shared_ptr<AccountEnrollment> enrollment;
    const std::string secretKey = AccountSecretKey::generate(flowsEmail);
};

// What the user waits for after pressing Sign In: the Secret Key held on this computer from the
// first round on, as on every sign-in after the first.
void BM_SignInEndToEnd(benchmark::State& state) {
    EnrollmentRig rig;
    if (!rig.signIn(rig.secretKey)) state.SkipWithError("the first sign-in failed");
    for (auto _ : state) {
        if (!rig.signIn(std::nullopt)) state.SkipWithError("a sign-in failed");
    }
}
BENCHMARK(BM_SignInEndToEnd)->Unit(benchmark::kMillisecond)->UseRealTime();

// What the user waits for after pressing Unlock: one derivation, the profile, the unwrap.
void BM_UnlockEndToEnd(benchmark::State& state) {
    EnrollmentRig rig;
    if (!rig.signIn(rig.secretKey)) state.SkipWithError("the sign-in failed");
    for (auto _ : state) {
        state.PauseTiming();
        syncWait(rig.enrollment->lock(true));
        state.ResumeTiming();
        auto unlocking = rig.enrollment->unlock().unlock(flowsEmail, flowsPassword, std::nullopt);
        benchmark::DoNotOptimize(syncWait(std::move(unlocking)));
    }
}
BENCHMARK(BM_UnlockEndToEnd)->Unit(benchmark::kMillisecond)->UseRealTime();

// The Argon2id part of either flow.
void BM_Argon2idV2Derivation(benchmark::State& state) {
    const Argon2idKDF kdf;
    const AccountKDFParams params = AccountKDFParams::forLoginV2(flowsEmail);
    for (auto _ : state) {
        const SymmetricKey key = kdf.deriveMasterKey(flowsPassword, params);
        benchmark::DoNotOptimize(key.byteCount());
    }
}
BENCHMARK(BM_Argon2idV2Derivation)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace velmora
