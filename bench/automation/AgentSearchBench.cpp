// Agent search over a history of 10,000 clips: the query filter against the
// redacted texts (every clip screened for secrets), spread over the workers,
// then the first five served and audited.

#include "app/automation/AgentHistory.hpp"
#include "app/automation/AgentToolService.hpp"
#include "app/automation/PDFReader.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/ManualExecutor.hpp"
#include "platform/runtime/ThreadPool.hpp"

#include <benchmark/benchmark.h>

#include <thread>

namespace velmora {
namespace {

// Sizes the history and also feeds the worker count reported below, so the two stay in step.
constexpr int clipCount = 10000;

// Every twentieth clip holds a key, every seventh is a long note cut to a preview.
std::vector<VelmoraItem> makeClips() {
    // The test for twenty comes first, so clip 140, a multiple of both, holds a key and is no
    // note. That gives 500 clips with a key, 1,357 notes and 8,143 plain invoice lines.
    std::vector<VelmoraItem> clips;
    clips.reserve(clipCount);
    for (int i = 0; i < clipCount; ++i) {
        VelmoraItem item;
        item.id = "clip-" + std::to_string(i);
        if (i % 20 == 0) {
            item.content = "deploy credentials AKIAZ7Q2M4R8T1VX6WYB for invoice run " + std::to_string(i);
        } else if (i % 7 == 0) {
            item.content = "Meeting notes " + std::to_string(i) + ": " + std::string(400, 'x') + " invoice follow-up";
            item.preview.isTruncated = true;
        } else {
            item.content = "Invoice " + std::to_string(i) + " for the March order, paid by card ending 4242";
        }
        // For clip 7 the preview is "Meeting notes 7: " and 103 x's, so the word "invoice" is
        // found only in its full content.
        item.preview.text = item.preview.isTruncated ? item.content.substr(0, 120) : item.content;
        clips.push_back(std::move(item));
    }
    return clips;
}

struct SearchRig {
    explicit SearchRig(std::size_t processors) : processors(processors) { Logger::setMinimumLevel(LogLevel::error); }
    // Declared first because the service's initializer below reads it.
    std::size_t processors;

    // Holds no clips, since search() passes them in itself; it still says that it contains any id
    // it is asked about.
    class NoHistory final : public AgentHistory {
    public:
        Counts counts() const override { return {}; }
        bool contains(const std::string&) const override { return true; }
        std::optional<VelmoraItem> lastReachableClip() const override { return std::nullopt; }
        Task<ClipboardData> retrieveClipboardData(std::string) override { co_return ClipboardData{}; }
        Task<std::vector<VelmoraItem>> searchHistory(std::string) override { co_return std::vector<VelmoraItem>{}; }
        std::unordered_set<std::string> allKnownHistoryIDs() const override { return {}; }
        Task<HistoryErasureOutcome> clearHistory(bool) override { co_return HistoryErasureOutcome{}; }
        void pasteClipboardItem(VelmoraItem, ClipboardData, std::function<bool()>) override {}
        std::optional<std::string> clipboardUnavailableReason() const override { return std::nullopt; }
        std::int64_t clipsThatDoNotOpen() const override { return 0; }
    };

    std::unique_ptr<UserDefaults> defaults =
        UserDefaults::makeInMemory({{"velmora.agents.allowed", DefaultsValue(true)}});
    // Audits are only counted, so the cost of storing them is not part of the measured time.
    std::int64_t audits = 0;
    AgentAccessGuard guard{
        AgentAccessGuard::Environment{*defaults, [] { return AdminPolicy{}; },
                                      [this](const std::map<std::string, std::string>&) { ++audits; }, nullptr}};
    ManualExecutor main;
    ThreadPool workers{"bench-workers"};
    NoHistory history;
    PDFReader reader{main, std::chrono::seconds(5),
                     [](const Bytes&, const std::function<bool()>&) { return PDFReader::PDFReading::unreadable(); }};
    // Built from references to the guard, history, reader and pool above, and so destroyed before
    // them.
    AgentToolService service{
        AgentToolService::Services{history, guard, reader, nullptr, nullptr, nullptr, &workers, processors}};
    std::vector<VelmoraItem> clips = makeClips();
    // Filled from the clips, which must therefore be declared before it.
    std::unordered_set<std::string> ids = [this] {
        std::unordered_set<std::string> all;
        for (const auto& clip : clips) all.insert(clip.id);
        return all;
    }();

    AgentToolService::SearchResult search(const std::string& query) {
        // The task runs on the manual executor, which moves only when the loop below drives it.
        // The lambda returns the id set by value, so each call the service makes to it copies
        // 10,000 strings, and that falls within the measured time.
        auto handle =
            spawn(main, service.searchResult(clips, query, 5, AgentAccessGuard::matches, [this] { return ids; }, {}));
        while (!handle.isDone()) {
            // When nothing was ready on the main executor, the workers are still busy, so the
            // thread sleeps briefly instead of spinning. This can add some 50 microseconds or more
            // to a search.
            if (main.runUntilIdle() == 0) std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        return handle.result();
    }
};

// The rig and its clips are built once before the loop, so only the searches are timed.
void BM_AgentSearchWithRedaction(benchmark::State& state) {
    // The processors the filter may count on: 2 gives one worker, 5 or more the full four.
    SearchRig rig(static_cast<std::size_t>(state.range(0)));
    std::int64_t matches = 0;
    for (auto _ : state) {
        const auto result = rig.search("invoice");
        // Each round runs the same query over the same clips, so keeping the last count is enough.
        matches = result.totalMatches;
        benchmark::DoNotOptimize(result);
    }
    state.counters["clips"] = clipCount;
    state.counters["matches"] = static_cast<double>(matches);
    // Asks the service's own slicing function with the same processor count, so the counter
    // follows any change in how the work is divided.
    state.counters["workers"] = static_cast<double>(AgentToolService::slices(clipCount, rig.processors).size());
}
// On a machine with two usable cores both arguments are 2 and the case simply runs twice. Wall
// time is used because the filtering happens on pool threads, whose work the benchmark thread's
// CPU time leaves out.
BENCHMARK(BM_AgentSearchWithRedaction)
    ->Arg(2)
    ->Arg(static_cast<std::int64_t>(ThreadPool::usableCoreCount()))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The redaction alone, on one thread: what each worker does per clip.
void BM_RedactionOfOneClip(benchmark::State& state) {
    const auto clips = makeClips();
    std::size_t i = 0;
    for (auto _ : state) {
        // The index wraps, so iteration 10,000 takes clip 0 again, and a long run averages over
        // the whole mix of keys, notes and invoices.
        benchmark::DoNotOptimize(AgentAccessGuard::redaction(clips[i++ % clips.size()]));
    }
}
BENCHMARK(BM_RedactionOfOneClip)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace velmora
