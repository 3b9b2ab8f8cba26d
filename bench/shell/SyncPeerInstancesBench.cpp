// Nearby sync of 1,000 clips between two real instances on this machine: each
// on a desktop, data folder, D-Bus session and keyring of its own (see
// tests/app/shell_peer_process), paired through their keyrings before they
// start (the pairing stored by the application's own store). A starts with
// 1,000 text clips in its history (stored before it starts, as capture leaves
// them: copies at a person's pace would meet the copy rate limit), B with none.
// The time measured runs from both instances running until B's popup lists
// 1,000 clips; the peak resident memory (VmHWM) of each is reported with it.
// Run it from the source folder (or with VELMORA_SOURCE_DIR set), which holds
// scripts/with-session; it needs Xvfb, openbox, xclip and gnome-keyring.

#include "tests/app/shell_peer_process/PeerInstance.hpp"

#include <benchmark/benchmark.h>

namespace velmora {
namespace {

using namespace std::chrono_literals;

constexpr int peerBenchClipCount = 1000;

std::int64_t peerPeakKiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::stoll(line.substr(6));
    }
    return 0;
}

void BM_SyncPeerInstances_ThousandClipsReachThePairedInstance(benchmark::State& state) {
    std::string why;
    if (!testing::peerTestsCanRun(why)) {
        state.SkipWithError(why.c_str());
        return;
    }
    for (auto _ : state) {
        testing::TemporaryFolder rendezvous;
        testing::PeerInstance a("Velmora Bench A", rendezvous.path());
        testing::PeerInstance b("Velmora Bench B", rendezvous.path());
        // Paired through their keyrings (the application's own store, before each starts), so the
        // figure is the sync alone, not a person's pace at the pairing window.
        const auto frameKey = testing::randomFrameKeyHex();
        if (!a.start(std::pair{b.displayName(), frameKey}, peerBenchClipCount) ||
            !b.start(std::pair{a.displayName(), frameKey})) {
            state.SkipWithError("an instance did not start");
            return;
        }
        const auto started = std::chrono::steady_clock::now();
        const bool arrived =
            testing::popupEventuallyShows(b, "of " + std::to_string(peerBenchClipCount) + " clips", 10min);
        const auto elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        if (!arrived) {
            const std::string shown = b.lastLineContaining("Popup list shows");
            state.SkipWithError(("B did not list all clips in time; last seen: " + shown).c_str());
            return;
        }
        state.SetIterationTime(elapsed);
        state.counters["A_peak_MiB"] = static_cast<double>(peerPeakKiB(a.appPID())) / 1024.0;
        state.counters["B_peak_MiB"] = static_cast<double>(peerPeakKiB(b.appPID())) / 1024.0;
        state.counters["cores"] = static_cast<double>(std::thread::hardware_concurrency());
        testing::closePopup(b);
    }
}
BENCHMARK(BM_SyncPeerInstances_ThousandClipsReachThePairedInstance)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

} // namespace
} // namespace velmora
