#include "app/history/ClipboardWriteRelay.hpp"
#include "app/popup/ClipboardPopupViewModel.hpp"
#include "app/popup/PopupDisplayList.hpp"
#include "app/popup/PopupItemAction.hpp"
#include "app/popup/PopupItemActions.hpp"
#include "app/popup/PopupSelection.hpp"
#include "app/shell/PopupHistoryAdapter.hpp"
#include "bench/support/InMemoryManagerRig.hpp"
#include "platform/pasteboard/MemoryPasteboard.hpp"
#include "platform/pasteboard/PasteboardTypes.hpp"
#include "platform/runtime/JoinHandle.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <set>
#include <span>
#include <stdexcept>

namespace velmora {
namespace {

constexpr int multiClipBenchClips = 50;
constexpr std::size_t multiClipBenchClipBytes = 100 * 1024;

// About 100 KB of plain prose, different for every clip.
std::string multiClipBenchText(int i) {
    const std::string sentence = "Paragraph " + std::to_string(i) +
                                 ": the minutes of the design review list the open questions, who owns each one "
                                 "and when the answers are due; the budget table follows below.\n";
    std::string text;
    text.reserve(multiClipBenchClipBytes + sentence.size());
    while (text.size() < multiClipBenchClipBytes) text += sentence;
    text.resize(multiClipBenchClipBytes);
    return text;
}

// A popup over 50 loaded text clips of 100 KB each, all multi-selected,
// copied as one text to an in-memory clipboard. With `sealed` the clips'
// content is not in memory and each text is read from its sealed payload.
struct MultiClipHarness : bench::InMemoryManagerRig {
    explicit MultiClipHarness(bool sealed) {
        HistoryComponents::OperationServices services;
        services.clipboard = &clipboard;
        startManager(false, std::move(services));
        std::vector<VelmoraItem> items;
        for (int i = 0; i < multiClipBenchClips; ++i) {
            VelmoraItem item = testing::clip("clip-" + std::to_string(i), 1000 + i, multiClipBenchClipBytes);
            const std::string text = multiClipBenchText(i);
            item.preview.text = text.substr(0, 120);
            if (sealed) {
                ClipboardData data;
                data.text = text;
                data.contentTypes = {ClipboardContentType::text};
                const std::string json = data.encode();
                auto record =
                    encryption.encrypt(std::span(reinterpret_cast<const std::uint8_t*>(json.data()), json.size()));
                auto write = spawn(main, storage.performDirectWrite(std::move(record), item.id));
                drain();
                write.result();
                item.content.clear();
            } else {
                item.content = text;
            }
            ids.insert(item.id);
            items.push_back(std::move(item));
        }
        manager->adoptLoadedItems(std::move(items));
        ClipboardPopupViewModel::Dependencies popup(main, clock, PopupHistoryAdapter::make(*parts));
        popup.userDefaults = defaults.get();
        // The secret checks run where the app runs them: on the background executor.
        popup.background = &background;
        model = std::make_unique<ClipboardPopupViewModel>(std::move(popup));
        drain();
    }

    // Runs every queue until all are idle; the time spent running the main executor is
    // added to `mainThread`, which is what the user would wait on.
    void drain() {
        for (;;) {
            const auto started = std::chrono::steady_clock::now();
            std::size_t ran = main.runUntilIdle();
            mainThread += std::chrono::steady_clock::now() - started;
            ran += background.runUntilIdle() + writeQueue.runUntilIdle() + storeQueue.runUntilIdle();
            if (ran == 0) return;
        }
    }

    // One copy of the whole selection: resolve every text, join, write the clipboard.
    std::size_t copySelection() {
        model->selection().setMultiSelection(ids);
        model->itemActions().perform(PopupItemAction::copySelection(multiClipBenchClips),
                                     model->displayList().displayItems().front());
        drain();
        // The copy banner's timer, so that timers do not pile up.
        main.advance(PopupItemActions::confirmationDisplayTime);
        const auto copied = pasteboard.string(PasteboardTypes::plainTextUTF8);
        if (!copied) throw std::runtime_error("the selection was not copied");
        return copied->size();
    }

    MemoryPasteboard pasteboard;
    ClipboardWriteRelay clipboard{pasteboard};
    std::chrono::steady_clock::duration mainThread{};
    std::set<std::string> ids;
    std::unique_ptr<UserDefaults> defaults = UserDefaults::makeInMemory();
    std::unique_ptr<ClipboardPopupViewModel> model;
};

void runMultiClipCopy(benchmark::State& state, bool sealed) {
    MultiClipHarness harness(sealed);
    std::size_t bytes = 0;
    harness.mainThread = {};
    for (auto _ : state) {
        bytes = harness.copySelection();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["joinedMB"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
    // Of each copy, the time the main thread was busy (the rest ran in the background).
    state.counters["mainThreadMs"] =
        std::chrono::duration<double, std::milli>(harness.mainThread).count() / static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes));
}

// Texts already in memory: the secret checks and the join.
void BM_MultiClipCopyLoaded(benchmark::State& state) { runMultiClipCopy(state, false); }
BENCHMARK(BM_MultiClipCopyLoaded)->Unit(benchmark::kMillisecond);

// Texts read from sealed payloads (the storage's read cache is warm after the
// first round, so each round decrypts and decodes every payload).
void BM_MultiClipCopySealed(benchmark::State& state) { runMultiClipCopy(state, true); }
BENCHMARK(BM_MultiClipCopySealed)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace velmora
