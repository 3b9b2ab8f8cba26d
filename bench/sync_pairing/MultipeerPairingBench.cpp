#include "app/sync/MultipeerPairing.hpp"
#include "app/sync/peer/MultipeerPairingSession.hpp"
#include "platform/runtime/ManualClock.hpp"

#include <benchmark/benchmark.h>

namespace velmora {
namespace {

using Session = MultipeerPairingSession;

// Hands every frame of a step to the other session, and its answers back, until
// nothing is left to send.
void deliverPairingFrames(Session& advertiser, Session& browser, const Session::Step& step, bool fromAdvertiser) {
    for (const auto& frame : step.framesToSend) {
        const Session::Step answer =
            fromAdvertiser ? browser.handle(frame, "advertiser") : advertiser.handle(frame, "browser");
        deliverPairingFrames(advertiser, browser, answer, !fromAdvertiser);
    }
}

// One whole pairing between two in-process sessions, crypto only: fresh codes,
// salts and ephemeral keys, the salt exchange, both users confirming, hello and
// ack, and both sides deriving the frame key.
void BM_PairTwoSessions(benchmark::State& state) {
    ManualClock clock;
    for (auto _ : state) {
        const std::string code = MultipeerPairingCoordinator::generatePairingCode();
        Session advertiser(MultipeerPairingRole::advertiser, code, "advertiser-host",
                           MultipeerPairingCoordinator::generateSalt(),
                           MultipeerPairingCoordinator::generateEphemeralPrivateKey(), clock);
        Session browser(MultipeerPairingRole::browser, code, "browser-host",
                        MultipeerPairingCoordinator::generateSalt(),
                        MultipeerPairingCoordinator::generateEphemeralPrivateKey(), clock);
        deliverPairingFrames(advertiser, browser, advertiser.start(), true);
        deliverPairingFrames(advertiser, browser, browser.start(), false);
        auto shown = advertiser.displayedSAS();
        benchmark::DoNotOptimize(shown);
        deliverPairingFrames(advertiser, browser, advertiser.confirmSAS(), true);
        deliverPairingFrames(advertiser, browser, browser.confirmSAS(), false);
        const auto advertiserFields = advertiser.pairedPeerFields();
        const auto browserFields = browser.pairedPeerFields();
        if (!advertiserFields || !browserFields || advertiserFields->frameKey != browserFields->frameKey) {
            state.SkipWithError("the two sessions did not pair");
            break;
        }
        benchmark::DoNotOptimize(advertiserFields);
    }
}
BENCHMARK(BM_PairTwoSessions)->Unit(benchmark::kMicrosecond);

// The derivation alone: one side's transcript, key agreement and both HKDF outputs.
void BM_PairingFinalize(benchmark::State& state) {
    const auto localKey = MultipeerPairingCoordinator::generateEphemeralPrivateKey();
    const auto remoteKey = MultipeerPairingCoordinator::generateEphemeralPrivateKey();
    const MultipeerPairingCoordinator::Party local{MultipeerPairingCoordinator::publicKeyData(localKey),
                                                   MultipeerPairingCoordinator::generateSalt(), "advertiser-host"};
    const MultipeerPairingCoordinator::Party remote{MultipeerPairingCoordinator::publicKeyData(remoteKey),
                                                    MultipeerPairingCoordinator::generateSalt(), "browser-host"};
    for (auto _ : state) {
        auto result = MultipeerPairingCoordinator::finalize("browser", "042917", localKey, local, remote);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_PairingFinalize)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace velmora
