#include "app/diagnostics/TelemetryMeasurement.hpp"
#include "app/diagnostics/TelemetryRecords.hpp"

#include <benchmark/benchmark.h>

#include <vector>

// Usage telemetry on the main thread: what one recording costs, and encoding the largest export
// (the queue holds at most 500 entries; 1,000 records is twice that). Run pinned to two cores:
//   taskset -c 0,1 build/bench/velmora_bench_TelemetryBench

namespace velmora {
namespace {

using namespace std::chrono_literals;

// One measurement turned into its queued record: the event, the bucket, the record key's wire
// names, and the entry appended to a queue that is emptied when full, as the service does.
void BM_RecordOneMeasurement(benchmark::State& state) {
    std::vector<TelemetryPendingEvent> queue;
    queue.reserve(500);
    const Date at = Date::fromTimeIntervalSince1970(1'766'000'000);
    std::int64_t tick = 0;
    for (auto _ : state) {
        const auto measurement = TelemetryMeasurement::popupSearch(std::chrono::milliseconds(tick++ % 1200));
        const auto bucket = measurement.bucket();
        std::string key(measurement.event().rawValue());
        if (bucket) key.append("=").append(TelemetryEvent::wireValue(*bucket));
        benchmark::DoNotOptimize(key);
        if (queue.size() == 500) queue.clear();
        queue.push_back({measurement.event(), at, bucket});
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RecordOneMeasurement);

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
