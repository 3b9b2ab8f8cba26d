#include "app/history/ClipboardAuthoringError.hpp"
#include "bench/support/InMemoryManagerRig.hpp"
#include "platform/runtime/JoinHandle.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <span>

namespace velmora {
namespace {

// The payload of a 5120x2880 noise picture as a PNG (44 MB, which does not compress).
ClipboardData noisePicture() {
    ClipboardData data;
    Bytes image(5120 * 2880 * 3);
    std::mt19937_64 random(5);
    for (std::size_t i = 0; i + 8 <= image.size(); i += 8) {
        const std::uint64_t word = random();
        std::copy_n(reinterpret_cast<const std::uint8_t*>(&word), 8, image.data() + i);
    }
    data.image = std::move(image);
    data.imageFormatRaw = "png";
    data.contentTypes = {ClipboardContentType::image};
    return data;
}

// A manager whose payloads are written on a queue of their own and measured on the background
// executor, as the application's are, every executor driven by hand on this thread: each step the
// main executor runs is timed alone.
struct PictureRewriteRig : bench::InMemoryManagerRig {
    PictureRewriteRig() {
        HistoryComponents::OperationServices operations;
        operations.background = &background;
        startManager(false, std::move(operations));
        storage.setPayloadWriteExecutor(payloadWrites);
        settle();
        const ClipboardData picture = noisePicture();
        auto sealed = encryption.encryptPieces(picture.encodedSize(), [&picture](const auto& sink) {
            picture.encodeInPieces([&sink](std::string_view piece) {
                sink(std::span(reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size()));
            });
        });
        auto write = spawn(main, storage.performDirectWrite(std::move(sealed), "picture"));
        settle();
        write.result();
        VelmoraItem item = testing::clip("picture", 1000);
        item.contentTypes = {ClipboardContentType::image};
        manager->insertIntoHistory(item);
        settle();
    }

    // Runs everything to idle; answers the longest single step of the main executor.
    double settle() {
        double longestMs = 0;
        for (;;) {
            std::size_t ran = 0;
            for (;;) {
                const auto start = std::chrono::steady_clock::now();
                if (!main.runOne()) break;
                const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
                longestMs = std::max(longestMs, took.count());
                ++ran;
            }
            ran += background.runUntilIdle();
            ran += payloadWrites.runUntilIdle();
            ran += writeQueue.runUntilIdle();
            ran += storeQueue.runUntilIdle();
            if (ran == 0) return longestMs;
        }
    }

    ManualExecutor payloadWrites{clock};
};

// A title given to the picture: measured (over the save limit, refused) with the main thread
// spared the encoding. The counter is the longest step the main executor ran.
void BM_TitleOfAFiveKPicture(benchmark::State& state) {
    PictureRewriteRig rig;
    double longestMs = 0;
    int refused = 0;
    int round = 0;
    for (auto _ : state) {
        auto title = spawn(rig.main, rig.parts->annotations().retitleItem("picture", "Beach " + std::to_string(++round)));
        longestMs = std::max(longestMs, rig.settle());
        try {
            (void)title.result();
        } catch (const ClipboardAuthoringError& error) {
            if (error.code() == ClipboardAuthoringError::Code::contentTooLarge) ++refused;
        }
    }
    state.counters["longest_main_step_ms"] = longestMs;
    state.counters["refused"] = refused;
}
BENCHMARK(BM_TitleOfAFiveKPicture)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// A content-rule category written into the picture's payload (no size limit): read, encoded,
// sealed and written. The counter is the longest step the main executor ran.
void BM_CategoryOfAFiveKPicture(benchmark::State& state) {
    PictureRewriteRig rig;
    double longestMs = 0;
    int round = 0;
    for (auto _ : state) {
        auto category = spawn(rig.main, rig.parts->annotations().rewriteContentRuleCategory(
                                            "picture", "Photos " + std::to_string(++round)));
        longestMs = std::max(longestMs, rig.settle());
        category.result();
    }
    state.counters["longest_main_step_ms"] = longestMs;
}
BENCHMARK(BM_CategoryOfAFiveKPicture)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace
} // namespace velmora
