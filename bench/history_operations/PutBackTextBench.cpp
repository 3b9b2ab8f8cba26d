// A long text put back on the clipboard, 10 and 40 MiB of UTF-8 with letters outside ASCII: from
// the choice to the clipboard taken (Return -> offered), the longest stretch the main executor ran
// without a break meanwhile, and the process's peak resident memory above what it held before.
// Two roads: a shown clip's text written from the popup, and a clip put back from its stored
// record. Beside each the order the put-back took before, kept here only as the reference: the
// text scanned for secrets three times and copied twice on the main thread, and written with its
// bytes held once per plain-text type.
//
// The executors are manual and run on this thread, so Return -> offered is the whole work's time
// (what the background does included), and the main executor's stretch is its longest single run.
//
//   velmora_bench_PutBackTextBench --benchmark_counters_tabular=true
#include "app/history/ClipSecretRules.hpp"
#include "app/history/ClipboardWriteRelay.hpp"
#include "bench/support/AccentedText.hpp"
#include "bench/support/InMemoryManagerRig.hpp"
#include "bench/support/ProcessStatus.hpp"
#include "platform/pasteboard/MemoryPasteboard.hpp"
#include "platform/pasteboard/PasteboardTypes.hpp"
#include "platform/runtime/JoinHandle.hpp"

#include <malloc.h>
#include <unistd.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <span>
#include <string>

namespace velmora::bench {
namespace {

void putBackTextResetPeak() {
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
}

double putBackTextMiB(const std::string& field) { return bench::processStatusMiB(getpid(), field); }

using PutBackClock = std::chrono::steady_clock;

double putBackTextMs(PutBackClock::duration elapsed) {
    return std::chrono::duration<double, std::milli>(elapsed).count();
}

struct PutBackTextRig {
    PutBackTextRig() {
        HistoryComponents::OperationServices operations;
        operations.clipboard = &relay;
        operations.background = &rig.background;
        rig.startManager(false, std::move(operations));
    }

    // Runs every executor until none has work; the main executor's longest single run is kept.
    void runAll() {
        for (std::size_t ran = 1; ran != 0;) {
            const auto before = PutBackClock::now();
            ran = rig.main.runUntilIdle();
            longestMainMs = std::max(longestMainMs, putBackTextMs(PutBackClock::now() - before));
            ran += rig.writeQueue.runUntilIdle() + rig.storeQueue.runUntilIdle() + rig.background.runUntilIdle();
        }
    }

    // The text stored sealed under `id` as the history keeps it, and its clip (not loaded).
    VelmoraItem store(const std::string& id, const std::string& text) {
        ClipboardData data;
        data.contentTypes.insert(ClipboardContentType::text);
        data.text = text;
        const std::string encoded = data.encode();
        auto sealed =
            rig.encryption.encrypt(std::span(reinterpret_cast<const std::uint8_t*>(encoded.data()), encoded.size()));
        auto written = spawn(rig.main, rig.storage.performDirectWrite(sealed, id));
        runAll();
        VelmoraItem item;
        item.id = id;
        item.contentTypes = {ClipboardContentType::text};
        return item;
    }

    MemoryPasteboard pasteboard;
    ClipboardWriteRelay relay{pasteboard};
    InMemoryManagerRig rig;
    double longestMainMs = 0;
};

void putBackTextCounters(benchmark::State& state, double offeredMs, double longestMainMs, double startMiB) {
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["offeredMs"] = offeredMs / iterations;
    state.counters["longestMainMs"] = longestMainMs;
    state.counters["peakAboveStartMiB"] = putBackTextMiB("VmHWM") - startMiB;
    state.counters["textMiB"] = static_cast<double>(state.range(0));
}

// The write of before: both plain-text types with bytes of their own, made on the calling thread.
void putBackTextWrittenAsBefore(Pasteboard& pasteboard, const std::string& text, bool conceal) {
    const Bytes bytes(text.begin(), text.end());
    PasteboardWriteOptions options;
    options.concealed = conceal;
    options.transient = conceal;
    pasteboard.write({{std::string(PasteboardTypes::plainTextUTF8), bytes}, {std::string(PasteboardTypes::plainText), bytes}},
                     options);
}

// A shown clip's text chosen in the popup, as it is put back now.
void BM_PutBackTextShown(benchmark::State& state) {
    const std::string& text = accentedLines(state.range(0));
    PutBackTextRig put;
    putBackTextResetPeak();
    const double startMiB = putBackTextMiB("VmRSS");
    double offeredMs = 0;
    for (auto _ : state) {
        const auto count = put.pasteboard.changeCount();
        const auto chosen = PutBackClock::now();
        // The call runs on the main thread too (the popup's Return): it makes the copy served.
        Task<bool> copying = put.rig.parts->copyBack().copyTextToClipboard(text, false);
        put.longestMainMs = std::max(put.longestMainMs, putBackTextMs(PutBackClock::now() - chosen));
        auto copy = spawn(put.rig.main, std::move(copying));
        put.runAll();
        offeredMs += putBackTextMs(PutBackClock::now() - chosen);
        if (put.pasteboard.changeCount() == count || !copy.result()) state.SkipWithError("the clipboard was not taken");
    }
    putBackTextCounters(state, offeredMs, put.longestMainMs, startMiB);
}

// The same, in the order of before, for reference: scanned in the popup, in the copy-back and in
// the write, then copied for each type, all on the main thread.
void BM_PutBackTextShownBeforeReference(benchmark::State& state) {
    const std::string& text = accentedLines(state.range(0));
    PutBackTextRig put;
    putBackTextResetPeak();
    const double startMiB = putBackTextMiB("VmRSS");
    double offeredMs = 0;
    double longestMainMs = 0;
    for (auto _ : state) {
        const auto chosen = PutBackClock::now();
        const bool concealed = ClipSecretRules::textHoldsSecret(text);
        const bool again = concealed || ClipSecretRules::textHoldsSecret(text);
        putBackTextWrittenAsBefore(put.pasteboard, text, again || ClipSecretRules::textHoldsSecret(text));
        const double ms = putBackTextMs(PutBackClock::now() - chosen);
        offeredMs += ms;
        longestMainMs = std::max(longestMainMs, ms);
    }
    putBackTextCounters(state, offeredMs, longestMainMs, startMiB);
}

// A clip put back from its stored record, as it is now: read, opened, decoded and scanned on the
// background executor, written on the main one.
void BM_PutBackTextFromRecord(benchmark::State& state) {
    const std::string& text = accentedLines(state.range(0));
    PutBackTextRig put;
    const VelmoraItem item = put.store("text", text);
    putBackTextResetPeak();
    const double startMiB = putBackTextMiB("VmRSS");
    put.longestMainMs = 0;
    double offeredMs = 0;
    for (auto _ : state) {
        const auto count = put.pasteboard.changeCount();
        const auto chosen = PutBackClock::now();
        auto restore = spawn(put.rig.main, put.rig.parts->copyBack().restoreToClipboard(item));
        put.runAll();
        offeredMs += putBackTextMs(PutBackClock::now() - chosen);
        if (put.pasteboard.changeCount() == count || !restore.result()) state.SkipWithError("the clipboard was not taken");
    }
    putBackTextCounters(state, offeredMs, put.longestMainMs, startMiB);
}

// The same in the order of before, for reference: read off the main thread, then scanned and
// copied for each type on it.
void BM_PutBackTextFromRecordBeforeReference(benchmark::State& state) {
    const std::string& text = accentedLines(state.range(0));
    PutBackTextRig put;
    const VelmoraItem item = put.store("text", text);
    putBackTextResetPeak();
    const double startMiB = putBackTextMiB("VmRSS");
    put.longestMainMs = 0;
    double offeredMs = 0;
    for (auto _ : state) {
        const auto chosen = PutBackClock::now();
        auto read = spawn(put.rig.main, put.rig.parts->copyBack().retrieveClipboardData(item.id));
        put.runAll();
        const auto written = PutBackClock::now();
        const ClipboardData& data = read.result();
        putBackTextWrittenAsBefore(put.pasteboard, *data.text, ClipSecretRules::textHoldsSecret(*data.text));
        const auto done = PutBackClock::now();
        offeredMs += putBackTextMs(done - chosen);
        put.longestMainMs = std::max(put.longestMainMs, putBackTextMs(done - written));
    }
    putBackTextCounters(state, offeredMs, put.longestMainMs, startMiB);
}

void putBackTextSizes(benchmark::internal::Benchmark* bench) {
    bench->Arg(10)->Arg(40)->Unit(benchmark::kMillisecond)->Iterations(3);
}

BENCHMARK(BM_PutBackTextShown)->Apply(putBackTextSizes);
BENCHMARK(BM_PutBackTextShownBeforeReference)->Apply(putBackTextSizes);
BENCHMARK(BM_PutBackTextFromRecord)->Apply(putBackTextSizes);
BENCHMARK(BM_PutBackTextFromRecordBeforeReference)->Apply(putBackTextSizes);

} // namespace
} // namespace velmora::bench
