// The memory ten large pictures' captures leave behind: the real velmora executable on a desktop
// of its own is given ten photos (a PNG of noise over gradients, as a photo compresses; 3840×2160,
// 5120×2880 and 7680×4320 in turn) copied with xclip, one at a time, each once the one before has
// its copy outcome, its row's picture and its text recognition in the log. Once the last has
// settled, the process's resident memory (VmRSS) is read; then it quits, starts again on the same
// data folder and its resident memory is read once it has settled as long. The figures are the
// two, their ratio and difference, against the aim of the relaunch plus 64 MiB, and the peak
// (VmHWM) of the captures. Needs a display and a keyring: run it under scripts/with-session.
// VELMORA_BENCH_EXECUTABLE measures another build.
//
//   velmora_bench_CapturePicturesMemoryBench --benchmark_counters_tabular=true
// Qt first: the desktop's X11 headers define names Qt's own headers use.
#include <QImage>
#include <QImageWriter>

#include "bench/support/BenchPictures.hpp"
#include "bench/support/PicturesApplication.hpp"
#include "bench/support/ProcessStatus.hpp"
#include "tests/app/shell_process/PrivateDesktop.hpp"
#include "tests/app/shell_process/VelmoraProcess.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <sys/stat.h>

namespace velmora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// After the last line a capture or a launch logs, the time its freeing and any other work take to end.
constexpr auto captureSettlingTime = 8s;

// Copies each picture as another program does and waits until its capture has run its course:
// the outcome, the row's picture and the text recognition.
bool copyPicturesAndSettle(bench::PicturesApplication& application, const std::vector<fs::path>& pictures) {
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        if (!application.copyPicture(pictures[i])) return false;
        const std::string which = "picture " + std::to_string(i);
        auto& app = application.app();
        if (!app.waitForLine("Copy outcome: saved", 120s, i + 1)) return application.told(which + " was not kept");
        if (!app.waitForLine("thumbnail.load end", 120s, i + 1))
            return application.told(which + "'s row picture was not read");
        if (!app.waitForLine("ocr.recognize end", 300s, i + 1))
            return application.told(which + " was not read for text");
    }
    return true;
}

void BM_ResidentAfterTenLargeCapturesBesideARelaunch(benchmark::State& state) {
    if (!std::getenv("VELMORA_KEYRING_AVAILABLE") || !testing::PrivateDesktop::available()) {
        state.SkipWithError("needs Xvfb, openbox and a keyring: run under scripts/with-session");
        return;
    }
    const std::vector<std::pair<int, int>> sizes = {{3840, 2160}, {5120, 2880}, {7680, 4320}};
    testing::TemporaryFolder pictures;
    std::vector<fs::path> files;
    for (int i = 0; i < 10; ++i) {
        const auto [width, height] = sizes[static_cast<std::size_t>(i) % sizes.size()];
        files.push_back(pictures.path() / ("picture-" + std::to_string(i) + ".png"));
        const QImage image = bench::noiseOverGradients(width, height, static_cast<unsigned>(i + 1));
        QImageWriter(QString::fromStdString(files.back().string()), "png").write(image);
    }
    double afterCaptures = 0;
    double capturesPeak = 0;
    double relaunch = 0;
    for (auto _ : state) {
        bench::PicturesApplication application;
        if (!application.start() || !copyPicturesAndSettle(application, files)) {
            state.SkipWithError("the pictures were not all captured");
            return;
        }
        std::this_thread::sleep_for(captureSettlingTime);
        afterCaptures = bench::processStatusMiB(application.app().pid(), "VmRSS");
        capturesPeak = bench::processStatusMiB(application.app().pid(), "VmHWM");
        if (!application.quit() || !application.start()) {
            state.SkipWithError("the relaunch did not load the history");
            return;
        }
        std::this_thread::sleep_for(captureSettlingTime);
        relaunch = bench::processStatusMiB(application.app().pid(), "VmRSS");
    }
    state.counters["afterCapturesMiB"] = afterCaptures;
    state.counters["relaunchMiB"] = relaunch;
    state.counters["aboveRelaunchMiB"] = afterCaptures - relaunch;
    state.counters["ratioToRelaunch"] = relaunch > 0 ? afterCaptures / relaunch : 0;
    state.counters["aimMiB"] = relaunch + 64;
    state.counters["capturesPeakMiB"] = capturesPeak;
}

BENCHMARK(BM_ResidentAfterTenLargeCapturesBesideARelaunch)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace
} // namespace velmora
