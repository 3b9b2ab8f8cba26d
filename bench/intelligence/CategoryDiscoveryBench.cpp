/*
 * Times the clustering of clip embeddings at two scales, using synthetic vectors with a known
 * structure. Topic centres are drawn first, then each clip is placed near a centre or, at a fixed
 * interval, at random. A generator with a constant seed feeds both, so results can be compared
 * between runs, and building the items stays outside the timed loops.
 */
#include "app/intelligence/categories/CategoryDiscoveryEngine.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using velmora::CategoryDiscoveryEngine::ClusteringItem;

// A fixed generator: the same clips on every run.
struct DiscoveryBenchRandom {
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    float next() { // in [-1, 1)
        // The multiplication wraps modulo 2^64, which is well defined for unsigned integers.
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        // The shift keeps the top 24 bits, which a float holds exactly. A value of 8388608 gives
        // 8388608 / 8388608 - 1 = 0, and the largest, 16777215, stays just below 1.
        return static_cast<float>(state >> 40) / static_cast<float>(1ull << 23) - 1.0f;
    }
};

// `count` clips with sentence embeddings of `dimension` floats: most around one
// of `themes` topics, one in `outlierEvery` a stray of its own.
std::vector<ClusteringItem> embeddedClips(std::size_t count, std::size_t dimension, std::size_t themes,
                                          std::size_t outlierEvery) {
    DiscoveryBenchRandom random;
    std::vector<std::vector<float>> centres(themes, std::vector<float>(dimension));
    for (auto& centre : centres) {
        for (float& value : centre) value = random.next();
    }
    std::vector<ClusteringItem> items;
    items.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        std::vector<float> vector(dimension);
        // The zero test comes first, so 0 turns strays off without a division by zero. With 10,000
        // clips and 50, the strays are clips 0, 50, 100 and so on, 200 in all.
        const bool outlier = outlierEvery != 0 && i % outlierEvery == 0;
        const std::vector<float>& centre = centres[i % themes];
        for (std::size_t d = 0; d < dimension; ++d) {
            // Noise moves a coordinate by at most 0.35 from its centre: 0.5 lands between 0.15 and
            // 0.85. Both branches draw one number, so changing the stray interval does not shift
            // the random sequence.
            vector[d] = outlier ? random.next() : centre[d] + 0.35f * random.next();
        }
        items.push_back({"clip-" + std::to_string(i), std::move(vector)});
    }
    return items;
}

void BM_DiscoveryClusters10000(benchmark::State& state) {
    const auto dimension = static_cast<std::size_t>(state.range(0));
    const std::vector<ClusteringItem> items = embeddedClips(10'000, dimension, 24, 50);
    std::size_t found = 0;
    for (auto _ : state) {
        const auto clusters = velmora::CategoryDiscoveryEngine::clusters(items, 5, 0.75f);
        found = clusters.size();
        benchmark::DoNotOptimize(clusters.data());
    }
    state.counters["clusters"] = static_cast<double>(found);
}
BENCHMARK(BM_DiscoveryClusters10000)->Arg(128)->Arg(512)->Unit(benchmark::kMillisecond);

// The discovery pass's own window: 100 clips.
void BM_DiscoveryClusters100(benchmark::State& state) {
    const std::vector<ClusteringItem> items = embeddedClips(100, 512, 6, 10);
    for (auto _ : state) benchmark::DoNotOptimize(velmora::CategoryDiscoveryEngine::clusters(items, 5, 0.75f));
}
BENCHMARK(BM_DiscoveryClusters100)->Unit(benchmark::kMicrosecond);

} // namespace
