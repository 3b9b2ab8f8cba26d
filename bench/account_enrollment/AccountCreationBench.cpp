// Account creation through the account facade against the test account service on loopback, end
// to end: the pending Secret Key, the Argon2id derivation of the version-2 master key (19,456 KiB,
// two passes), the password set at the identity service, the new vault key wrapped twice and the
// profile row stored, the Secret Key promoted, the terms recorded and the key held. Each round is
// a new user who has just confirmed the address by e-mailed code (the sign-up is not timed).
// BM_CreationArgon2idDerivation is the derivation alone: its time over a creation's is the share
// Argon2id takes of it; BM_PasswordlessVaultEndToEnd is the same road with no derivation at all.
// Run on two cores (taskset -c 0,1) to match the machines the account runs on.
#include "core/account/enrollment/AccountEnrollment.hpp"
#include "core/account/identity/AccountSessionManager.hpp"
#include "core/account/identity/AccountSessionStores.hpp"
#include "core/account/keychain/KeychainSeam.hpp"
#include "core/account/keys/AccountCreationOutcome.hpp"
#include "core/account/keys/AccountKDFParams.hpp"
#include "core/account/keys/AccountSecretKeyStore.hpp"
#include "core/account/keys/Argon2idKDF.hpp"
#include "core/account/keys/VaultKeyCommitmentLedger.hpp"
#include "core/account/profile/AccountProfileStore.hpp"
#include "core/account/profile/DeviceIdentity.hpp"
#include "core/account/profile/PendingAccountDeletionStore.hpp"
#include "core/account/profile/TermsAcceptance.hpp"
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

constexpr const char* creationPassword = "correct horse battery staple";

struct CreationBenchRig {
    CreationBenchRig() {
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
        e.kdf = std::make_shared<Argon2idKDF>();
        e.secretKeys = AccountSecretKeyStore::inMemory();
        e.commitmentLedger = std::make_shared<VaultKeyCommitmentLedger>(*defaults);
        e.termsAcceptanceStore = std::make_shared<UserDefaultsTermsAcceptanceStore>(*defaults);
        e.iCloudSecretKeySync = std::make_shared<MemoryICloudSecretKeySync>();
        e.pendingDeletionStore = stack->pendingDeletions;
        e.notificationCenter = center;
        e.computerName = [] { return std::optional<std::string>("Bench"); };
        enrollment = AccountEnrollment::make(std::move(e));
    }
    ~CreationBenchRig() {
        settle();
        enrollment.reset();
        sessions.reset();
        stack.reset();
        egress->shutdown();
        service->stop();
    }

    // The last device registration runs on the facade's queue: let it end (listing waits for it).
    void settle() {
        try {
            auto listing = enrollment->devices().listDevices();
            syncWait(std::move(listing));
        } catch (const std::exception&) {
            // Only waited for.
        }
    }
    // A new user, signed up and confirmed by e-mailed code (or signed in by code when confirmed
    // already): signed in, with neither a password nor a vault. Answers the address.
    std::string newUser(bool confirmed) {
        const std::string address = "bench" + std::to_string(++users) + "@velmora.test";
        service->createUser(address, std::nullopt, confirmed);
        if (confirmed) {
            syncWait(sessions->requestEmailCode(address));
            syncWait(sessions->verifyEmailCode(address, service->lastCode(address, "signin").value_or("")));
        } else {
            syncWait(sessions->resendConfirmationEmail(address));
            syncWait(sessions->verifyEmailCode(address, service->lastCode(address, "signup").value_or("")));
        }
        return address;
    }

    velmora::testing::TemporaryFolder folder;
    std::unique_ptr<velmora::testing::TestAccountService> service;
    SerialQueue lookup{"bench.creation.lookup"};
    SerialQueue timers{"bench.creation.timers"};
    std::unique_ptr<NetworkEgress> egress;
    std::unique_ptr<UserDefaults> defaults = UserDefaults::makeInMemory();
    std::shared_ptr<NotificationCenter> center = std::make_shared<NotificationCenter>();
    std::optional<AccountServiceStack> stack;
    account::MemoryKeychainSeam deviceKeychain;
    std::shared_ptr<AccountSessionManager> sessions;
    std::shared_ptr<AccountEnrollment> enrollment;
    int users = 0;
};

// What the user waits for after choosing a master password on a new account.
void BM_AccountCreationEndToEnd(benchmark::State& state) {
    CreationBenchRig rig;
    for (auto _ : state) {
        state.PauseTiming();
        rig.settle();
        const std::string address = rig.newUser(false);
        state.ResumeTiming();
        auto creating = rig.enrollment->creation().createAccountAfterEmailVerification(creationPassword, address);
        const AccountCreationOutcome outcome = syncWait(std::move(creating));
        if (outcome.kind != AccountCreationOutcome::Kind::created) state.SkipWithError("no new vault");
    }
}
BENCHMARK(BM_AccountCreationEndToEnd)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same road for an account without a master password: no derivation, one row.
void BM_PasswordlessVaultEndToEnd(benchmark::State& state) {
    CreationBenchRig rig;
    for (auto _ : state) {
        state.PauseTiming();
        rig.settle();
        rig.newUser(true);
        state.ResumeTiming();
        auto minting = rig.enrollment->creation().enrollPasswordless();
        benchmark::DoNotOptimize(syncWait(std::move(minting)).size());
    }
}
BENCHMARK(BM_PasswordlessVaultEndToEnd)->Unit(benchmark::kMillisecond)->UseRealTime();

// The Argon2id part of a creation.
void BM_CreationArgon2idDerivation(benchmark::State& state) {
    const Argon2idKDF kdf;
    const AccountKDFParams params = AccountKDFParams::forLoginV2("bench1@velmora.test");
    for (auto _ : state) {
        const SymmetricKey key = kdf.deriveMasterKey(creationPassword, params);
        benchmark::DoNotOptimize(key.byteCount());
    }
}
BENCHMARK(BM_CreationArgon2idDerivation)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace velmora
