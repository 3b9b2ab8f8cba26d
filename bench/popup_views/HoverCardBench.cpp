// The hover card of a 50 MB clip, on the UI thread: the row's preparation of
// the payload (the clip card built from the clip), and the card's widgets
// built and laid out as the side panel measures and installs them. Each
// iteration is one hover over the clip's row; the whole of it runs on the UI
// thread, so its time is the time the popup is unresponsive.

#include "app/model/VelmoraItem.hpp"
#include "app/popup/hover/ClipHoverCardModel.hpp"
#include "app/popup/list/PopupRowHoverPreview.hpp"
#include "app/popup/views/HoverSideCardView.hpp"
#include "platform/runtime/ManualExecutor.hpp"
#include "tests/app/history/HistoryTestSupport.hpp"
#include "tests/app/shell/views/TestApplication.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

namespace velmora {
namespace {

VelmoraItem hoverBenchClip(std::size_t bytes, const std::string& line) {
    VelmoraItem item = testing::clip("big", 10, static_cast<std::int64_t>(bytes));
    std::string text;
    text.reserve(bytes + line.size());
    while (text.size() < bytes) text += line;
    item.content = std::move(text);
    item.preview.text = item.content.substr(0, 200);
    return item;
}

const VelmoraItem& fiftyMegabyteProse() {
    static const VelmoraItem item =
        hoverBenchClip(50'000'000, "The quarterly figures go out on Friday; please check sections two and three.\n");
    return item;
}

const VelmoraItem& fiftyMegabyteJSON() {
    static const VelmoraItem item = [] {
        VelmoraItem json = hoverBenchClip(50'000'000, R"({"id":1,"name":"item","tags":["alpha","beta"]},)");
        json.content = "[" + json.content + "{}]";
        json.preview.text = json.content.substr(0, 200);
        return json;
    }();
    return item;
}

// The row's part: from the end of the hover delay to the payload handed up.
void BM_RowPreparesCardFor50MBClip(benchmark::State& state) {
    const VelmoraItem& item = fiftyMegabyteProse();
    ManualExecutor main;
    for (auto _ : state) {
        std::optional<PopupHoverPreviewPayload> reported;
        PopupRowHoverPreview::Services services;
        services.main = &main;
        PopupRowHoverPreview preview(services, [&](const auto& payload) { reported = payload; });
        preview.setRow({item, {}, false});
        preview.hoverChanged(true, PopupHoverRowFrame{0, 100, 400, 44});
        const auto start = std::chrono::steady_clock::now();
        main.advance(PopupRowHoverPreview::hoverDelay);
        const auto end = std::chrono::steady_clock::now();
        if (!reported || !reported->content.clipCard) state.SkipWithError("no card reported");
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
}
BENCHMARK(BM_RowPreparesCardFor50MBClip)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ClipCardModelFor50MBText(benchmark::State& state) {
    const VelmoraItem& item = fiftyMegabyteProse();
    for (auto _ : state) benchmark::DoNotOptimize(ClipHoverCardModel::build(item, {}));
}
BENCHMARK(BM_ClipCardModelFor50MBText)->Unit(benchmark::kMillisecond);

void BM_ClipCardModelFor50MBJSON(benchmark::State& state) {
    const VelmoraItem& item = fiftyMegabyteJSON();
    for (auto _ : state) benchmark::DoNotOptimize(ClipHoverCardModel::build(item, {}));
}
BENCHMARK(BM_ClipCardModelFor50MBJSON)->Unit(benchmark::kMillisecond);

// The panel's part: the card built twice (measured, then installed) from the payload.
void BM_CardWidgetsFor50MBClip(benchmark::State& state) {
    testing::ensureTestApplication();
    const VelmoraItem& item = fiftyMegabyteProse();
    PopupHoverCardRequest request;
    request.content.kind = PopupHoverPreviewPayload::Kind::clip;
    request.content.clipCard = std::make_shared<const ClipHoverCardModel>(ClipHoverCardModel::build(item, {}));
    request.itemID = item.id;
    const auto colors = HoverCardColors::forScheme(ColorScheme::light, ColorSchemeContrast::standard);
    for (auto _ : state) {
        PopupHoverSideCardView measured(request, {}, colors);
        PopupHoverSideCardView shown(request, {}, colors);
        benchmark::DoNotOptimize(measured.sizeHint());
        benchmark::DoNotOptimize(shown.sizeHint());
    }
}
BENCHMARK(BM_CardWidgetsFor50MBClip)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace velmora
