#include "app/crypto/EncryptionManager.hpp"
#include "app/crypto/storage/SecureStorageManager.hpp"
#include "app/history/ClipSecretCheck.hpp"
#include "app/history/HeaderTableIndex.hpp"
#include "app/history/HistoryComponents.hpp"
#include "app/history/HistoryStoreRowWriter.hpp"
#include "app/model/PopupVisibilityRoad.hpp"
#include "app/popup/ClipboardPopupViewModel.hpp"
#include "app/popup/PopupDisplayList.hpp"
#include "app/popup/PopupListFilters.hpp"
#include "app/popup/PopupListPane.hpp"
#include "app/popup/PopupListSearch.hpp"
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

// A popup view model over a clipboard manager holding `count` loaded clips
// in memory: mostly text of a few hundred characters, with links, images,
// snippets and a few pinned clips among them; one clip in a hundred holds
// the word "quartz".
struct PopupHarness : bench::InMemoryManagerRig {
    explicit PopupHarness(int count) {
        startManager();
        std::vector<VelmoraItem> items;
        items.reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            VelmoraItem item = InMemoryManagerRig::meetingNote(i);
            item.accessCount = i % 7;
            if (i % 100 == 42) item.content += " quartz";
            if (i % 9 == 1) {
                item.contentTypes = {ClipboardContentType::url};
                item.content = "https://example.com/articles/" + std::to_string(i);
            } else if (i % 13 == 2) {
                item.contentTypes = {ClipboardContentType::image};
                item.content.clear();
            } else if (i % 50 == 3) {
                item.kind = ClipboardItemKind::authored;
            }
            if (i % 2000 == 5) {
                item.isPinned = true;
                item.pinnedAt = Date(500 + i);
            }
            item.preview.text = item.content.substr(0, 120);
            items.push_back(std::move(item));
        }
        manager->adoptLoadedItems(std::move(items));
        ClipboardPopupViewModel::Dependencies popup(main, clock, PopupHistoryAdapter::make(*parts));
        popup.userDefaults = defaults.get();
        popup.popupVisibility = &popupVisibility;
        model = std::make_unique<ClipboardPopupViewModel>(std::move(popup));
        main.runUntilIdle();
    }

    void search(const std::string& text) {
        model->listPane().search().setSearchText(text);
        main.advance(PopupListSearch::searchPause);
        main.runUntilIdle();
    }

    std::unique_ptr<UserDefaults> defaults = UserDefaults::makeInMemory();
    // Where the popup's showings reach the model; it outlives the model.
    PopupVisibilityRoad popupVisibility;
    std::unique_ptr<ClipboardPopupViewModel> model;
};

// Rebuilding the idle list (nothing typed, no filter): the first 200 rows.
void BM_UpdateFilteredItemsIdle(benchmark::State& state) {
    PopupHarness harness(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        harness.model->displayList().updateFilteredItems();
        benchmark::DoNotOptimize(harness.model->displayList().displayItems().data());
    }
    state.counters["rows"] = static_cast<double>(harness.model->displayList().displayItems().size());
}
BENCHMARK(BM_UpdateFilteredItemsIdle)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

// Rebuilding with a keyword typed (no semantic search): the loaded clips'
// keyword index, already warm, narrows the candidates.
void BM_UpdateFilteredItemsKeyword(benchmark::State& state) {
    PopupHarness harness(static_cast<int>(state.range(0)));
    harness.search("quartz");
    for (auto _ : state) {
        harness.model->displayList().updateFilteredItems();
        benchmark::DoNotOptimize(harness.model->displayList().displayItems().data());
    }
    state.counters["rows"] = static_cast<double>(harness.model->displayList().displayItems().size());
}
BENCHMARK(BM_UpdateFilteredItemsKeyword)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

// Opening the popup after a session that left a search and a sort order:
// the reset of the session and the first list.
void BM_PopupOpen(benchmark::State& state) {
    PopupHarness harness(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        harness.search("quartz");
        harness.model->listPane().filters().setSortOrder(PopupSortOrder::sizeAscending);
        state.ResumeTiming();
        harness.popupVisibility.popupWillShow(PopupShowing{});
        benchmark::DoNotOptimize(harness.model->displayList().displayItems().data());
    }
    state.counters["rows"] = static_cast<double>(harness.model->displayList().displayItems().size());
}
BENCHMARK(BM_PopupOpen)->Arg(10'000)->Unit(benchmark::kMillisecond);

// Opening the popup again with nothing changed since the last showing: the
// session is already at rest and the clips are the same.
void BM_PopupOpenWithNothingChanged(benchmark::State& state) {
    PopupHarness harness(static_cast<int>(state.range(0)));
    harness.popupVisibility.popupWillShow(PopupShowing{});
    for (auto _ : state) {
        harness.popupVisibility.popupWillShow(PopupShowing{});
        benchmark::DoNotOptimize(harness.model->displayList().displayItems().data());
    }
    state.counters["rows"] = static_cast<double>(harness.model->displayList().displayItems().size());
}
BENCHMARK(BM_PopupOpenWithNothingChanged)->Arg(100'000)->Unit(benchmark::kMillisecond);

// The same right after a new copy, when the view model first takes the new
// list of clips.
void BM_PopupOpenAfterANewCopy(benchmark::State& state) {
    PopupHarness harness(static_cast<int>(state.range(0)));
    int copies = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ++copies;
        harness.manager->insertIntoHistory(testing::clip("new-" + std::to_string(copies), 1e6 + copies));
        state.ResumeTiming();
        harness.popupVisibility.popupWillShow(PopupShowing{});
        benchmark::DoNotOptimize(harness.model->displayList().displayItems().data());
    }
}
BENCHMARK(BM_PopupOpenAfterANewCopy)->Arg(10'000)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace velmora
