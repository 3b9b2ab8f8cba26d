// The longest frame of the onboarding illustrations' motion: each run builds the illustration as
// its step shows it, lets it appear and paints every frame of its animation at 60 frames a second
// into a 2x image, as a HiDPI screen draws it. "longestFrameMs" is the slowest of those frames
// (the first visible one builds the card's shadow; the process's font and icon caches are warm,
// as the window's other views fill them first), "frames" how many were painted; the time per
// iteration is the whole animation's painting. The target is 16 ms for the longest frame on two
// cores (`taskset -c 0,1`).

#include "app/onboarding/OnboardingPalette.hpp"
#include "app/onboarding/views/FirstItemCardView.hpp"
#include "app/onboarding/views/MiniHistoryCardView.hpp"
#include "app/onboarding/views/SecuritySealView.hpp"
#include "app/onboarding/views/ShortcutDemoView.hpp"
#include "app/onboarding/views/VaultMarkView.hpp"
#include "platform/pasteboard/MemoryPasteboard.hpp"
#include "platform/pasteboard/PasteboardTypes.hpp"
#include "platform/runtime/ManualExecutor.hpp"
#include "tests/app/shell/views/TestApplication.hpp"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QImage>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>

namespace velmora {
namespace {

constexpr double illustrationBenchFrame = 1.0 / 60.0;

void illustrationBenchApplication() {
    // Every widget paints at twice its size, caches (shadow, blur) included.
    setenv("QT_SCALE_FACTOR", "2", 1);
    testing::ensureTestApplication();
}

struct IllustrationRun {
    ManualExecutor main;
    MemoryPasteboard pasteboard;
    std::unique_ptr<QWidget> widget;
};

using MakeIllustration = std::function<void(IllustrationRun&)>;

void paintIllustrationFrames(IllustrationRun& run, QImage& image, double seconds, double& longest, int& frames) {
    frames = 0;
    for (double at = 0; at <= seconds; at += illustrationBenchFrame) {
        QElapsedTimer timer;
        timer.start();
        image.fill(Qt::transparent);
        run.widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        longest = std::max(longest, static_cast<double>(timer.nsecsElapsed()) / 1e6);
        ++frames;
        run.main.advance(
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(illustrationBenchFrame)));
    }
}

void playIllustration(benchmark::State& state, const MakeIllustration& make, double seconds) {
    illustrationBenchApplication();
    {
        // Once untimed: the process-wide font and icon caches are filled by the window's other
        // views long before an illustration moves.
        IllustrationRun warm;
        make(warm);
        QImage image(warm.widget->size() * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        warm.widget->show();
        double ignored = 0;
        int count = 0;
        paintIllustrationFrames(warm, image, seconds, ignored, count);
    }
    double longest = 0;
    int frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        IllustrationRun run;
        make(run);
        QImage image(run.widget->size() * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        run.widget->show();
        state.ResumeTiming();
        paintIllustrationFrames(run, image, seconds, longest, frames);
        benchmark::DoNotOptimize(image.constBits());
        state.PauseTiming();
        run.widget.reset();
        state.ResumeTiming();
    }
    state.counters["longestFrameMs"] = longest;
    state.counters["frames"] = frames;
}

void BM_MiniHistoryCardEntranceAndMask(benchmark::State& state) {
    playIllustration(state, [](IllustrationRun& run) {
        run.widget = std::make_unique<MiniHistoryCardView>(run.main, OnboardingPalette::dark(), false,
                                                           [](const std::string&) {});
    }, 1.3);
}
BENCHMARK(BM_MiniHistoryCardEntranceAndMask)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_FirstItemCardDropWithSecret(benchmark::State& state) {
    playIllustration(state, [](IllustrationRun& run) {
        // A long text with a key in it, which the history found: masked on appearance, then dropped.
        std::string text(2000, 'a');
        text += " token gh" + std::string("p_") + std::string(36, 'Z');
        NewestHistoryClip newest = [text] { return std::optional<FirstHistoryClip>(FirstHistoryClip{text, true}); };
        run.widget = std::make_unique<FirstItemCardView>(run.main, std::move(newest), OnboardingPalette::light(), false);
    }, 1.0);
}
BENCHMARK(BM_FirstItemCardDropWithSecret)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_WelcomeVaultMarkSealing(benchmark::State& state) {
    playIllustration(state, [](IllustrationRun& run) {
        run.widget = std::make_unique<VaultMarkView>(run.main, 138, VaultMarkPhase::sealed, true, false);
    }, 1.2);
}
BENCHMARK(BM_WelcomeVaultMarkSealing)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_SecuritySealClosing(benchmark::State& state) {
    playIllustration(state, [](IllustrationRun& run) {
        run.widget = std::make_unique<SecuritySealView>(run.main, OnboardingPalette::light(), false);
    }, 1.0);
}
BENCHMARK(BM_SecuritySealClosing)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_ShortcutDemoOpening(benchmark::State& state) {
    playIllustration(state, [](IllustrationRun& run) {
        auto demo = std::make_unique<ShortcutDemoView>(run.main, OnboardingPalette::dark(), false, false);
        demo->setOpen(true);
        run.widget = std::move(demo);
    }, 1.0);
}
BENCHMARK(BM_ShortcutDemoOpening)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
} // namespace velmora
