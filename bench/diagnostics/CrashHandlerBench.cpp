#include "platform/diagnostics/CrashHandler.hpp"
#include "platform/diagnostics/CrashRecordIntake.hpp"
#include "platform/diagnostics/HangWatchdog.hpp"
#include "platform/runtime/SerialQueue.hpp"
#include "platform/runtime/SystemClock.hpp"

#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

// What the crash handler and the hang watchdog add to a launch. Run pinned to two cores:
//   taskset -c 0,1 build/bench/velmora_bench_CrashHandlerBench

namespace velmora {
namespace {

std::filesystem::path benchDataFolder() {
    static const std::filesystem::path folder = [] {
        std::string templ = (std::filesystem::temp_directory_path() / "velmora-crash-bench-XXXXXX").string();
        if (!::mkdtemp(templ.data())) std::abort();
        return std::filesystem::path(templ);
    }();
    return folder;
}

// The first install of a process, as a launch pays it (the unwinder is loaded then): each
// iteration measures it in a fresh child.
void BM_CrashHandlerFirstInstall(benchmark::State& state) {
    const auto folder = benchDataFolder();
    for (auto _ : state) {
        int pipeEnds[2];
        if (::pipe(pipeEnds) != 0) std::abort();
        const pid_t child = ::fork();
        if (child == 0) {
            const auto start = std::chrono::steady_clock::now();
            CrashHandler::install(folder, "bench");
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            (void)!::write(pipeEnds[1], &seconds, sizeof seconds);
            ::_exit(0);
        }
        double seconds = 0;
        (void)!::read(pipeEnds[0], &seconds, sizeof seconds);
        ::close(pipeEnds[0]);
        ::close(pipeEnds[1]);
        ::waitpid(child, nullptr, 0);
        state.SetIterationTime(seconds);
    }
}
BENCHMARK(BM_CrashHandlerFirstInstall)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(50);

// A launch with no record left: the check for the previous run's record.
void BM_PendingCrashCheckWithoutRecord(benchmark::State& state) {
    const auto folder = benchDataFolder();
    for (auto _ : state) benchmark::DoNotOptimize(CrashRecordIntake::takePendingCrashes(folder));
}
BENCHMARK(BM_PendingCrashCheckWithoutRecord)->Unit(benchmark::kMicrosecond);

// Starting the hang watchdog (its thread) on a main executor; stopping it is not launch time.
void BM_HangWatchdogStart(benchmark::State& state) {
    SerialQueue main("bench-main");
    SystemClock clock;
    for (auto _ : state) {
        HangWatchdog watchdog(main, clock, {}, [](std::chrono::milliseconds) {});
        watchdog.start();
        state.PauseTiming();
        watchdog.stop();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_HangWatchdogStart)->Unit(benchmark::kMicrosecond);

// The launch after a crash: reading, symbolising and removing a real record.
void BM_PendingCrashIntakeAfterACrash(benchmark::State& state) {
    const auto folder = benchDataFolder() / "after-crash";
    std::filesystem::create_directories(folder);
    const auto record = CrashHandler::recordPath(folder);
    const auto kept = folder / "kept.bin";
    const pid_t child = ::fork();
    if (child == 0) {
        CrashHandler::install(folder, "bench");
        std::abort();
    }
    ::waitpid(child, nullptr, 0);
    std::filesystem::copy_file(record, kept, std::filesystem::copy_options::overwrite_existing);
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::copy_file(kept, record, std::filesystem::copy_options::overwrite_existing);
        state.ResumeTiming();
        benchmark::DoNotOptimize(CrashRecordIntake::takePendingCrashes(folder));
    }
}
BENCHMARK(BM_PendingCrashIntakeAfterACrash)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace velmora
