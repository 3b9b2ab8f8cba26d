#include "app/crypto/EncryptionManager.hpp"
#include "app/crypto/storage/SecureStorageManager.hpp"
#include "app/history/ClipSecretCheck.hpp"
#include "app/history/HeaderTableIndex.hpp"
#include "app/history/HistoryComponents.hpp"
#include "app/history/HistoryStoreRowWriter.hpp"
#include "app/popup/ClipboardPopupViewModel.hpp"
#include "app/popup/PopupListPane.hpp"
#include "app/popup/PopupRowCaches.hpp"
#include "app/popup/RowShapeClassification.hpp"
#include "app/shell/PopupHistoryAdapter.hpp"
#include "bench/support/InMemoryManagerRig.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/runtime/ManualClock.hpp"
#include "platform/runtime/ManualExecutor.hpp"
#include "tests/app/history/HistoryTestSupport.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include <benchmark/benchmark.h>

namespace velmora {
namespace {

// 32 mixed letters and digits made up at run time, so the source holds no credential.
std::string tokenLike(int seed) {
    static constexpr std::string_view alphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    std::string token;
    std::uint32_t state = static_cast<std::uint32_t>(seed) * 2654435761U + 12345U;
    while (token.size() < 32) {
        state = state * 1664525U + 1013904223U;
        token.push_back(alphabet[(state >> 16) % alphabet.size()]);
    }
    return token;
}

// A clipboard manager holding `count` loaded clips in memory: text of a few
// hundred characters, links, code, a few long clips and a token-like string
// in one clip of fifty.
struct WarmupHarness : bench::InMemoryManagerRig {
    explicit WarmupHarness(int count) {
        startManager();
        std::vector<VelmoraItem> items;
        items.reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            VelmoraItem item = InMemoryManagerRig::meetingNote(i);
            if (i % 9 == 1) {
                item.contentTypes = {ClipboardContentType::url};
                item.content = "https://example.com/articles/" + std::to_string(i);
            } else if (i % 11 == 2) {
                item.content = "for (int k = 0; k < " + std::to_string(i) + "; ++k) { total += values[k]; }";
            } else if (i % 50 == 3) {
                item.content += " export API_TOKEN=" + tokenLike(i);
            } else if (i % 500 == 4) {
                item.content = std::string(40'000, 'a') + " long clip";
            }
            item.preview.text = item.content.substr(0, 120);
            items.push_back(std::move(item));
        }
        manager->adoptLoadedItems(std::move(items));
    }

    // A new model, with cold caches, whose first pass is queued.
    std::unique_ptr<ClipboardPopupViewModel> makeModel() {
        ClipboardPopupViewModel::Dependencies popup(main, clock, PopupHistoryAdapter::make(*parts));
        popup.userDefaults = defaults.get();
        popup.warmsCachesOffMain = true;
        popup.background = &background;
        popup.classifyRowContent = RowShapeClassification::classifyContent;
        return std::make_unique<ClipboardPopupViewModel>(std::move(popup));
    }

    // Runs the queued pass to its end: classification on the background executor, landing on main.
    void runPass(ClipboardPopupViewModel& model) {
        const auto passes = model.listPane().rowCaches().workCounters().cacheWarmupPasses;
        while (model.listPane().rowCaches().workCounters().cacheWarmupPasses == passes) {
            const std::size_t ran = main.runUntilIdle() + background.runUntilIdle();
            if (ran == 0) break;
        }
    }

    std::unique_ptr<UserDefaults> defaults = UserDefaults::makeInMemory();
};

// A whole warm-up pass over cold caches: every clip scanned for secrets,
// categorised and classified, in hops landed one by one.
void BM_WarmupPass(benchmark::State& state) {
    WarmupHarness harness(static_cast<int>(state.range(0)));
    std::int64_t hops = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto model = harness.makeModel();
        state.ResumeTiming();
        harness.runPass(*model);
        state.PauseTiming();
        hops = model->listPane().rowCaches().workCounters().cacheWarmupHops;
        model.reset();
        harness.main.runUntilIdle();
        state.ResumeTiming();
    }
    state.counters["hops"] = static_cast<double>(hops);
    state.counters["clips/s"] =
        benchmark::Counter(static_cast<double>(state.range(0)), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_WarmupPass)->Arg(10'000)->Unit(benchmark::kMillisecond);

// The pass after one new copy: only the new clip is cold.
void BM_WarmupPassAfterANewCopy(benchmark::State& state) {
    WarmupHarness harness(static_cast<int>(state.range(0)));
    auto model = harness.makeModel();
    harness.runPass(*model);
    int copies = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ++copies;
        harness.manager->insertIntoHistory(testing::clip("new-" + std::to_string(copies), 1e6 + copies));
        state.ResumeTiming();
        harness.runPass(*model);
    }
}
BENCHMARK(BM_WarmupPassAfterANewCopy)->Arg(10'000)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace velmora
