// The memory an import through Settings leaves held, against what the same history
// holds when the application is started on it afresh: the real velmora executable on a
// desktop of its own imports an archive of N texts (History & Storage › Import History…,
// driven by keys), its resident memory is read 30 s after the import's end, then it quits,
// starts again on the same data folder and its resident memory is read 30 s after the
// history is ready. The ratio of the two is the figure (at most 1.10 is the aim). The relaunch
// then opens the same settings page, which it had never opened, and what that costs after the
// same wait is told beside the figure. Needs a display and a keyring: run it under
// scripts/with-session.
#include "bench/support/ProcessStatus.hpp"
#include "core/account/keys/Argon2idKDF.hpp"
#include "core/account/profile/TermsAcceptance.hpp"
#include "core/export/ExportArchiveWriter.hpp"
#include "core/export/ExportItem.hpp"
#include "platform/foundation/JSONFileDefaultsStore.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/foundation/Uuid.hpp"
#include "tests/app/shell_process/PrivateDesktop.hpp"
#include "tests/app/shell_process/VelmoraProcess.hpp"
#include "tests/app/shell_process/XTestKeys.hpp"
#include "tests/support/PollUntil.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include <benchmark/benchmark.h>

#include <X11/keysym.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace velmora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// How long after the import's end, and after the relaunch's history is ready, the memory is read.
constexpr auto settlingTime = 30s;

// An archive of `clips` texts of 200 to 1,100 bytes each, each its own, newest first.
void writeTextArchive(const fs::path& archive, int clips) {
    testing::TemporaryFolder staging;
    Argon2idKDF kdf;
    ExportArchiveWriter writer(archive, std::nullopt, "bench", Date(800'000'000.0), kdf, staging.path());
    for (int i = clips - 1; i >= 0; --i) {
        ExportItem item(Uuid::random().uuidString(), "captured", Date(700'000'000.0 + i), false);
        std::string text = "clip " + std::to_string(i) + " ";
        const std::size_t size = 200 + static_cast<std::size_t>(i) * 7919 % 901;
        while (text.size() < size) text += "lorem ipsum dolor sit amet ";
        text.resize(size);
        item.text = std::move(text);
        writer.append(item);
    }
    writer.finish();
}

// The application on an empty data folder of its own, on a desktop of its own.
class ImportingApplication {
public:
    ImportingApplication() {
        ::chmod(config_.path().c_str(), 0700);
        UserDefaults settings(std::make_unique<JSONFileDefaultsStore>(config_.path() / "Velmora" / "defaults.json"));
        settings.set("hasCompletedOnboarding", DefaultsValue(true));
        TermsAcceptance::record(TermsAcceptance::currentTermsDate, Date::now(), settings);
    }

    std::map<std::string, std::string> environment() const {
        return {{"VELMORA_DATA_DIR", (data_.path() / "Velmora").string()},
                {"XDG_CONFIG_HOME", config_.path().string()},
                {"XDG_DATA_HOME", (data_.path() / "share").string()},
                {"XDG_RUNTIME_DIR", ""},
                {"VELMORA_LOG_LEVEL", "debug"},
                {"DISPLAY", desktop_.name()}};
    }

    bool start() {
        const char* other = std::getenv("VELMORA_BENCH_EXECUTABLE");
        app_ = std::make_unique<testing::VelmoraProcess>(other ? other : VELMORA_EXECUTABLE, environment());
        return app_->waitForLine("History ready:", 120s);
    }

    bool quit() {
        app_->signal(SIGTERM);
        return app_->waitForExit(60s) == 0;
    }

    // The settings window at History & Storage, by the settings search.
    bool openHistoryAndStorage() {
        testing::VelmoraProcess link(VELMORA_EXECUTABLE, environment(), {"velmora://settings"});
        if (!app_->waitForLine("Settings window shows", 30s)) return false;
        if (!testing::pollUntil([&] { return !desktop_.activeWindowTitle().empty(); }, 15s, 20ms)) return false;
        testing::pressChord(desktop_.display(), {XK_Control_L, XK_f});
        testing::typeText(desktop_.display(), "import history");
        testing::pressChord(desktop_.display(), {XK_Return});
        return app_->waitForLine("Settings search opened History & Storage", 30s);
    }

    // History & Storage › Import History…, the sheet, the file panel.
    bool chooseImport(const fs::path& archive) {
        if (!openHistoryAndStorage()) return false;
        if (!focusOn("Import History…")) return false;
        testing::pressChord(desktop_.display(), {XK_space});
        if (!windowInFront("Import history")) return false;
        testing::pressChord(desktop_.display(), {XK_Return});
        if (!windowInFront("Import History") || !app_->waitForLine("File dialog takes a name: Import History", 30s)) {
            return false;
        }
        for (int attempt = 0; attempt < 3; ++attempt) {
            testing::pressChord(desktop_.display(), {XK_Control_L, XK_a});
            testing::typeText(desktop_.display(), archive.string());
            for (int press = 0; press < 2; ++press) {
                testing::pressChord(desktop_.display(), {XK_Return});
                if (testing::pollUntil([&] { return desktop_.activeWindowTitle() != "Import History"; }, 5s, 20ms)) {
                    return true;
                }
            }
        }
        return false;
    }

    testing::VelmoraProcess& app() { return *app_; }

private:
    bool windowInFront(const std::string& title) {
        return testing::pollUntil([&] { return desktop_.activeWindowTitle() == title; }, 30s, 20ms);
    }

    std::string focusedControl() const {
        static const std::string marker = "Settings focus on ";
        std::istringstream lines(app_->output());
        std::string last;
        for (std::string line; std::getline(lines, line);) {
            const auto at = line.find(marker);
            if (at != std::string::npos) last = line.substr(at + marker.size());
        }
        return last;
    }

    // Tab until the control named `name` has the focus, as the settings window logs each move.
    bool focusOn(const std::string& name) {
        static const std::string marker = "Settings focus on ";
        if (focusedControl() == name) return true;
        auto seen = app_->count(marker);
        for (int press = 0; press < 80; ++press) {
            testing::pressChord(desktop_.display(), {XK_Tab});
            if (!app_->waitForLine(marker, 5s, seen + 1)) continue;
            seen = app_->count(marker);
            if (focusedControl() != name) continue;
            if (!app_->waitForLine(marker, 400ms, seen + 1) && focusedControl() == name) return true;
            seen = app_->count(marker);
        }
        return false;
    }

    testing::TemporaryFolder data_;
    testing::TemporaryFolder config_;
    testing::PrivateDesktop desktop_;
    std::unique_ptr<testing::VelmoraProcess> app_;
};

void BM_ResidentAfterImportAgainstARelaunch(benchmark::State& state) {
    if (!std::getenv("VELMORA_KEYRING_AVAILABLE") || !testing::PrivateDesktop::available()) {
        state.SkipWithError("needs Xvfb, openbox and a keyring: run under scripts/with-session");
        return;
    }
    const int clips = static_cast<int>(state.range(0));
    // A path of small letters: the file panel is typed into, and the keys typed are unshifted.
    const fs::path archiveFolder = "/tmp/velmora-import-bench-" + std::to_string(::getpid());
    fs::remove_all(archiveFolder);
    fs::create_directories(archiveFolder);
    fs::permissions(archiveFolder, fs::perms::owner_all, fs::perm_options::replace);
    const fs::path archive = archiveFolder / "history.vxexport";
    writeTextArchive(archive, clips);
    struct RemovedAtTheEnd {
        fs::path folder;
        ~RemovedAtTheEnd() { fs::remove_all(folder); }
    } removedAtTheEnd{archiveFolder};
    double afterImport = 0;
    double relaunched = 0;
    double relaunchedWithSettings = 0;
    for (auto _ : state) {
        ImportingApplication application;
        if (!application.start() || !application.chooseImport(archive)) {
            state.SkipWithError("the import could not be started from Settings");
            return;
        }
        const auto began = std::chrono::steady_clock::now();
        if (!application.app().waitForLine("History import finished: " + std::to_string(clips) + " added", 1800s)) {
            state.SkipWithError("the import did not finish");
            return;
        }
        // The time is the import's, from the file chosen to its end.
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count());
        std::this_thread::sleep_for(settlingTime);
        afterImport = bench::processStatusMiB(application.app().pid(), "VmRSS");
        if (!application.quit() || !application.start()) {
            state.SkipWithError("the relaunch did not load the history");
            return;
        }
        std::this_thread::sleep_for(settlingTime);
        relaunched = bench::processStatusMiB(application.app().pid(), "VmRSS");
        // What the settings window itself holds, which the relaunch never opens: the same
        // page opened on the relaunched history, read after the same settling time. Told
        // beside the figure; the figure stays the import's against the relaunch's.
        if (!application.openHistoryAndStorage()) {
            state.SkipWithError("the relaunch's settings window did not open");
            return;
        }
        std::this_thread::sleep_for(settlingTime);
        relaunchedWithSettings = bench::processStatusMiB(application.app().pid(), "VmRSS");
        application.quit();
    }
    state.counters["afterImportMiB"] = afterImport;
    state.counters["relaunchMiB"] = relaunched;
    state.counters["afterImportOverRelaunch"] = relaunched > 0 ? afterImport / relaunched : 0;
    state.counters["settingsWindowMiB"] = relaunchedWithSettings - relaunched;
    state.counters["afterImportOverRelaunchWithSettings"] =
        relaunchedWithSettings > 0 ? afterImport / relaunchedWithSettings : 0;
}

BENCHMARK(BM_ResidentAfterImportAgainstARelaunch)->Arg(100'000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
} // namespace velmora
