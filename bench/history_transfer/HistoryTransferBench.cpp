#include "bench/support/InMemoryManagerRig.hpp"
#include "app/crypto/storage/SecureStorageManager.hpp"
#include "app/history/transfer/ClipboardHistoryTransfer.hpp"
#include "app/history/transfer/HistoryExporter.hpp"
#include "app/history/transfer/HistoryImporter.hpp"
#include "app/model/ClipboardData.hpp"
#include "app/model/classification/ContentClassifier.hpp"
#include "core/account/keys/Argon2idKDF.hpp"
#include "core/export/ExportArchiveWriter.hpp"
#include "core/export/ExportItem.hpp"
#include "core/history/HistoryStore.hpp"
#include "platform/foundation/Files.hpp"
#include "platform/foundation/Uuid.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/SerialQueue.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include <sys/resource.h>

namespace velmora {
namespace {

// The history moved: 10,000 clips, 1 KiB texts with 50 images of 1 MiB among them.
constexpr int transferClips = 10'000;
constexpr int transferImages = 50;
constexpr std::size_t textBytes = 1024;
constexpr std::size_t imageBytes = 1024 * 1024;
const char* const sealedPassword = "correct horse battery staple";

// A field of /proc/self/status in MiB ("VmRSS:" resident now, "VmHWM:" its peak).
double transferStatusMiB(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0) return static_cast<double>(std::stoll(line.substr(field.size()))) / 1024.0;
    }
    return 0;
}

// The calling thread's CPU time so far, in user space and in the kernel, in milliseconds.
std::pair<double, double> threadCPUMs() {
    rusage usage {};
    ::getrusage(RUSAGE_THREAD, &usage);
    const auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3; };
    return {ms(usage.ru_utime), ms(usage.ru_stime)};
}

// Resets the peak resident size, so VmHWM then measures what follows only.
void resetTransferPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

ClipboardData transferData(int i, bool withImages = true) {
    ClipboardData data;
    if (withImages && i % (transferClips / transferImages) == 0) {
        Bytes image(imageBytes, static_cast<std::uint8_t>(i));
        image[0] = 0x89;
        image[1] = 0x50;
        image[2] = 0x4E;
        image[3] = 0x47;
        // Every image its own content, so none is taken for another.
        for (int b = 0; b < 4; ++b) image[static_cast<std::size_t>(4 + b)] = static_cast<std::uint8_t>(i >> (8 * b));
        data.image = std::move(image);
        data.imageFormatRaw = "png";
        data.contentTypes.insert(ClipboardContentType::image);
    } else {
        std::string text = "clip " + std::to_string(i) + " ";
        while (text.size() < textBytes) text += "lorem ipsum dolor sit amet ";
        text.resize(textBytes);
        data.text = std::move(text);
        data.contentTypes.insert(ClipboardContentType::text);
    }
    return data;
}

double transferPayloadMB() {
    return (static_cast<double>(transferClips - transferImages) * textBytes +
            static_cast<double>(transferImages) * imageBytes) /
           1e6;
}

// A manager with the exporter's and importer's collaborators: its executors run
// on the bench thread, the writer on a queue of its own, the reader on its thread,
// and an import's payload files are flushed on a thread of their own, as the app's are.
struct TransferRig : bench::InMemoryManagerRig {
    // `withDatabase`: the history keeps history.sqlite in the rig's folder, as the app's does.
    explicit TransferRig(bool withDatabase = false) {
        startManager(withDatabase);
        parts->importFiling().setPayloadFlushExecutor(payloadFlushes);
        Files::ensurePrivateDirectory(staging);
        transfer = std::make_unique<ClipboardHistoryTransfer>(
            ClipboardHistoryTransfer::History{manager->history(), parts->copyBack(), parts->syncIngest(),
                                              parts->importFiling(), manager->historyChanges()},
            encryption);
    }

    void runAll() {
        for (;;) {
            std::size_t ran = main.runUntilIdle() + background.runUntilIdle() + writeQueue.runUntilIdle() +
                              storeQueue.runUntilIdle();
            if (ran == 0) return;
        }
    }

    template <typename T>
    T awaitThreaded(Task<T> task) {
        auto handle = spawn(main, std::move(task));
        while (!handle.isDone()) {
            runAll();
            // While only the other threads have work (the reader, the flushes), the bench thread
            // waits a moment instead of spinning: on the two pinned cores a spinning thread takes
            // their time, and its spinning would count as the import's CPU time.
            if (!handle.isDone()) std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        return handle.result();
    }

    // Stores every clip's sealed payload and loads the clips.
    void seed(bool withImages = true, int clips = transferClips) {
        std::vector<VelmoraItem> items;
        items.reserve(static_cast<std::size_t>(clips));
        for (int i = 0; i < clips; ++i) {
            const ClipboardData data = transferData(i, withImages);
            const std::string encoded = data.encode();
            auto sealed =
                encryption.encrypt(std::span(reinterpret_cast<const std::uint8_t*>(encoded.data()), encoded.size()));
            VelmoraItem item = testing::clip(Uuid::random().uuidString(), 700'000'000.0 + i);
            item.contentTypes = data.contentTypes;
            item.checksum = ContentClassifier::calculateContentHash(data);
            spawn(main, storage.performDirectWrite(std::move(sealed), item.id));
            runAll();
            items.push_back(std::move(item));
        }
        manager->adoptLoadedItems(std::move(items));
        runAll();
    }

    std::filesystem::path staging = folder / "export-staging";
    SerialQueue sink{"export sink"};
    SerialQueue payloadFlushes{"payload flush"};
    std::unique_ptr<ClipboardHistoryTransfer> transfer;
};

void reportTransfer(benchmark::State& state, double peakRiseMiB) {
    state.counters["items/s"] =
        benchmark::Counter(static_cast<double>(transferClips), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["MB/s"] = benchmark::Counter(transferPayloadMB(), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["peakRiseMiB"] = peakRiseMiB;
}

void exportHistory(benchmark::State& state, bool sealed) {
    TransferRig rig;
    rig.seed();
    Argon2idKDF kdf;
    const std::filesystem::path out = rig.folder / "history.vxexport";
    double peakRise = 0;
    for (auto _ : state) {
        HistoryExporter exporter({*rig.transfer, HistoryExporter::appGenerator(), kdf, *rig.settings, rig.main,
                                  rig.sink, rig.clock, true, rig.staging});
        const double before = transferStatusMiB("VmRSS:");
        resetTransferPeak();
        const auto summary = rig.awaitThreaded(exporter.exportTo(
            out, sealed ? std::optional<std::string>(sealedPassword) : std::nullopt, {}, {}));
        peakRise = std::max(peakRise, transferStatusMiB("VmHWM:") - before);
        if (summary.exported != transferClips) state.SkipWithError("not every clip exported");
    }
    reportTransfer(state, peakRise);
}

void importHistory(benchmark::State& state, bool sealed, bool withImages = true, int clips = transferClips) {
    Argon2idKDF kdf;
    const std::optional<std::string> password = sealed ? std::optional<std::string>(sealedPassword) : std::nullopt;
    testing::TemporaryFolder archiveFolder;
    const std::filesystem::path archive = archiveFolder / "history.vxexport";
    {
        TransferRig source;
        source.seed(withImages, clips);
        HistoryExporter exporter({*source.transfer, "bench", kdf, *source.settings, source.main, source.sink,
                                  source.clock, true, source.staging});
        source.awaitThreaded(exporter.exportTo(archive, password, {}, {}));
    }
    double peakRise = 0;
    // The bench thread's CPU time over the imports, in user space and in the kernel.
    double userMs = 0;
    double kernelMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // An import files its clips in history.sqlite: a history without one keeps none of them.
        auto rig = std::make_unique<TransferRig>(true);
        rig->runAll();
        HistoryImporter importer({*rig->transfer, kdf, rig->main, rig->sink, rig->clock, 100'000, rig->staging});
        const double before = transferStatusMiB("VmRSS:");
        resetTransferPeak();
        const auto cpuBefore = threadCPUMs();
        state.ResumeTiming();
        const auto summary = rig->awaitThreaded(importer.importFile(archive, password, {}, {}));
        state.PauseTiming();
        const auto cpuAfter = threadCPUMs();
        userMs += cpuAfter.first - cpuBefore.first;
        kernelMs += cpuAfter.second - cpuBefore.second;
        peakRise = std::max(peakRise, transferStatusMiB("VmHWM:") - before);
        rig.reset();
        if (summary.added != clips) {
            static std::string message;
            message = "imported " + std::to_string(summary.added) + " added, " +
                      std::to_string(summary.alreadyThere) + " already there, " + std::to_string(summary.notKept) +
                      " not kept";
            state.SkipWithError(message.c_str());
            break;
        }
        state.ResumeTiming();
    }
    state.counters["userCpuMs"] = benchmark::Counter(userMs, benchmark::Counter::kAvgIterations);
    state.counters["kernelCpuMs"] = benchmark::Counter(kernelMs, benchmark::Counter::kAvgIterations);
    if (withImages) {
        reportTransfer(state, peakRise);
    } else {
        state.counters["clips/s"] =
            benchmark::Counter(static_cast<double>(clips), benchmark::Counter::kIsIterationInvariantRate);
        state.counters["peakRiseMiB"] = peakRise;
    }
}

// The floor for an import of texts: the same number of rows, of the size a
// sealed row of a 1 KiB text takes, inserted straight into history.sqlite in
// transactions of the import's batch size, and as many payload files of the
// sealed size written and flushed together per batch, as the import's own
// writer does. No reading, no sealing, no history in memory.
void BM_ImportFloorRawRowsAndFiles(benchmark::State& state) {
    const std::size_t rowBytes = 1400;
    const std::size_t payloadBytes = 1100;
    const auto batch = static_cast<std::size_t>(HistoryImporter::batchItems);
    for (auto _ : state) {
        state.PauseTiming();
        testing::TemporaryFolder folder;
        const std::filesystem::path payloads = folder / "EncryptedData";
        Files::ensurePrivateDirectory(payloads);
        SerialQueue queue{"floor store"};
        auto store = std::make_unique<HistoryStore>(folder / "history.sqlite", HistoryStore::defaultPragmas(),
                                                    HistoryStore::FullfsyncHook{}, &queue);
        const std::string body(payloadBytes, 'p');
        state.ResumeTiming();
        for (std::size_t start = 0; start < static_cast<std::size_t>(transferClips); start += batch) {
            const std::size_t end = std::min(start + batch, static_cast<std::size_t>(transferClips));
            std::vector<HistoryStore::ClipInput> rows;
            std::vector<std::pair<std::string, std::string>> files;
            for (std::size_t i = start; i < end; ++i) {
                const std::string id = "00000000-0000-4000-8000-" + std::to_string(100'000'000'000 + i);
                files.emplace_back(id, body);
                rows.push_back({id, Bytes(rowBytes, static_cast<std::uint8_t>(i)), Bytes(200, 1)});
            }
            SecureStorageManager::writePayloadFilesTogether(payloads, files);
            syncWait(store->insertClipBatch(std::move(rows)));
        }
        state.PauseTiming();
        syncWait(store->close());
        store.reset();
        state.ResumeTiming();
    }
    state.counters["clips/s"] =
        benchmark::Counter(static_cast<double>(transferClips), benchmark::Counter::kIsIterationInvariantRate);
}

// An archive of `clips` texts of 200 to 1,100 bytes each, newest first as an export writes them,
// each text its own.
void writeMixedTextArchive(const std::filesystem::path& archive, int clips) {
    testing::TemporaryFolder staging;
    Argon2idKDF kdf;
    ExportArchiveWriter writer(archive, std::nullopt, "bench", Date(800'000'000.0), kdf, staging.path());
    for (int i = clips - 1; i >= 0; --i) {
        ExportItem item(Uuid::random().uuidString(), "captured", Date(700'000'000.0 + i), false);
        std::string text = "clip " + std::to_string(i) + " ";
        const std::size_t size = 200 + static_cast<std::size_t>(i) * 7919 % 901;
        while (text.size() < size) text += "lorem ipsum dolor sit amet ";
        text.resize(size);
        item.text = std::move(text);
        writer.append(item);
    }
    writer.finish();
}

// 100,000 texts of 200 to 1,100 bytes filed into an empty history, as the app's import does: the
// pace over the whole import, and what the history holds in memory once it is in. A launch loads
// the newest 500 clips and keeps the rest as stored rows; so must the import, and its pace must
// not fall as the history grows. Set VELMORA_BENCH_IMPORT_ARCHIVE to a path to keep the archive
// (for the same import through the app).
void BM_ImportMixedTexts100k(benchmark::State& state) {
    const int clips = 100'000;
    testing::TemporaryFolder archiveFolder;
    const std::filesystem::path archive = archiveFolder / "history.vxexport";
    writeMixedTextArchive(archive, clips);
    if (const char* keep = std::getenv("VELMORA_BENCH_IMPORT_ARCHIVE"); keep && *keep) {
        std::filesystem::copy_file(archive, keep, std::filesystem::copy_options::overwrite_existing);
    }
    Argon2idKDF kdf;
    double residentRise = 0;
    double peakRise = 0;
    double listed = 0;
    double lastTenthMs = 0;
    double secondTenthMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto rig = std::make_unique<TransferRig>(true);
        rig->runAll();
        HistoryImporter importer({*rig->transfer, kdf, rig->main, rig->sink, rig->clock, clips, rig->staging});
        const double before = transferStatusMiB("VmRSS:");
        resetTransferPeak();
        // When the second tenth of the clips began and ended, and when the last began: the pace
        // early in the filing and at its end.
        std::optional<std::chrono::steady_clock::time_point> secondTenthBegan;
        std::optional<std::chrono::steady_clock::time_point> secondTenthEnded;
        std::optional<std::chrono::steady_clock::time_point> lastTenthBegan;
        const auto progress = [&](std::int64_t done, std::int64_t total) {
            const auto now = std::chrono::steady_clock::now();
            if (!secondTenthBegan && done >= total / 10) secondTenthBegan = now;
            if (!secondTenthEnded && done >= 2 * (total / 10)) secondTenthEnded = now;
            if (!lastTenthBegan && done >= total - total / 10) lastTenthBegan = now;
        };
        state.ResumeTiming();
        const auto summary = rig->awaitThreaded(importer.importFile(archive, std::nullopt, progress, {}));
        state.PauseTiming();
        const auto ended = std::chrono::steady_clock::now();
        if (lastTenthBegan) lastTenthMs = std::chrono::duration<double, std::milli>(ended - *lastTenthBegan).count();
        if (secondTenthBegan && secondTenthEnded) {
            secondTenthMs = std::chrono::duration<double, std::milli>(*secondTenthEnded - *secondTenthBegan).count();
        }
        rig->runAll();
        residentRise = transferStatusMiB("VmRSS:") - before;
        peakRise = std::max(peakRise, transferStatusMiB("VmHWM:") - before);
        listed = static_cast<double>(rig->manager->clipboardItems().size());
        const bool whole = summary.added == clips;
        rig.reset();
        if (!whole) {
            state.SkipWithError("not every clip was imported");
            break;
        }
        state.ResumeTiming();
    }
    state.counters["clips/s"] =
        benchmark::Counter(static_cast<double>(clips), benchmark::Counter::kIsIterationInvariantRate);
    // The last tenth's pace beside the whole import's: a pace that falls as the history grows shows here.
    state.counters["secondTenthClips/s"] = secondTenthMs > 0 ? (clips / 10.0) / (secondTenthMs / 1000.0) : 0;
    state.counters["lastTenthClips/s"] = lastTenthMs > 0 ? (clips / 10.0) / (lastTenthMs / 1000.0) : 0;
    state.counters["listedClips"] = listed;
    state.counters["residentRiseMiB"] = residentRise;
    state.counters["peakRiseMiB"] = peakRise;
}

// 10,000 texts of 1 KiB, filed into an empty history with history.sqlite and the payload files on
// disk: the figure to hold against the floor above.
void BM_ImportTexts(benchmark::State& state) { importHistory(state, false, false); }
// The same at 2,000, 10,000 and 30,000 texts: the bench thread's CPU time (where the filing runs)
// grows with the clip count, never faster.
void BM_ImportTextsByCount(benchmark::State& state) {
    importHistory(state, false, false, static_cast<int>(state.range(0)));
}

// The whole history written to an archive: payload reads and opening on main,
// encoding (and sealing) and writing on the sink's queue.
void BM_ExportPlain(benchmark::State& state) { exportHistory(state, false); }
// The same behind a password, with Argon2id at its default cost (64 MiB, 3 passes).
void BM_ExportSealed(benchmark::State& state) { exportHistory(state, true); }
// The archive copied, checked and filed into an empty history with its database.
void BM_ImportPlain(benchmark::State& state) { importHistory(state, false); }
// The same for a sealed archive: the key is derived once, for the check, and used again for the import.
void BM_ImportSealed(benchmark::State& state) { importHistory(state, true); }

BENCHMARK(BM_ExportPlain)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ExportSealed)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ImportPlain)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ImportSealed)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ImportFloorRawRowsAndFiles)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ImportTexts)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ImportMixedTexts100k)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_ImportTextsByCount)->Unit(benchmark::kMillisecond)->Iterations(1)->Arg(2'000)->Arg(10'000)->Arg(30'000);

} // namespace
} // namespace velmora
