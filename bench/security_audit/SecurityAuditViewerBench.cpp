#include "app/crypto/keychain/KeychainManager.hpp"
#include "app/security/audit/AuditExportAuthorizing.hpp"
#include "app/security/audit/SecurityAuditLogger.hpp"
#include "app/settings/SecurityAuditViewModel.hpp"
#include "core/account/keychain/KeychainSeamItems.hpp"
#include "platform/keychain/MemoryKeychainSeam.hpp"
#include "platform/runtime/ManualClock.hpp"
#include "platform/runtime/ManualExecutor.hpp"
#include "platform/runtime/SerialQueue.hpp"
#include "platform/runtime/ThreadPool.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>
#include <unistd.h>

namespace velmora {
namespace {

constexpr int viewerLogEntries = 50'000;
// 2025-03-01T12:00:00Z.
constexpr std::int64_t viewerBenchNoon = 1'740'830'400;

class AllowingAuditExports final : public AuditExportAuthorizing {
public:
    Task<void> authorize(std::string) override { co_return; }
};

// One audit log of 50,000 signed entries, written once by the logger itself, shared by the runs.
struct AuditViewerRig {
    AuditViewerRig() {
        folder = std::filesystem::temp_directory_path() / ("velmora-audit-bench-" + std::to_string(::getpid()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        clock.setWallNow(std::chrono::system_clock::time_point(std::chrono::seconds(viewerBenchNoon)));
        keychain = std::make_unique<KeychainManager>(std::make_shared<KeychainSeamItems>(seam),
                                                     SecureEnclaveBackend::system(), false, std::nullopt, true,
                                                     [this] { return clock.wallNow(); });
        logger = SecurityAuditLogger::create({folder / "AuditLogs", folder / "Exports", *keychain, false, queue, main,
                                              clock, std::make_shared<AllowingAuditExports>(), "UTC"});
        const Date now = Date::fromTimePoint(clock.wallNow());
        for (int index = 0; index < viewerLogEntries; ++index) {
            SecurityAuditEvent event;
            event.id = Uuid::random();
            event.timestamp = now.addingTimeInterval(-static_cast<double>(viewerLogEntries - index));
            event.type = SecurityAuditEvent::EventType::dataAccess;
            event.userId = "bench";
            event.sessionId = Uuid::random().uuidString();
            event.details = {{"action", "copy"}, {"index", std::to_string(index)}};
            logger->logSecurityEvent(event);
        }
        logger->flushPendingWrites();
    }
    ~AuditViewerRig() {
        logger.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    template <typename Predicate>
    void pumpUntil(Predicate done) {
        while (!done()) {
            main.runUntilIdle();
            if (done()) break;
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    }

    std::filesystem::path folder;
    ManualClock clock;
    ManualExecutor main{clock};
    std::shared_ptr<MemoryKeychainSeam> seam = std::make_shared<MemoryKeychainSeam>();
    std::unique_ptr<KeychainManager> keychain;
    SerialQueue queue{"com.velmora.audit.bench"};
    // As the application makes its background pool: one thread per core this process may use.
    ThreadPool background{"com.velmora.audit.bench.background"};
    std::shared_ptr<SecurityAuditLogger> logger;
};

AuditViewerRig& viewerRig() {
    static AuditViewerRig rig;
    return rig;
}

SecurityAuditViewModel::Environment viewerEnvironment(AuditViewerRig& rig) {
    return {&rig.main, &rig.clock, rig.logger, [] { return AdminAuditExportPolicy{}; }, {}, &rig.background};
}

// Opening the viewer to its first page: the range read and indexed off main and its first page
// decoded there, then that page's rows (500) formatted on main as the list asks for them.
void BM_AuditViewerOpensToFirstPage(benchmark::State& state) {
    AuditViewerRig& rig = viewerRig();
    for (auto _ : state) {
        SecurityAuditViewModel viewer(viewerEnvironment(rig));
        viewer.load();
        rig.pumpUntil([&] { return !viewer.isLoading(); });
        for (std::size_t index = 0; index < viewer.eventCount(); ++index) benchmark::DoNotOptimize(viewer.row(index));
        if (viewer.eventCount() != SecurityAuditViewModel::pageSize || !viewer.hasMoreEvents()) {
            state.SkipWithError("the first page is not a full page of a longer list");
        }
    }
}
BENCHMARK(BM_AuditViewerOpensToFirstPage)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same as the viewer opens on screen: the load and the check of the whole chain start together
// (appeared), and the time runs until the first page is there. The check is then waited for
// outside the measured time.
void BM_AuditViewerAppearsToFirstPage(benchmark::State& state) {
    AuditViewerRig& rig = viewerRig();
    for (auto _ : state) {
        SecurityAuditViewModel viewer(viewerEnvironment(rig));
        viewer.appeared();
        rig.pumpUntil([&] { return !viewer.isLoading(); });
        for (std::size_t index = 0; index < viewer.eventCount(); ++index) benchmark::DoNotOptimize(viewer.row(index));
        state.PauseTiming();
        if (viewer.eventCount() != SecurityAuditViewModel::pageSize || !viewer.hasMoreEvents()) {
            state.SkipWithError("the first page is not a full page of a longer list");
        }
        rig.pumpUntil([&] { return viewer.chainState() != SecurityAuditViewModel::ChainState::checking; });
        if (viewer.chainState() != SecurityAuditViewModel::ChainState::intact) state.SkipWithError("the chain did not verify");
        state.ResumeTiming();
    }
}
BENCHMARK(BM_AuditViewerAppearsToFirstPage)->Unit(benchmark::kMillisecond)->UseRealTime();

// Scrolling on: one more page (500 events) decoded off main and its rows formatted.
void BM_AuditViewerNextPage(benchmark::State& state) {
    AuditViewerRig& rig = viewerRig();
    SecurityAuditViewModel viewer(viewerEnvironment(rig));
    viewer.load();
    rig.pumpUntil([&] { return !viewer.isLoading(); });
    for (auto _ : state) {
        if (!viewer.hasMoreEvents()) {
            state.PauseTiming();
            viewer.load();
            rig.pumpUntil([&] { return !viewer.isLoading(); });
            state.ResumeTiming();
        }
        const std::size_t before = viewer.eventCount();
        viewer.fetchMoreEvents();
        rig.pumpUntil([&] { return !viewer.isFetchingMoreEvents(); });
        for (std::size_t index = before; index < viewer.eventCount(); ++index) benchmark::DoNotOptimize(viewer.row(index));
        if (viewer.eventCount() == before) state.SkipWithError("no page was added");
    }
}
BENCHMARK(BM_AuditViewerNextPage)->Unit(benchmark::kMillisecond)->UseRealTime();

// The check of the whole signed chain; reported as entries verified per second.
void BM_AuditChainVerification(benchmark::State& state) {
    AuditViewerRig& rig = viewerRig();
    std::int64_t entries = 0;
    for (auto _ : state) {
        const auto reports = rig.logger->generateFullIntegrityReport();
        for (const auto& report : reports) {
            if (!report.isValid) state.SkipWithError("the chain did not verify");
            entries += report.totalEntries;
        }
    }
    state.counters["entries/s"] = benchmark::Counter(static_cast<double>(entries), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AuditChainVerification)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace velmora
