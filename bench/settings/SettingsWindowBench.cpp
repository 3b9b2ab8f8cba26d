// Opening the settings window until it has painted for the first time, on the General pane as the
// application builds it (its Categories section stands in for the rule list, which is empty on a
// first opening) and on the Hotkeys pane.

#include "app/desktop/hotkeys/GlobalHotkeys.hpp"
#include "app/desktop/hotkeys/KeyboardShortcuts.hpp"
#include "app/popup/PasteStackManager.hpp"
#include "app/settings/views/SettingsPanes.hpp"
#include "app/settings/views/VelmoraSettingsWindow.hpp"
#include "platform/foundation/NotificationCenter.hpp"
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
    // Stays true once set, so each opening needs a watch of its own.
    bool painted = false;

protected:
    // Runs before the window handles the event. The base class returns false, so the paint is only
    // noted and still reaches the window.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) painted = true;
        return QObject::eventFilter(watched, event);
    }
};

// The window and the panes hold pointers and references to these locals, so what they use is
// declared before them and destroyed after them.
void openToFirstPaint(benchmark::State& state, const char* tab) {
    testing::ensureTestApplication();
    ManualExecutor main;
    auto defaults = UserDefaults::makeInMemory();
    // Stored before any window exists, since the window is handed these defaults and no other line
    // here names a pane.
    defaults->set("selectedSettingsTab", std::string(tab));
    NotificationCenter center;
    KeyboardShortcuts shortcuts(*defaults, nullptr, {});
    GlobalHotkeys(shortcuts).registerAll(*defaults, GlobalHotkeys::Handlers{});
    PasteStackManager pasteStack(*defaults);
    SettingsPanes::Sources paneSources;
    paneSources.main = &main;
    paneSources.defaults = defaults.get();
    paneSources.notifications = &center;
    paneSources.pasteStack = &pasteStack;
    paneSources.shortcuts = [&shortcuts] { return &shortcuts; };
    paneSources.hasAccessibility = [] { return true; };
    paneSources.requestAccessibilityPermission = [] {};
    paneSources.applyAppearance = [](AppAppearance) {};
    // Built once outside the loop, so its construction is not timed, while the panes it makes for
    // each window are.
    SettingsPanes panes(std::move(paneSources));
    for (auto _ : state) {
        // Filled anew each round because the window takes it by move.
        VelmoraSettingsWindow::Sources sources;
        sources.main = &main;
        sources.makePane = [&panes](SettingsTab shown) { return panes.makePane(shown); };
        sources.switches = [] { return AdvancedSyncSectionModel::Switches{false, false}; };
        sources.defaults = defaults.get();
        sources.availability = [] { return SettingsSearchAvailability::everything(); };
        sources.recordTelemetry = [](std::string_view) {};
        auto window = std::make_unique<VelmoraSettingsWindow>(std::move(sources));
        FirstPaintWatch watch;
        // Installed before present(), so the first paint cannot slip by unnoted.
        window->installEventFilter(&watch);
        window->present();
        // Bounds the wait at 5 s. Each pass may handle events for about 5 ms, so the measured time
        // can run slightly past the paint.
        QElapsedTimer limit;
        limit.start();
        while (!watch.painted && limit.elapsed() < 5000) QApplication::processEvents(QEventLoop::AllEvents, 5);
        if (!watch.painted) state.SkipWithError("the window never painted");
        // Taking the window down is kept out of the figure.
        state.PauseTiming();
        window.reset();
        QApplication::processEvents();
        // processEvents() leaves deleteLater() objects alone, so they are deleted here; otherwise
        // they would pile up from one round to the next.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
// The string is the value stored under selectedSettingsTab.
void BM_SettingsWindowOpenToFirstPaintOnGeneral(benchmark::State& state) { openToFirstPaint(state, "General"); }
void BM_SettingsWindowOpenToFirstPaintOnHotkeys(benchmark::State& state) { openToFirstPaint(state, "Hotkeys"); }
BENCHMARK(BM_SettingsWindowOpenToFirstPaintOnGeneral)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SettingsWindowOpenToFirstPaintOnHotkeys)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace velmora
