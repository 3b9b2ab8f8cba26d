// The detail pane opening on a big clip: a 1 MB text and a 10 MB JSON
// document. "firstPaintMs" is the time from handing the pane its clip to the
// end of its first picture; "longestBlockMs" is the longest the UI thread was
// busy without turning its event loop, from that hand-over until the pane has
// settled (the JSON's pretty form arrives from the background and is shown).

#include "app/model/VelmoraItem.hpp"
#include "app/popup/detail/DetailPaneServices.hpp"
#include "app/popup/detail/DetailPreviewPanel.hpp"
#include "app/popup/views/DetailPreviewPanelView.hpp"
#include "platform/qt/QtMainExecutor.hpp"
#include "platform/runtime/ThreadPool.hpp"
#include "tests/app/history/HistoryTestSupport.hpp"
#include "tests/app/shell/views/TestApplication.hpp"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <string>

namespace velmora {
namespace {

// About `bytes` of prose in lines of a sentence each.
std::string detailBenchText(std::size_t bytes) {
    const std::string line = "The quarterly figures go out on Friday; please check sections two and three.\n";
    std::string text;
    text.reserve(bytes + line.size());
    while (text.size() < bytes) text += line;
    return text;
}

// About `bytes` of minified JSON: an array of small records on one line.
std::string detailBenchJSON(std::size_t bytes) {
    std::string text = "[";
    text.reserve(bytes + 128);
    for (int i = 0; text.size() < bytes; ++i) {
        if (i > 0) text += ',';
        text += R"({"id":)" + std::to_string(i) + R"(,"name":"item )" + std::to_string(i) +
                R"(","tags":["alpha","beta"],"price":12.5,"active":true})";
    }
    text += "]";
    return text;
}

struct DetailPaneHarness {
    DetailPaneHarness() {
        testing::ensureTestApplication();
        services.main = &main;
        services.background = &background;
    }

    DetailPreviewPanel panelFor(std::string content) {
        DetailPreviewPanel panel;
        panel.item = testing::clip("big", 1000, static_cast<std::int64_t>(content.size()));
        panel.item.content = std::move(content);
        panel.onClose = [] {};
        panel.onCopyText = [](const std::string&) {};
        return panel;
    }

    QtMainExecutor main;
    ThreadPool background{"DetailPaneBench", 2};
    DetailPaneServices services;
};

// Opens the pane on `content` and watches the UI thread until `settle` ms pass.
void runDetailPaneOpen(benchmark::State& state, const std::string& content, int settle) {
    DetailPaneHarness harness;
    double worstFirstPaint = 0;
    double worstBlock = 0;
    for (auto _ : state) {
        auto panel = harness.panelFor(content);
        auto view = std::make_unique<DetailPreviewPanelView>(harness.services);
        view->resize(DetailPreviewPanelView::paneWidth, 594);
        QElapsedTimer clock;
        clock.start();
        view->present(panel);
        view->show();
        view->repaint();
        const double firstPaint = double(clock.nsecsElapsed()) / 1e6;
        worstFirstPaint = std::max(worstFirstPaint, firstPaint);

        // A 1 ms heartbeat: the longest gap between its beats is the longest block.
        double longest = firstPaint;
        qint64 last = clock.nsecsElapsed();
        QTimer heartbeat;
        heartbeat.setInterval(1);
        QObject::connect(&heartbeat, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            longest = std::max(longest, double(now - last) / 1e6);
            last = now;
        });
        heartbeat.start();
        while (clock.elapsed() < settle) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            const qint64 now = clock.nsecsElapsed();
            longest = std::max(longest, double(now - last) / 1e6);
            last = now;
            view->repaint();
        }
        heartbeat.stop();
        worstBlock = std::max(worstBlock, longest);
        state.SetIterationTime(firstPaint / 1000.0);
        view.reset();
        QCoreApplication::processEvents();
    }
    state.counters["firstPaintMs"] = worstFirstPaint;
    state.counters["longestBlockMs"] = worstBlock;
    state.counters["bytes"] = double(content.size());
}

void BM_DetailPaneOpensOn1MBText(benchmark::State& state) {
    runDetailPaneOpen(state, detailBenchText(1'000'000), 1500);
}
BENCHMARK(BM_DetailPaneOpensOn1MBText)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// A clip of one long line, as a copied key blob or minified script is.
void BM_DetailPaneOpensOn1MBSingleLine(benchmark::State& state) {
    std::string line;
    line.reserve(1'000'000);
    while (line.size() < 1'000'000) line += "QmFzZTY0IGJsb2Igb2YgYSBjb3BpZWQga2V5IHdpdGhvdXQgYSBicmVhaw ";
    runDetailPaneOpen(state, line, 1500);
}
BENCHMARK(BM_DetailPaneOpensOn1MBSingleLine)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_DetailPaneOpensOn10MBJSON(benchmark::State& state) {
    runDetailPaneOpen(state, detailBenchJSON(10'000'000), 6000);
}
BENCHMARK(BM_DetailPaneOpensOn10MBJSON)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace velmora
