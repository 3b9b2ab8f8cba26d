// The memory the application holds while it owns the clipboard with a large picture chosen back
// and other programs paste it: the real velmora executable on a desktop of its own is given a
// 5120×2880 PNG of noise (8 bits a channel, as `convert xc: +noise Random -depth 8` makes it) and
// then a text, each copied with xclip; it quits and starts again on the same data folder, its
// popup is shown, the picture's row chosen (Down) and, once its row picture is shown, put back
// (Return). Its resident memory (VmRSS) before the Return is the start. Once the picture's offer
// has settled, twenty xclip pastes take the picture (five one after another, then five rounds of
// three at once), then one that is killed half-way through its chunked answer and one after it;
// each paste is compared byte for byte with the picture. The figures, above the start: the peak
// (VmHWM, reset at the Return) over the put-back and the resident memory once it has settled; the
// peak over the pastes (reset once settled) and the resident memory after them; and the resident
// memory after a copy of another program's has replaced the offer; against the aim of the decoded
// picture (5120×2880×4 bytes) + 64 MiB. The same road with a large text (`text:1`), whose
// flavours are plain bytes rather than a picture's shared promise. Needs a display and a keyring: run it under
// scripts/with-session. VELMORA_BENCH_EXECUTABLE measures another build.
//
//   velmora_bench_PutBackReadersMemoryBench --benchmark_counters_tabular=true
// Qt first: the desktop's X11 headers define names Qt's own headers use.
#include <QImage>
#include <QImageWriter>

#include "bench/support/PicturesApplication.hpp"
#include "bench/support/ProcessStatus.hpp"
#include "tests/app/shell_process/PrivateDesktop.hpp"
#include "tests/app/shell_process/VelmoraProcess.hpp"
#include "tests/app/shell_process/XTestKeys.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include <benchmark/benchmark.h>

#include <X11/keysym.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>

namespace velmora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int readersWidth = 5120;
constexpr int readersHeight = 2880;
// After the last line a launch or a replaced offer logs, the time its freeing and other work take.
constexpr auto readersSettlingTime = 3s;

QImage readersNoise(int width, int height) {
    QImage image(width, height, QImage::Format_RGB888);
    std::mt19937 random(7);
    for (int y = 0; y < height; ++y) {
        uchar* line = image.scanLine(y);
        for (int x = 0; x < 3 * width; ++x) line[x] = static_cast<uchar>(random() & 0xFF);
    }
    return image;
}

// What is chosen back: the picture, or a text as large.
struct ReadersClip {
    const char* target;
    fs::path file;
};

// Pastes the clip with xclip as `name` and tells whether the bytes are the clip's.
bool pastedWhole(const bench::PicturesApplication& application, const ReadersClip& clip, const fs::path& folder,
                 const std::string& name) {
    const auto out = folder / name;
    const std::string command = "DISPLAY='" + application.environment().at("DISPLAY") +
                                "' xclip -o -selection clipboard -t " + clip.target + " > '" + out.string() +
                                "' && cmp -s '" + clip.file.string() + "' '" + out.string() + "'";
    const bool same = std::system(command.c_str()) == 0;
    fs::remove(out);
    return same;
}

// Three pastes at once; how many of them got the clip whole.
int threePastedWhole(const bench::PicturesApplication& application, const ReadersClip& clip, const fs::path& folder) {
    const std::string display = application.environment().at("DISPLAY");
    std::string command;
    for (int i = 0; i < 3; ++i) {
        command += "DISPLAY='" + display + "' xclip -o -selection clipboard -t " + clip.target + " > '" +
                   (folder / ("together-" + std::to_string(i))).string() + "' & ";
    }
    command += "wait";
    std::system(command.c_str());
    int whole = 0;
    for (int i = 0; i < 3; ++i) {
        const auto out = folder / ("together-" + std::to_string(i));
        const std::string compare = "cmp -s '" + clip.file.string() + "' '" + out.string() + "'";
        if (std::system(compare.c_str()) == 0) ++whole;
        fs::remove(out);
    }
    return whole;
}

// A paste killed once it holds 24 MiB of the answer, half-way through it.
void pasteKilledHalfWay(const bench::PicturesApplication& application, const ReadersClip& clip,
                        const fs::path& folder) {
    const std::string command =
        "DISPLAY='" + application.environment().at("DISPLAY") + "' xclip -o -selection clipboard -t " + clip.target +
        " > '" + (folder / "killed").string() +
        "' & K=$!; while [ \"$(awk '/VmRSS/{print $2}' /proc/$K/status 2>/dev/null || echo 0)\" -lt 24576 ] && "
        "kill -0 $K 2>/dev/null; do sleep 0.01; done; kill -9 $K 2>/dev/null; wait $K 2>/dev/null";
    std::system(command.c_str());
    fs::remove(folder / "killed");
}

void resetPeakOfProcess(pid_t pid) { std::ofstream("/proc/" + std::to_string(pid) + "/clear_refs") << "5"; }

void BM_ResidentWhileOwningAPutBackPictureManyProgramsPaste(benchmark::State& state) {
    if (!std::getenv("VELMORA_KEYRING_AVAILABLE") || !testing::PrivateDesktop::available()) {
        state.SkipWithError("needs Xvfb, openbox and a keyring: run under scripts/with-session");
        return;
    }
    testing::TemporaryFolder folder;
    const bool picturePutBack = state.range(0) == 0;
    ReadersClip clip{"image/png", folder.path() / "noise.png"};
    if (picturePutBack) {
        QImageWriter(QString::fromStdString(clip.file.string()), "png")
            .write(readersNoise(readersWidth, readersHeight));
    } else {
        // A large text: lines of words, in one flavour's plain bytes.
        clip = {"UTF8_STRING", folder.path() / "text.txt"};
        std::ofstream text(clip.file, std::ios::binary);
        std::mt19937 random(11);
        const std::string words[] = {"harbour ", "ledger ", "quarterly ", "figures ", "draft ", "boarding "};
        for (std::size_t written = 0; written < std::size_t{8} << 20;) {
            const auto& word = words[random() % 6];
            text << word;
            written += word.size();
            if (random() % 12 == 0) {
                text << '\n';
                ++written;
            }
        }
    }
    const fs::path& picture = clip.file;
    double start = 0;
    double putBackPeak = 0;
    double settled = 0;
    double peak = 0;
    double owning = 0;
    double replaced = 0;
    int pastes = 0;
    int whole = 0;
    for (auto _ : state) {
        bench::PicturesApplication application;
        const bool copied =
            application.start() && (picturePutBack ? application.copyPicture(picture)
                                                   : application.copyFile("text/plain;charset=utf-8", picture));
        if (!copied || !application.app().waitForLine("Copy outcome: saved", 120s) ||
            (picturePutBack && !application.app().waitForLine("ocr.recognize end", 300s)) ||
            !application.copyText("after the clip") || !application.app().waitForLine("Copy outcome: saved", 60s, 2)) {
            application.told("the clip and the text after it were not both kept");
            state.SkipWithError("the clip and the text after it were not both kept");
            return;
        }
        if (!application.quit() || !application.start()) {
            state.SkipWithError("the relaunch did not load the history");
            return;
        }
        auto& app = application.app();
        Display* display = application.desktop().display();
        application.showPopup();
        if (!app.waitForLine("Popup keyboard holder: the search field", 30s) ||
            !app.waitForLine("Popup list shows 2 of 2 clips", 30s)) {
            application.told("the popup did not show both clips");
            state.SkipWithError("the popup did not show both clips");
            return;
        }
        testing::pressChord(display, {XK_Down});
        if (!app.waitForLine("Popup selection: clip 2 of 2", 20s) ||
            (picturePutBack && !app.waitForLine("thumbnail.load end", 60s))) {
            application.told("the clip's row was not chosen");
            state.SkipWithError("the clip's row was not chosen");
            return;
        }
        std::this_thread::sleep_for(readersSettlingTime);
        start = bench::processStatusMiB(app.pid(), "VmRSS");
        resetPeakOfProcess(app.pid());
        testing::pressChord(display, {XK_Return});
        if (!app.waitForLine(picturePutBack ? "offer settled (with its picture)" : "Announcement: Copied.", 120s)) {
            application.told("the clip was not put back");
            state.SkipWithError("the clip was not put back");
            return;
        }
        putBackPeak = bench::processStatusMiB(app.pid(), "VmHWM");
        settled = bench::processStatusMiB(app.pid(), "VmRSS");
        resetPeakOfProcess(app.pid());
        pastes = 0;
        whole = 0;
        for (int i = 0; i < 5; ++i, ++pastes) whole += pastedWhole(application, clip, folder.path(), "one") ? 1 : 0;
        for (int round = 0; round < 5; ++round, pastes += 3)
            whole += threePastedWhole(application, clip, folder.path());
        pasteKilledHalfWay(application, clip, folder.path());
        whole += pastedWhole(application, clip, folder.path(), "after-killed") ? 1 : 0;
        ++pastes;
        owning = bench::processStatusMiB(app.pid(), "VmRSS");
        peak = bench::processStatusMiB(app.pid(), "VmHWM");
        if (!application.copyText("replacing the offer") || !app.waitForLine("Copy outcome: saved", 60s)) {
            application.told("the replacing copy was not kept");
            state.SkipWithError("the replacing copy was not kept");
            return;
        }
        std::this_thread::sleep_for(readersSettlingTime);
        replaced = bench::processStatusMiB(app.pid(), "VmRSS");
    }
    state.counters["startMiB"] = start;
    state.counters["putBackPeakAboveMiB"] = putBackPeak - start;
    state.counters["settledAboveMiB"] = settled - start;
    state.counters["pastesPeakAboveMiB"] = peak - start;
    state.counters["owningAboveMiB"] = owning - start;
    state.counters["replacedAboveMiB"] = replaced - start;
    state.counters["aimAboveMiB"] = readersWidth * readersHeight * 4.0 / (1024 * 1024) + 64;
    state.counters["pastes"] = pastes;
    state.counters["pastesWhole"] = whole;
}

// 0: the picture; 1: a text of 8 MiB, whose flavours are plain bytes.
BENCHMARK(BM_ResidentWhileOwningAPutBackPictureManyProgramsPaste)
    ->ArgName("text")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

} // namespace
} // namespace velmora
