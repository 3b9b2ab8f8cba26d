// Nearby sync of 1,000 clips between two real instances on this machine: each
// on a desktop, data folder, D-Bus session and keyring of its own (see
// tests/app/shell_peer_process), paired through their keyrings before they
// start (the pairing stored by the application's own store). A starts with
// 1,000 text clips in its history (stored before it starts, as capture leaves
// them: copies at a person's pace would meet the copy rate limit), B with none.
// The time measured runs from both instances running until B's popup lists
// 1,000 clips (opened once B's passes have taken them all in, and again every
// few seconds until it does); the peak resident memory (VmHWM) of each is
// reported with it. Beside it:
//   transfer_s  from both nearby links running (the earliest any clip can move)
//               to the same end;
//   floor_s     the time the passes that moved the clips ran (A's that pushed,
//               B's that took them in), start to end: the same bytes over the
//               same link with no wait between passes;
//   transfer_per_floor  the ratio of the two.
//   linked_s    from both instances running to both links connected to each other.
// BM_SyncPeerInstances_AClipRelayedThroughOneComputer runs three instances, A and C each paired
// with B only, and times one clip copied on A (from its capture) until B and then C have taken it
// in (direct_s, relay_s), once all three are linked.
// With VELMORA_BENCH_LOG_DIR set, each instance's timed log is written there.
// It starts each instance through scripts/with-session of the source tree it was
// built from; it needs Xvfb, openbox, xclip and gnome-keyring.

#include "tests/app/shell_peer_process/PeerInstance.hpp"

#include <benchmark/benchmark.h>

#include <sched.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace velmora {
namespace {

using namespace std::chrono_literals;

constexpr int peerBenchClipCount = 1000;

// One line of an instance's timed log: seconds since its session started, and the text.
struct PeerBenchLine {
    double at{};
    std::string text{};
};

std::vector<PeerBenchLine> peerBenchLines(const testing::PeerInstance& instance) {
    std::vector<PeerBenchLine> lines;
    std::istringstream timed(instance.output());
    for (std::string line; std::getline(timed, line);) {
        char* end = nullptr;
        const double at = std::strtod(line.c_str(), &end);
        if (end == line.c_str() || *end != 's') continue;
        lines.push_back({at, line.substr(static_cast<std::size_t>(end - line.c_str()) + 1)});
    }
    return lines;
}

// The count after `key` ("pulled=", "pushed=") in a pass's summary line, or 0.
int peerBenchCount(const std::string& line, const std::string& key) {
    const auto found = line.find(key);
    return found == std::string::npos ? 0 : std::atoi(line.c_str() + found + key.size());
}

// Seconds the passes ran whose summary moved clips the given way (start line to summary line).
double peerBenchMovingSeconds(const testing::PeerInstance& instance, const std::string& key) {
    double total = 0;
    std::optional<double> started;
    for (const auto& line : peerBenchLines(instance)) {
        if (line.text.find("sync pass started") != std::string::npos) {
            started = line.at;
        } else if (started && line.text.find("sync completed") != std::string::npos) {
            if (peerBenchCount(line.text, key) > 0) total += line.at - *started;
            started.reset();
        } else if (line.text.find("sync pass failed") != std::string::npos) {
            started.reset();
        }
    }
    return total;
}

// Until B's passes have taken in `count` clips, by its pass summaries.
bool peerBenchPulled(const testing::PeerInstance& instance, int count, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int pulled = 0;
        std::size_t summaries = 0;
        for (const auto& line : peerBenchLines(instance)) {
            if (line.text.find("sync completed") == std::string::npos) continue;
            ++summaries;
            pulled += peerBenchCount(line.text, "pulled=");
        }
        if (pulled >= count) return true;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        instance.waitForLine("sync completed", left, summaries + 1);
    }
}

void peerBenchKeepLogs(const std::vector<const testing::PeerInstance*>& instances, const std::string& prefix) {
    const char* folder = std::getenv("VELMORA_BENCH_LOG_DIR");
    if (folder == nullptr || *folder == '\0') return;
    char name = 'A';
    for (const auto* instance : instances) {
        std::ofstream(std::filesystem::path(folder) / (prefix + "-" + name++ + ".log")) << instance->output();
    }
}

// The moment each of `links` (an instance and the peer it must reach) has logged that peer
// connected, seen by polling every 20 ms; none within `limit`.
std::optional<std::chrono::steady_clock::time_point> peerBenchLinked(
    const std::vector<std::pair<const testing::PeerInstance*, std::string>>& links, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        bool all = true;
        for (const auto& [instance, peer] : links) {
            all = all && instance->output().find("peer " + peer + " is connected") != std::string::npos;
        }
        if (all) return std::chrono::steady_clock::now();
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(20ms);
    }
}

// Until each instance has heard what every peer it links to holds (or given up waiting for it),
// and a pass begun since has ended with none still running: the launch passes and the passes the
// holdings set off are over, so what is timed next is the copy alone. Polled every 20 ms.
bool peerBenchSettled(const std::vector<std::pair<const testing::PeerInstance*, int>>& instances,
                      std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    const auto settled = [](const testing::PeerInstance& instance, int links) {
        int heard = 0, started = 0, ended = 0;
        bool endedSinceHeard = false;
        for (const auto& line : peerBenchLines(instance)) {
            if (line.text.find("A paired computer holds") != std::string::npos ||
                line.text.find("said nothing of what it holds") != std::string::npos) {
                ++heard;
                endedSinceHeard = false;
            } else if (line.text.find("sync pass started") != std::string::npos) {
                ++started;
            } else if (line.text.find("sync completed") != std::string::npos ||
                       line.text.find("sync pass failed") != std::string::npos) {
                ++ended;
                endedSinceHeard = true;
            }
        }
        return heard >= links && endedSinceHeard && started == ended;
    };
    for (;;) {
        bool all = true;
        for (const auto& [instance, links] : instances) all = all && settled(*instance, links);
        if (all) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(20ms);
    }
}

double peerBenchSeconds(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// The cores this run may use (taskset), not the machine's.
double peerBenchCores() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    const bool pinned = ::sched_getaffinity(0, sizeof(allowed), &allowed) == 0;
    return static_cast<double>(pinned ? CPU_COUNT(&allowed) : static_cast<int>(std::thread::hardware_concurrency()));
}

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
        // Each link starts with its instance's first pass.
        const bool linked =
            a.waitForLine("MultipeerLinkMC started", 5min) && b.waitForLine("MultipeerLinkMC started", 5min);
        const auto linksUp = std::chrono::steady_clock::now();
        const auto connected = linked ? peerBenchLinked({{&a, b.displayName()}, {&b, a.displayName()}}, 5min)
                                      : std::nullopt;
        const bool arrived =
            connected && peerBenchPulled(b, peerBenchClipCount, 10min) &&
            testing::popupEventuallyShows(b, "of " + std::to_string(peerBenchClipCount) + " clips", 10min);
        const auto ended = std::chrono::steady_clock::now();
        const auto elapsed = std::chrono::duration<double>(ended - started).count();
        peerBenchKeepLogs({&a, &b}, "sync-peer");
        if (!arrived) {
            const std::string shown = b.lastLineContaining("Popup list shows");
            state.SkipWithError(("B did not list all clips in time; last seen: " + shown).c_str());
            return;
        }
        state.SetIterationTime(elapsed);
        const double transfer = std::chrono::duration<double>(ended - linksUp).count();
        const double floor = peerBenchMovingSeconds(a, "pushed=") + peerBenchMovingSeconds(b, "pulled=");
        state.counters["linked_s"] = peerBenchSeconds(started, *connected);
        state.counters["transfer_s"] = transfer;
        state.counters["floor_s"] = floor;
        state.counters["transfer_per_floor"] = floor > 0 ? transfer / floor : 0.0;
        state.counters["A_peak_MiB"] = static_cast<double>(peerPeakKiB(a.appPID())) / 1024.0;
        state.counters["B_peak_MiB"] = static_cast<double>(peerPeakKiB(b.appPID())) / 1024.0;
        state.counters["cores"] = peerBenchCores();
        testing::closePopup(b);
    }
}
BENCHMARK(BM_SyncPeerInstances_ThousandClipsReachThePairedInstance)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

void BM_SyncPeerInstances_AClipRelayedThroughOneComputer(benchmark::State& state) {
    std::string why;
    if (!testing::peerTestsCanRun(why)) {
        state.SkipWithError(why.c_str());
        return;
    }
    for (auto _ : state) {
        testing::TemporaryFolder rendezvous;
        testing::PeerInstance a("Velmora Bench A", rendezvous.path());
        testing::PeerInstance b("Velmora Bench B", rendezvous.path());
        testing::PeerInstance c("Velmora Bench C", rendezvous.path());
        const auto keyAB = testing::randomFrameKeyHex();
        const auto keyBC = testing::randomFrameKeyHex();
        // B holds both pairings: the writer runs once for each before B starts.
        const std::vector<std::string> bothPairings{"/bin/sh",
                                                    "-c",
                                                    "\"$0\" \"$1\" \"$2\" 0 && \"$0\" \"$3\" \"$4\" 0",
                                                    testing::peerPairingRecordWriter(),
                                                    a.displayName(),
                                                    keyAB,
                                                    c.displayName(),
                                                    keyBC};
        if (!a.start(std::pair{b.displayName(), keyAB}) || !b.startWith(bothPairings, {}) ||
            !c.start(std::pair{b.displayName(), keyBC})) {
            state.SkipWithError("an instance did not start");
            return;
        }
        const auto started = std::chrono::steady_clock::now();
        const auto connected = peerBenchLinked(
            {{&a, b.displayName()}, {&b, a.displayName()}, {&b, c.displayName()}, {&c, b.displayName()}}, 5min);
        if (!connected) {
            peerBenchKeepLogs({&a, &b, &c}, "sync-relay");
            state.SkipWithError("the three were not linked in time");
            return;
        }
        if (!peerBenchSettled({{&a, 1}, {&b, 2}, {&c, 1}}, 5min)) {
            peerBenchKeepLogs({&a, &b, &c}, "sync-relay");
            state.SkipWithError("the launch passes did not settle in time");
            return;
        }
        if (!a.copyCaptured("Relayed through the middle computer")) {
            state.SkipWithError("A did not capture its copy");
            return;
        }
        const auto copied = std::chrono::steady_clock::now();
        const bool direct = peerBenchPulled(b, 1, 5min);
        const auto reachedB = std::chrono::steady_clock::now();
        const bool relayed = direct && peerBenchPulled(c, 1, 5min);
        const auto reachedC = std::chrono::steady_clock::now();
        peerBenchKeepLogs({&a, &b, &c}, "sync-relay");
        if (!relayed) {
            state.SkipWithError(direct ? "C never took the clip in" : "B never took the clip in");
            return;
        }
        state.SetIterationTime(peerBenchSeconds(copied, reachedC));
        state.counters["linked_s"] = peerBenchSeconds(started, *connected);
        state.counters["direct_s"] = peerBenchSeconds(copied, reachedB);
        state.counters["relay_s"] = peerBenchSeconds(copied, reachedC);
        state.counters["cores"] = peerBenchCores();
    }
}
BENCHMARK(BM_SyncPeerInstances_AClipRelayedThroughOneComputer)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

} // namespace
} // namespace velmora
