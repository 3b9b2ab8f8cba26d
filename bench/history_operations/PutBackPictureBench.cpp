// A large picture chosen back: what the main thread spends writing it to the clipboard, and the
// process's peak resident memory meanwhile, at 4K, 5K and 7680×4320 (a PNG of noise over
// gradients, as a photo compresses), and the peak of opening its stored record whole (as the
// put-back did) beside reading it in pieces (as it does). Beside it the eager path the copy-back took before (the
// picture decoded and written again as PNG and TIFF on the writing thread), kept here only as the
// reference, and the TIFF made when a program asks for it (on the pasteboard's thread).
//
//   velmora_bench_PutBackPictureBench --benchmark_counters_tabular=true
#include "bench/support/BenchPictures.hpp"
#include "bench/support/ProcessStatus.hpp"
#include "app/crypto/storage/PayloadPieceReader.hpp"
#include "app/history/ClipboardWriteRelay.hpp"
#include "app/model/json/JsonCoding.hpp"
#include "app/history/views/QtPasteboardImageEncoder.hpp"
#include "bench/support/InMemoryManagerRig.hpp"
#include "platform/pasteboard/MemoryPasteboard.hpp"
#include "platform/pasteboard/PasteboardTypes.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/qt/QtImageDecoding.hpp"

#include <malloc.h>
#include <unistd.h>
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QImage>
#include <QImageWriter>

#include <algorithm>
#include <ctime>
#include <fstream>
#include <map>
#include <random>
#include <span>
#include <string>

namespace velmora::bench {
namespace {

Bytes putBackWritten(const QImage& image, const char* format) {
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, format).write(image);
    return Bytes(encoded.begin(), encoded.end());
}

// Noise over gradients as PNG.
const Bytes& putBackPicture(int width, int height) {
    static std::map<int, Bytes> made;
    auto& bytes = made[width];
    if (!bytes.empty()) return bytes;
    const QImage image = bench::noiseOverGradients(width, height, 7);
    bytes = putBackWritten(image, "png");
    return bytes;
}

double putBackThreadMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The heap's freed pages are handed back (or a picture made earlier would be read into pages
// already counted at the start) and the process's resident high-water mark set back to what it
// holds then.
void putBackResetPeak() {
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
}

double putBackStatusMiB(const std::string& field) { return bench::processStatusMiB(getpid(), field); }

struct PutBackRig {
    PutBackRig() {
        HistoryComponents::OperationServices operations;
        operations.clipboard = &relay;
        operations.imageEncoder = &encoder;
        operations.background = &rig.background;
        rig.startManager(false, std::move(operations));
    }
    MemoryPasteboard pasteboard;
    ClipboardWriteRelay relay{pasteboard};
    QtPasteboardImageEncoder encoder;
    InMemoryManagerRig rig;
};

void putBackCounters(benchmark::State& state, double threadMs, double startMiB, const Bytes& png) {
    state.counters["mainThreadMs"] = threadMs / static_cast<double>(state.iterations());
    state.counters["peakAboveStartMiB"] = putBackStatusMiB("VmHWM") - startMiB;
    state.counters["decodedMiB"] = static_cast<double>(state.range(0) * state.range(1) * 4) / (1024.0 * 1024.0);
    state.counters["pngMiB"] = static_cast<double>(png.size()) / (1024.0 * 1024.0);
}

// The copy-back as it is now: the picture's own PNG written, its TIFF promised.
void BM_PutBackPictureWrite(benchmark::State& state) {
    const Bytes& png = putBackPicture(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    PutBackRig put;
    ClipboardData data;
    data.contentTypes.insert(ClipboardContentType::image);
    data.image = png;
    data.imageFormatRaw = "png";
    putBackResetPeak();
    const double startMiB = putBackStatusMiB("VmRSS");
    double threadMs = 0;
    for (auto _ : state) {
        const double before = putBackThreadMilliseconds();
        benchmark::DoNotOptimize(put.rig.parts->copyBack().setClipboardData(data, false));
        threadMs += putBackThreadMilliseconds() - before;
    }
    putBackCounters(state, threadMs, startMiB, png);
}

// The eager path of before, for reference only: decoded once, written as PNG and as TIFF.
void BM_PutBackPictureEagerReference(benchmark::State& state) {
    const Bytes& png = putBackPicture(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    putBackResetPeak();
    const double startMiB = putBackStatusMiB("VmRSS");
    double threadMs = 0;
    for (auto _ : state) {
        const double before = putBackThreadMilliseconds();
        auto decoded = decodeImageBounded(png, 512);
        Bytes again = putBackWritten(*decoded, "png");
        Bytes tiff = putBackWritten(*decoded, "tiff");
        benchmark::DoNotOptimize(again.data());
        benchmark::DoNotOptimize(tiff.data());
        threadMs += putBackThreadMilliseconds() - before;
    }
    putBackCounters(state, threadMs, startMiB, png);
}

// A program asks for the TIFF: made once on the asking thread (the pasteboard's own).
void BM_PutBackPictureTIFFWhenAsked(benchmark::State& state) {
    const Bytes& png = putBackPicture(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    PutBackRig put;
    ClipboardData data;
    data.contentTypes.insert(ClipboardContentType::image);
    data.image = png;
    data.imageFormatRaw = "png";
    putBackResetPeak();
    const double startMiB = putBackStatusMiB("VmRSS");
    double threadMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        put.rig.parts->copyBack().setClipboardData(data, false);
        state.ResumeTiming();
        const double before = putBackThreadMilliseconds();
        benchmark::DoNotOptimize(put.pasteboard.data(PasteboardTypes::tiff));
        threadMs += putBackThreadMilliseconds() - before;
    }
    putBackCounters(state, threadMs, startMiB, png);
}

// Runs the rig's executors, the background one too when `withBackground`, until none has work.
void putBackRunAll(InMemoryManagerRig& rig, bool withBackground) {
    for (std::size_t ran = 1; ran != 0;) {
        ran = rig.main.runUntilIdle() + rig.writeQueue.runUntilIdle() + rig.storeQueue.runUntilIdle();
        if (withBackground) ran += rig.background.runUntilIdle();
    }
}

// A picture clip stored sealed, as the history keeps it, and its record.
VelmoraItem putBackStoredPicture(PutBackRig& put, const Bytes& png) {
    ClipboardData data;
    data.contentTypes.insert(ClipboardContentType::image);
    data.image = png;
    data.imageFormatRaw = "png";
    const std::string encoded = data.encode();
    auto sealed =
        put.rig.encryption.encrypt(std::span(reinterpret_cast<const std::uint8_t*>(encoded.data()), encoded.size()));
    auto written = spawn(put.rig.main, put.rig.storage.performDirectWrite(sealed, "picture"));
    putBackRunAll(put.rig, true);
    VelmoraItem item;
    item.id = "picture";
    item.contentTypes = {ClipboardContentType::image};
    return item;
}

// A picture chosen back from its record: the time, on the main thread and on the wall, until the
// clipboard is taken (its payload read on the background executor afterwards).
void BM_PutBackPictureTakenFromRecord(benchmark::State& state) {
    const Bytes& png = putBackPicture(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    PutBackRig put;
    const VelmoraItem item = putBackStoredPicture(put, png);
    putBackResetPeak();
    const double startMiB = putBackStatusMiB("VmRSS");
    double threadMs = 0;
    double afterReadMs = 0;
    for (auto _ : state) {
        const double before = putBackThreadMilliseconds();
        const auto count = put.pasteboard.changeCount();
        auto restore = spawn(put.rig.main, put.rig.parts->copyBack().restoreToClipboard(item));
        putBackRunAll(put.rig, false);
        if (put.pasteboard.changeCount() == count) state.SkipWithError("the clipboard was not taken before the read");
        threadMs += putBackThreadMilliseconds() - before;
        state.PauseTiming();
        // The read, off the main executor; then what the main executor does once it is done.
        put.rig.background.runUntilIdle();
        const double read = putBackThreadMilliseconds();
        putBackRunAll(put.rig, false);
        afterReadMs += putBackThreadMilliseconds() - read;
        putBackRunAll(put.rig, true);
        // Served as the desktop clipboards serve it: the bytes shared, not copied.
        if (auto own = put.pasteboard.ownWrite(); own && !own->empty() && own->front().promised) {
            benchmark::DoNotOptimize(own->front().promised->get());
        }
        state.ResumeTiming();
    }
    putBackCounters(state, threadMs, startMiB, png);
    state.counters["mainAfterReadMs"] = afterReadMs / static_cast<double>(state.iterations());
}

// The order of before, for reference: the payload read and opened, then the clipboard written.
void BM_PutBackPictureTakenAfterReadReference(benchmark::State& state) {
    const Bytes& png = putBackPicture(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    PutBackRig put;
    const VelmoraItem item = putBackStoredPicture(put, png);
    putBackResetPeak();
    const double startMiB = putBackStatusMiB("VmRSS");
    double threadMs = 0;
    for (auto _ : state) {
        const double before = putBackThreadMilliseconds();
        auto read = spawn(put.rig.main, put.rig.parts->copyBack().retrieveClipboardData(item.id));
        putBackRunAll(put.rig, true);
        benchmark::DoNotOptimize(put.rig.parts->copyBack().setClipboardData(read.result(), false));
        threadMs += putBackThreadMilliseconds() - before;
    }
    putBackCounters(state, threadMs, startMiB, png);
}

// The picture's stored record opened as the put-back opened it before: the file's text read
// whole, its ciphertext decoded, opened, parsed and read; the peak is the record held three ways.
void BM_PutBackPictureRecordOpenedWhole(benchmark::State& state) {
    const Bytes& png = putBackPicture(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    PutBackRig put;
    const VelmoraItem item = putBackStoredPicture(put, png);
    putBackResetPeak();
    const double startMiB = putBackStatusMiB("VmRSS");
    double threadMs = 0;
    for (auto _ : state) {
        const double before = putBackThreadMilliseconds();
        EncryptedData sealed = put.rig.storage.readStoredPayload(item.id);
        Bytes plain = put.rig.encryption.decrypt(sealed);
        sealed = {};
        Json parsed = JsonCoding::parse(std::string_view(reinterpret_cast<const char*>(plain.data()), plain.size()));
        Bytes().swap(plain);
        ClipboardData data = ClipboardData::fromJson(parsed);
        if (data.image != png) state.SkipWithError("the picture read differs");
        threadMs += putBackThreadMilliseconds() - before;
    }
    putBackCounters(state, threadMs, startMiB, png);
    state.counters["mainThreadMs"] = 0;
    state.counters["readMs"] = threadMs / static_cast<double>(state.iterations());
}

// The same record read in pieces, as the put-back reads it now: the picture and small buffers.
void BM_PutBackPictureRecordReadInPieces(benchmark::State& state) {
    const Bytes& png = putBackPicture(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    PutBackRig put;
    const VelmoraItem item = putBackStoredPicture(put, png);
    const auto open = [&put](const EncryptedData& header) { return put.rig.encryption.pieceOpener(header); };
    putBackResetPeak();
    const double startMiB = putBackStatusMiB("VmRSS");
    double threadMs = 0;
    for (auto _ : state) {
        const double before = putBackThreadMilliseconds();
        std::optional<ClipboardData> data = PayloadPieceReader::read(put.rig.storage, item.id, open);
        if (!data || data->image != png) state.SkipWithError("the picture read differs");
        threadMs += putBackThreadMilliseconds() - before;
    }
    putBackCounters(state, threadMs, startMiB, png);
    state.counters["mainThreadMs"] = 0;
    state.counters["readMs"] = threadMs / static_cast<double>(state.iterations());
}

void putBackSizes(benchmark::internal::Benchmark* bench) {
    bench->Args({3840, 2160})->Args({5120, 2880})->Args({7680, 4320})->Unit(benchmark::kMillisecond)->Iterations(3);
}

BENCHMARK(BM_PutBackPictureWrite)->Apply(putBackSizes);
BENCHMARK(BM_PutBackPictureEagerReference)->Apply(putBackSizes);
BENCHMARK(BM_PutBackPictureTIFFWhenAsked)->Apply(putBackSizes);
BENCHMARK(BM_PutBackPictureTakenFromRecord)->Apply(putBackSizes);
BENCHMARK(BM_PutBackPictureTakenAfterReadReference)->Apply(putBackSizes);
BENCHMARK(BM_PutBackPictureRecordOpenedWhole)->Apply(putBackSizes);
BENCHMARK(BM_PutBackPictureRecordReadInPieces)->Apply(putBackSizes);

} // namespace
} // namespace velmora::bench
