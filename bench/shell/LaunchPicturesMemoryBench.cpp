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
#include "bench/support/ProcessStatus.hpp"
#include "core/account/profile/TermsAcceptance.hpp"
#include "platform/foundation/JSONFileDefaultsStore.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "tests/app/shell_process/OwnProcessGroups.hpp"
#include "tests/app/shell_process/PrivateDesktop.hpp"
#include "tests/app/shell_process/VelmoraProcess.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <csignal>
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

// The application on a data folder of its own, on a desktop of its own.
class PicturesApplication {
public:
    PicturesApplication() {
        ::chmod(config_.path().c_str(), 0700);
        UserDefaults settings(std::make_unique<JSONFileDefaultsStore>(config_.path() / "Velmora" / "defaults.json"));
        settings.set("hasCompletedOnboarding", DefaultsValue(true));
        TermsAcceptance::record(TermsAcceptance::currentTermsDate, Date::now(), settings);
    }
    ~PicturesApplication() {
        if (app_) quit();
        copies_.endAll();
    }
    PicturesApplication(const PicturesApplication&) = delete;
    PicturesApplication& operator=(const PicturesApplication&) = delete;

    std::map<std::string, std::string> environment() const {
        return {{"VELMORA_DATA_DIR", (data_.path() / "Velmora").string()},
                {"XDG_CONFIG_HOME", config_.path().string()},
                {"XDG_DATA_HOME", (data_.path() / "share").string()},
                {"XDG_RUNTIME_DIR", ""},
                {"VELMORA_LOG_LEVEL", "debug"},
                {"DISPLAY", desktop_.name()}};
    }
    static std::string executable() {
        const char* other = std::getenv("VELMORA_BENCH_EXECUTABLE");
        return other ? other : VELMORA_EXECUTABLE;
    }

    bool start() {
        app_ = std::make_unique<testing::VelmoraProcess>(executable(), environment());
        return app_->waitForLine("History ready:", 120s);
    }
    bool quit() {
        app_->signal(SIGTERM);
        const bool ended = app_->waitForExit(60s) == 0;
        app_.reset();
        return ended;
    }
    // Copies each picture as another program does and waits for its outcome.
    bool copyPictures(const std::vector<fs::path>& pictures) {
        for (std::size_t i = 0; i < pictures.size(); ++i) {
            const std::string command = "DISPLAY='" + desktop_.name() + "' xclip -selection clipboard -t image/png -i '" +
                pictures[i].string() + "' >/dev/null 2>&1";
            if (copies_.run(command) != 0) return false;
            if (!app_->waitForLine("Copy outcome: saved", 120s, i + 1)) return told("picture " + std::to_string(i) + " was not kept");
            // A person's pace: four copies within a second would be a flood, held back.
            std::this_thread::sleep_for(copyPace);
        }
        return true;
    }
    // Shows the popup and waits until `rows` rows' thumbnails have been read.
    bool showRowsPictures(std::size_t rows) {
        testing::VelmoraProcess show(executable(), environment(), {"--show"});
        show.waitForExit(30s);
        if (!app_->waitForLine("thumbnail.load end", 300s, rows)) return told("not every row's picture on the screen was read");
        return true;
    }
    testing::VelmoraProcess& app() { return *app_; }

private:
    // Says what went wrong, with the end of the application's log.
    bool told(const std::string& what) const {
        const std::string output = app_->output();
        std::fprintf(stderr, "%s; the log ends:\n%s\n", what.c_str(),
                     output.substr(output.size() > 4000 ? output.size() - 4000 : 0).c_str());
        return false;
    }

    testing::TemporaryFolder data_;
    testing::TemporaryFolder config_;
    testing::PrivateDesktop desktop_;
    testing::OwnProcessGroups copies_;
    std::unique_ptr<testing::VelmoraProcess> app_;
};

// The relaunch's peak over a history of ten pictures of the given size; none when a step failed.
std::optional<double> launchPeakWithPictures(int width, int height) {
    testing::TemporaryFolder pictures;
    std::vector<fs::path> files;
    for (int i = 0; i < launchPictureCount; ++i) {
        files.push_back(pictures.path() / ("picture-" + std::to_string(i) + ".png"));
        writeLaunchPicture(files.back(), width, height, static_cast<unsigned>(i + 1));
    }
    PicturesApplication application;
    if (!application.start() || !application.copyPictures(files) || !application.quit()) return std::nullopt;
    if (!application.start() || !application.showRowsPictures(launchRowsOnScreen)) return std::nullopt;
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
