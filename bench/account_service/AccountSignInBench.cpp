// A sign-in with the master password against the test account service on loopback: the
// Argon2id derivation of the version-1 master key (19,456 KiB, two passes), the auth hash, the
// user pool's InitiateAuth and the session's registration, over TLS through the program's own
// egress (its test route, trusting only the service's authority).
#include "core/account/identity/CognitoAuthClient.hpp"
#include "core/account/keys/AccountCrypto.hpp"
#include "core/account/keys/AccountKDFParams.hpp"
#include "core/account/keys/Argon2idKDF.hpp"
#include "platform/net/AccountEgress.hpp"
#include "platform/net/NetworkEgress.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/SerialQueue.hpp"
#include "tests/support/TemporaryFolder.hpp"
#include "tests/support/account_service/TestAccountService.hpp"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace velmora {
namespace {

constexpr const char* benchEmail = "bench@velmora.test";
constexpr const char* benchPassword = "correct horse battery staple";

std::string benchAuthHash() {
    const auto key = Argon2idKDF().deriveMasterKey(benchPassword, AccountKDFParams::forLogin(benchEmail));
    return AccountCrypto::authHashString(key);
}

struct SignInRig {
    SignInRig() {
        service = std::make_unique<velmora::testing::TestAccountService>(folder.path() / "state.sqlite", folder.path() / "tls");
        service->start();
        service->createUser(benchEmail, benchAuthHash(), true);
        egress = std::make_unique<NetworkEgress>(
            2, NetworkEgress::TestLoopbackRoute{service->port(), service->caFile().string()});
        const auto& settings = service->settings();
        client = std::make_unique<CognitoAuthClient>(
            CognitoAuthClient::Configuration{"https://" + settings.apiHost, "https://" + settings.identityHost() + "/",
                                             settings.clientID, std::nullopt},
            accountEgressExecute(*egress, lookup), timers);
    }
    ~SignInRig() {
        client.reset();
        egress->shutdown();
        service->stop();
    }

    velmora::testing::TemporaryFolder folder;
    std::unique_ptr<velmora::testing::TestAccountService> service;
    SerialQueue lookup{"bench.account.lookup"};
    SerialQueue timers{"bench.account.timers"};
    std::unique_ptr<NetworkEgress> egress;
    std::unique_ptr<CognitoAuthClient> client;
};

// What the user waits for: the password typed to a registered session.
void BM_PasswordSignIn(benchmark::State& state) {
    SignInRig rig;
    for (auto _ : state) {
        auto signIn = rig.client->signIn(benchEmail, benchAuthHash());
        const AccountSession session = syncWait(std::move(signIn));
        if (session.registered != true) state.SkipWithError("the session was not registered");
        benchmark::DoNotOptimize(session.accessToken.data());
    }
}
BENCHMARK(BM_PasswordSignIn)->Unit(benchmark::kMillisecond)->UseRealTime();

// The part that is the network's: the same sign-in with the auth hash already derived.
void BM_SignInRoundTrips(benchmark::State& state) {
    SignInRig rig;
    const std::string authHash = benchAuthHash();
    for (auto _ : state) {
        auto signIn = rig.client->signIn(benchEmail, authHash);
        const AccountSession session = syncWait(std::move(signIn));
        benchmark::DoNotOptimize(session.accessToken.data());
    }
}
BENCHMARK(BM_SignInRoundTrips)->Unit(benchmark::kMillisecond)->UseRealTime();

// The part that is the key derivation's.
void BM_MasterKeyDerivation(benchmark::State& state) {
    for (auto _ : state) {
        const std::string authHash = benchAuthHash();
        benchmark::DoNotOptimize(authHash.data());
    }
}
BENCHMARK(BM_MasterKeyDerivation)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace velmora
