// The first-run window: from nothing to its first frame (the flow model and the window made,
// shown, and drawn once into a picture), and one frame of the page slide between two steps.
// Target: the first frame within 200 ms on two cores.

#include "app/onboarding/OnboardingFlowModel.hpp"
#include "app/onboarding/views/OnboardingWindow.hpp"
#include "tests/app/onboarding/OnboardingFlowRig.hpp"
#include "tests/app/shell/views/TestApplication.hpp"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>

#include <memory>

namespace velmora {
namespace {

QImage windowBenchFrame(QWidget& window) {
    QImage frame(window.size() * window.devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(window.devicePixelRatioF());
    window.render(&frame);
    return frame;
}

void BM_OnboardingWindowFirstFrame(benchmark::State& state) {
    testing::ensureTestApplication();
    for (auto _ : state) {
        testing::OnboardingFlowRig rig;
        rig.model = std::make_unique<OnboardingFlowModel>(rig.environment(), rig.options);
        auto window = std::make_unique<OnboardingWindow>(*rig.model, &rig.keys);
        window->show();
        const QImage frame = windowBenchFrame(*window);
        benchmark::DoNotOptimize(frame.constBits());
        state.PauseTiming();
        window.reset();
        rig.model.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OnboardingWindowFirstFrame)->Unit(benchmark::kMillisecond);

// One frame while the smart-history step slides in over the welcome step.
void BM_OnboardingPageSlideFrame(benchmark::State& state) {
    testing::ensureTestApplication();
    testing::OnboardingFlowRig rig;
    rig.options.reduceMotion = false;
    rig.model = std::make_unique<OnboardingFlowModel>(rig.environment(), rig.options);
    OnboardingWindow window(*rig.model, &rig.keys);
    window.show();
    QApplication::processEvents();
    rig.model->primaryAction();
    if (!window.isTransitioning()) {
        state.SkipWithError("no page transition started");
        return;
    }
    for (auto _ : state) {
        const QImage frame = windowBenchFrame(window);
        benchmark::DoNotOptimize(frame.constBits());
    }
}
BENCHMARK(BM_OnboardingPageSlideFrame)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace velmora
