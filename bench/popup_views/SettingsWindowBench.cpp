// Opening the settings window until it has painted for the first time, with the placeholder
// panes this build has (no pane factory). It sits with the Qt benchmarks, which link the views.

#include "app/settings/views/VelmoraSettingsWindow.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/runtime/ManualExecutor.hpp"
#include "tests/app/shell/views/TestApplication.hpp"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>

#include <memory>

namespace velmora {
namespace {

// Notes the first paint of the window.
class FirstPaintWatch final : public QObject {
public:
    bool painted = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) painted = true;
        return QObject::eventFilter(watched, event);
    }
};

void BM_SettingsWindowOpenToFirstPaint(benchmark::State& state) {
    testing::ensureTestApplication();
    ManualExecutor main;
    auto defaults = UserDefaults::makeInMemory();
    defaults->set("selectedSettingsTab", std::string("General"));
    for (auto _ : state) {
        VelmoraSettingsWindow::Sources sources;
        sources.main = &main;
        sources.switches = [] { return AdvancedSyncSectionModel::Switches{false, false}; };
        sources.defaults = defaults.get();
        sources.availability = [] { return SettingsSearchAvailability::everything(); };
        sources.recordTelemetry = [](std::string_view) {};
        auto window = std::make_unique<VelmoraSettingsWindow>(std::move(sources));
        FirstPaintWatch watch;
        window->installEventFilter(&watch);
        window->present();
        QElapsedTimer limit;
        limit.start();
        while (!watch.painted && limit.elapsed() < 5000) QApplication::processEvents(QEventLoop::AllEvents, 5);
        if (!watch.painted) state.SkipWithError("the window never painted");
        state.PauseTiming();
        window.reset();
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SettingsWindowOpenToFirstPaint)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace velmora
