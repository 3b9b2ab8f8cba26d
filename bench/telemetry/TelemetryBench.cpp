#include "app/diagnostics/TelemetryConsent.hpp"
#include "app/diagnostics/TelemetryMeasurement.hpp"
#include "app/diagnostics/TelemetryRecords.hpp"
#include "app/diagnostics/TelemetryService.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/runtime/ManualExecutor.hpp"
#include "platform/telemetry/LogRecordExporter.hpp"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

// Usage telemetry on the main thread: what one recording costs, and encoding the largest export
// (the queue holds at most 500 entries; 1,000 records is twice that). Run pinned to two cores:
//   taskset -c 0,1 build/bench/velmora_bench_TelemetryBench

namespace velmora {
namespace {

using namespace std::chrono_literals;

// An exporter that takes each batch and sends nothing, so the benchmark measures the service alone.
class DiscardingExporter final : public otlp::LogRecordExporter {
public:
    otlp::ExportResult exportRecords(std::span<const otlp::LogRecord>, std::optional<double>) override {
        return otlp::ExportResult::success;
    }
    void shutdown(std::optional<double>) override {}
    otlp::ExportResult forceFlush(std::optional<double>) override { return otlp::ExportResult::success; }
};

// The telemetry service with consent on, and a record key of every event already marked as sent,
// as after a day of use. `day` moves the service's clock.
struct BenchService {
    BenchService() {
        defaults->set(std::string(TelemetryConsentKeys::usageConsentScope), std::int64_t{2});
        defaults->set(std::string(TelemetryConsentKeys::usageConsent), true);
        DefaultsValue::Dictionary sent;
        for (const TelemetryEvent event : TelemetryEvent::allCases()) {
            sent.insert_or_assign(std::string(event.rawValue()), DefaultsValue(std::string("2025-12-17")));
        }
        defaults->set(std::string(TelemetryServiceKeys::sentDays), std::move(sent));
        service = std::make_unique<TelemetryService>(
            *defaults, [this] { return Date::fromTimeIntervalSince1970(1'766'000'000.0 + 86'400.0 * static_cast<double>(day)); },
            TelemetryBuildInfo{"0.1.0", "1"}, [] { return std::make_unique<DiscardingExporter>(); }, executor);
    }
    ManualExecutor executor;
    std::unique_ptr<UserDefaults> defaults = UserDefaults::makeInMemory();
    std::int64_t day = 0;
    std::unique_ptr<TelemetryService> service;
};

// `TelemetryService::record` of one measurement on the main thread, the record new each time (a new
// day), so every call reads and writes the sent-days dictionary and queues an entry. The queue is
// sent, outside the timing, before it fills.
void BM_RecordOneMeasurement(benchmark::State& state) {
    BenchService bench;
    std::int64_t tick = 0;
    for (auto _ : state) {
        ++bench.day;
        bench.service->record(TelemetryMeasurement::popupSearch(std::chrono::milliseconds(tick++ % 1200)));
        if (bench.service->pending().size() >= 400) {
            state.PauseTiming();
            bench.service->flushForTermination();
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_RecordOneMeasurement);

// `TelemetryService::record` of a plain event already reported today: the common case, which only
// reads the bookkeeping.
void BM_RecordRepeatedEvent(benchmark::State& state) {
    BenchService bench;
    bench.service->record(TelemetryEvent::settingsChanged);
    for (auto _ : state) {
        bench.service->record(TelemetryEvent::settingsChanged);
    }
}
BENCHMARK(BM_RecordRepeatedEvent);

// The slowest lookup: a stored record key's wire name turned back into its event (the last case).
void BM_WireNameBackToEvent(benchmark::State& state) {
    for (auto _ : state) {
        auto event = TelemetryEvent::fromRawValue("hangs_reported");
        benchmark::DoNotOptimize(event);
    }
}
BENCHMARK(BM_WireNameBackToEvent);

std::vector<TelemetryPendingEvent> benchBatch(std::size_t size) {
    std::vector<TelemetryPendingEvent> batch;
    const auto events = TelemetryEvent::allCases();
    for (std::size_t i = 0; i < size; ++i) {
        const TelemetryEvent event = events[i % events.size()];
        const auto allowed = event.allowedBuckets();
        std::optional<TelemetryEvent::Bucket> bucket;
        if (!allowed.empty()) bucket = allowed[i % allowed.size()];
        batch.push_back({event, Date::fromTimeIntervalSince1970(1'766'000'000.0 + static_cast<double>(i)), bucket});
    }
    return batch;
}

// 1,000 queued events to log records to the encoded request body.
void BM_EncodeThousandRecordExport(benchmark::State& state) {
    const auto batch = benchBatch(1000);
    std::size_t bytes = 0;
    for (auto _ : state) {
        const auto records = telemetryLogRecords(batch, "1.0.0", "amd64");
        auto body = encodeTelemetryExport(records);
        bytes = body ? body->size() : 0;
        benchmark::DoNotOptimize(body);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_EncodeThousandRecordExport)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace velmora
