#include "app/model/ClipboardData.hpp"
#include "app/model/classification/ContentClassifier.hpp"

#include <benchmark/benchmark.h>

namespace velmora {
namespace {

// A payload holding one image of the given size plus a short text.
ClipboardData imagePayload(std::size_t size) {
    ClipboardData data;
    data.text = "caption";
    Bytes image(size);
    for (std::size_t i = 0; i < image.size(); ++i) {
        image[i] = static_cast<std::uint8_t>(i * 131 + 7);
    }
    data.image = std::move(image);
    data.contentTypes = {ClipboardContentType::image, ClipboardContentType::text};
    return data;
}

void BM_ContentHash(benchmark::State& state) {
    ClipboardData data = imagePayload(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(ContentClassifier::calculateContentHash(data));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

// The payload's own JSON text, the part of the hash's work that the record does.
void BM_PayloadEncode(benchmark::State& state) {
    ClipboardData data = imagePayload(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(data.encode());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

BENCHMARK(BM_ContentHash)->Arg(1 << 10)->Arg(1 << 20)->Arg(10 << 20)->Unit(benchmark::kMicrosecond);

BENCHMARK(BM_PayloadEncode)->Arg(1 << 10)->Arg(1 << 20)->Arg(10 << 20)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace velmora
