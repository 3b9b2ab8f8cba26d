// The peak memory of a launch whose history holds ten large pictures: the real velmora
// executable on a desktop of its own is given ten photos (a PNG of noise over gradients, as a
// photo compresses) copied with xclip, quits, starts again on the same data folder, shows its
// popup, and the process's peak resident memory (VmHWM) is read once the thumbnails of the rows
// on the screen have been read and the loads have settled. The same is done with ten small pictures (64×36) for
// the launch's own baseline. The figure is the peak above that baseline, against what one
// decoded picture takes (4 bytes a pixel) plus 64 MiB, the aim. Needs a display and a
// keyring: run it under scripts/with-session. VELMORA_BENCH_EXECUTABLE measures another build.
//
//   velmora_bench_LaunchPicturesMemoryBench --benchmark_counters_tabular=true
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

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <thread>

#include <sys/stat.h>

namespace velmora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int launchPictureCount = 10;
// The rows the popup shows at once, under its tips: the peak is read once their pictures are read.
constexpr int launchRowsOnScreen = 8;
// After the last thumbnail's read, the time its decode and any other load take to end.
constexpr auto launchSettlingTime = 5s;
constexpr auto copyPace = 600ms;

// Noise over gradients as PNG; each seed its own picture.
void writeLaunchPicture(const fs::path& file, int width, int height, unsigned seed) {
    const QImage image = bench::noiseOverGradients(width, height, seed);
    QImageWriter(QString::fromStdString(file.string()), "png").write(image);
}

// Copies each picture as another program does and waits for its outcome.
bool copyPicturesAtAPersonsPace(bench::PicturesApplication& application, const std::vector<fs::path>& pictures) {
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        if (!application.copyPicture(pictures[i])) return false;
        if (!application.app().waitForLine("Copy outcome: saved", 120s, i + 1)) {
            return application.told("picture " + std::to_string(i) + " was not kept");
        }
        // A person's pace: four copies within a second would be a flood, held back.
        std::this_thread::sleep_for(copyPace);
    }
    return true;
}

// Shows the popup and waits until `rows` rows' thumbnails have been read.
bool showRowsPictures(bench::PicturesApplication& application, std::size_t rows) {
    application.showPopup();
    if (!application.app().waitForLine("thumbnail.load end", 300s, rows)) {
        return application.told("not every row's picture on the screen was read");
    }
    return true;
}

// The relaunch's peak over a history of ten pictures of the given size; none when a step failed.
std::optional<double> launchPeakWithPictures(int width, int height) {
    testing::TemporaryFolder pictures;
    std::vector<fs::path> files;
    for (int i = 0; i < launchPictureCount; ++i) {
        files.push_back(pictures.path() / ("picture-" + std::to_string(i) + ".png"));
        writeLaunchPicture(files.back(), width, height, static_cast<unsigned>(i + 1));
    }
    bench::PicturesApplication application;
    if (!application.start() || !copyPicturesAtAPersonsPace(application, files) || !application.quit())
        return std::nullopt;
    if (!application.start() || !showRowsPictures(application, launchRowsOnScreen)) return std::nullopt;
    std::this_thread::sleep_for(launchSettlingTime);
    return bench::processStatusMiB(application.app().pid(), "VmHWM");
}

void BM_LaunchPeakWithTenPicturesInTheHistory(benchmark::State& state) {
    if (!std::getenv("VELMORA_KEYRING_AVAILABLE") || !testing::PrivateDesktop::available()) {
        state.SkipWithError("needs Xvfb, openbox and a keyring: run under scripts/with-session");
        return;
    }
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    double baseline = 0;
    double peak = 0;
    for (auto _ : state) {
        const auto small = launchPeakWithPictures(64, 36);
        const auto large = launchPeakWithPictures(width, height);
        if (!small || !large) {
            state.SkipWithError("the pictures were not all kept, or the relaunch did not read every row's picture");
            return;
        }
        baseline = *small;
        peak = *large;
    }
    const double decoded = static_cast<double>(width) * height * 4 / (1024.0 * 1024.0);
    state.counters["baselinePeakMiB"] = baseline;
    state.counters["peakMiB"] = peak;
    state.counters["aboveBaselineMiB"] = peak - baseline;
    state.counters["decodedMiB"] = decoded;
    state.counters["aimMiB"] = decoded + 64;
}

BENCHMARK(BM_LaunchPeakWithTenPicturesInTheHistory)
    ->Args({3840, 2160})
    ->Args({5120, 2880})
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

} // namespace
} // namespace velmora
