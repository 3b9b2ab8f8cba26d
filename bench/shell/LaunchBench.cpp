// Process start to history loaded and capture running: the real velmora
// executable over a data folder holding N clips, and its peak resident memory
// at that moment. Needs a display and a keyring: run it under
// scripts/with-session (the clips are sealed with the keyring's master key).

#include "app/crypto/EncryptionManager.hpp"
#include "app/crypto/keychain/KeyRotationManager.hpp"
#include "app/crypto/keychain/KeychainManager.hpp"
#include "app/crypto/storage/SecureStorageManager.hpp"
#include "app/model/ClipboardData.hpp"
#include "core/account/profile/TermsAcceptance.hpp"
#include "core/history/HistoryStore.hpp"
#include "core/history/HistoryStoreEnvelope.hpp"
#include "platform/foundation/JSONFileDefaultsStore.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/ManualExecutor.hpp"
#include "platform/runtime/Task.hpp"
#include "tests/app/shell_process/PrivateDesktop.hpp"
#include "tests/app/shell_process/VelmoraProcess.hpp"
#include "tests/support/StoredTextClips.hpp"

#include <benchmark/benchmark.h>

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <optional>
#include <vector>

namespace velmora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A field of /proc/<pid>/status in KiB ("VmHWM:" the peak, "VmRSS:" the resident memory now).
std::int64_t statusKiB(pid_t pid, const std::string& field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0) return std::stoll(line.substr(field.size()));
    }
    return 0;
}

std::int64_t peakKiB(pid_t pid) { return statusKiB(pid, "VmHWM:"); }

double residentMiB(pid_t pid) { return static_cast<double>(statusKiB(pid, "VmRSS:")) / 1024.0; }
double peakMiB(pid_t pid) { return static_cast<double>(peakKiB(pid)) / 1024.0; }

// The application under measurement: this build's, or the one VELMORA_BENCH_EXECUTABLE
// names (a release build).
testing::VelmoraProcess launchVelmora(const std::map<std::string, std::string>& environment,
                                      std::vector<std::string> arguments = {}) {
    const char* other = std::getenv("VELMORA_BENCH_EXECUTABLE");
    return testing::VelmoraProcess(other ? other : VELMORA_EXECUTABLE, environment, std::move(arguments));
}

// The keyring's master key, read as the application reads it: the stored clips are sealed with it.
struct KeyringKeys {
    std::unique_ptr<KeychainManager> keychain = KeychainManager::makeDefault();
    KeyRotationManager keys{*keychain, false, [] { return std::chrono::system_clock::now(); },
                            [](const SecurityAuditEvent&) {}};
};

// Whether the application can run on a desktop of its own with the session's keyring; the
// benchmark is skipped with the reason when not.
bool desktopAndKeyringAvailable(benchmark::State& state) {
    if (std::getenv("VELMORA_KEYRING_AVAILABLE") && testing::PrivateDesktop::available()) return true;
    state.SkipWithError("needs Xvfb, openbox and a keyring: run under scripts/with-session");
    return false;
}

// A data folder and settings folder of this run with `count` stored clips.
class StoredClips {
public:
    StoredClips(std::int64_t count, KeyRotationManager& keys) {
        root_ =
            fs::current_path() / (".velmora-launch-bench-" + std::to_string(::getpid()) + "-" + std::to_string(count));
        fs::remove_all(root_);
        fs::create_directories(dataFolder());
        fs::create_directories(root_ / "config");
        fs::permissions(root_, fs::perms::owner_all, fs::perm_options::replace);
        fs::permissions(dataFolder(), fs::perms::owner_all, fs::perm_options::replace);
        fs::permissions(root_ / "config", fs::perms::owner_all, fs::perm_options::replace);
        UserDefaults settings(std::make_unique<JSONFileDefaultsStore>(root_ / "config" / "Velmora" / "defaults.json"));
        settings.set("hasCompletedOnboarding", DefaultsValue(true));
        TermsAcceptance::record(TermsAcceptance::currentTermsDate, Date::now(), settings);

        const auto material = keys.currentKeyMaterial();
        const auto seal = [&](std::span<const std::uint8_t> plaintext, std::span<const std::uint8_t> aad) {
            return HistoryStoreEnvelope::seal(plaintext, material.key, material.keyId, aad);
        };
        const auto clips = testing::writeStoredTextClips(dataFolder() / "history.sqlite", count, seal);
        // Every clip's payload file, as capture would have written it.
        ManualExecutor main;
        EncryptionManager encryption(keys);
        SecureStorageManager storage(dataFolder() / "EncryptedData", main, main);
        testing::writeTextPayloads(clips, storage, encryption);
    }
    // VELMORA_BENCH_KEEP_DATA keeps the folders for a profiler to start the application on them.
    ~StoredClips() {
        if (std::getenv("VELMORA_BENCH_KEEP_DATA")) {
            std::fprintf(stderr, "kept the data folder %s\n", dataFolder().c_str());
            return;
        }
        fs::remove_all(root_);
    }

    fs::path dataFolder() const { return root_ / "Velmora"; }
    std::map<std::string, std::string> environment() const {
        return {{"VELMORA_DATA_DIR", dataFolder().string()},
                {"XDG_CONFIG_HOME", (root_ / "config").string()},
                {"XDG_RUNTIME_DIR", ""}};
    }

private:
    fs::path root_;
};

// `count` stored clips and a desktop of their own with a window manager, and the environment
// that starts the application on them.
struct ClipsOnADesktop {
    explicit ClipsOnADesktop(std::int64_t count) : clips(count, keyring.keys) {
        environment = clips.environment();
        environment["DISPLAY"] = desktop.name();
    }
    KeyringKeys keyring;
    StoredClips clips;
    testing::PrivateDesktop desktop;
    std::map<std::string, std::string> environment;
};

void BM_ProcessStartToHistoryLoadedAndCaptureRunning(benchmark::State& state) {
    if (!std::getenv("DISPLAY") || !std::getenv("VELMORA_KEYRING_AVAILABLE")) {
        state.SkipWithError("needs a display and a keyring: run under scripts/with-session");
        return;
    }
    KeyringKeys keyring;
    StoredClips clips(state.range(0), keyring.keys);
    double peak = 0;
    double loaded = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        testing::VelmoraProcess app = launchVelmora(clips.environment());
        const bool ready =
            app.waitForLine("History ready", 300s) && app.waitForLine("Started event-driven clipboard monitoring", 60s);
        const auto elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        peak = std::max(peak, peakMiB(app.pid()));
        loaded = std::max(loaded, residentMiB(app.pid()));
        state.SetIterationTime(elapsed);
        app.signal(SIGTERM);
        app.waitForExit(30s);
        if (!ready) {
            state.SkipWithError("the application did not report a loaded history");
            break;
        }
    }
    state.counters["peak_RSS_MiB"] = peak;
    state.counters["loaded_RSS_MiB"] = loaded;
    state.counters["clips"] = static_cast<double>(state.range(0));
}

// From "History ready" to settled: the launch's follow-up work (retention
// sweep, overview backfill, the store keyword index warmed) until the index
// reports ready. Counters: resident memory at loaded and at settled, and the
// peak over the whole run (MiB).
void BM_HistoryLoadedToSettled(benchmark::State& state) {
    if (!std::getenv("DISPLAY") || !std::getenv("VELMORA_KEYRING_AVAILABLE")) {
        state.SkipWithError("needs a display and a keyring: run under scripts/with-session");
        return;
    }
    KeyringKeys keyring;
    StoredClips clips(state.range(0), keyring.keys);
    double loadedMiB = 0;
    double settledMiB = 0;
    double peak = 0;
    for (auto _ : state) {
        testing::VelmoraProcess app = launchVelmora(clips.environment());
        if (!app.waitForLine("History ready", 300s)) {
            state.SkipWithError("the application did not report a loaded history");
            break;
        }
        const auto loaded = std::chrono::steady_clock::now();
        loadedMiB = std::max(loadedMiB, residentMiB(app.pid()));
        const bool settled = app.waitForLine("keyword index of history.sqlite is ready", 300s);
        const auto elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - loaded).count();
        settledMiB = std::max(settledMiB, residentMiB(app.pid()));
        peak = std::max(peak, peakMiB(app.pid()));
        state.SetIterationTime(elapsed);
        app.signal(SIGTERM);
        app.waitForExit(30s);
        if (!settled) {
            state.SkipWithError("the application did not report its keyword index ready");
            break;
        }
    }
    state.counters["loaded_RSS_MiB"] = loadedMiB;
    state.counters["settled_RSS_MiB"] = settledMiB;
    state.counters["peak_RSS_MiB"] = peak;
    state.counters["clips"] = static_cast<double>(state.range(0));
}
// The show-history shortcut pressed until the popup is the active window with
// the keyboard: the real application over N stored clips, on a display of its
// own with a window manager. Then one keystroke into the search field until
// the list shows the result (counter "keystroke_to_list_ms", the typing pause
// included). Each round ends with Esc, which gives the keyboard back. The
// counters "median_ms" and "p90_ms" give the spread of the openings: on a
// shared machine one late round moves the mean a long way.
void BM_ShortcutToPopupShownAndFocused(benchmark::State& state) {
    if (!desktopAndKeyringAvailable(state)) return;
    ClipsOnADesktop run(state.range(0));
    auto& environment = run.environment;
    testing::PrivateDesktop& desktop = run.desktop;
    // The list's updates are told at the debug level.
    environment["VELMORA_LOG_LEVEL"] = "debug";
    testing::VelmoraProcess app = launchVelmora(environment);
    if (!app.waitForLine("History ready", 300s) || !app.waitForLine("keyword index of history.sqlite is ready", 300s)) {
        state.SkipWithError("the application did not report a loaded history");
        return;
    }
    Display* display = desktop.display();
    const auto press = [display](std::initializer_list<KeySym> keys) {
        for (const auto key : keys) XTestFakeKeyEvent(display, XKeysymToKeycode(display, key), True, CurrentTime);
        for (auto it = std::rbegin(keys); it != std::rend(keys); ++it) {
            XTestFakeKeyEvent(display, XKeysymToKeycode(display, *it), False, CurrentTime);
        }
        XFlush(display);
    };
    const auto waitForActive = [&desktop](auto predicate) {
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (std::chrono::steady_clock::now() < deadline) {
            if (predicate(desktop.activeWindow())) return true;
            std::this_thread::sleep_for(200us);
        }
        return false;
    };
    double keystrokeSeconds = 0;
    int keystrokes = 0;
    // The window the user works in, in front before each shortcut.
    testing::VelmoraProcess target(VELMORA_PASTE_TARGET_WINDOW, {{"DISPLAY", desktop.name()}});
    if (!target.waitForLine("focused ", 20s) || !waitForActive([](unsigned long active) { return active != 0; })) {
        state.SkipWithError("the window to come from did not take the keyboard");
        return;
    }
    const unsigned long working = desktop.activeWindow();
    std::vector<double> openings;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        press({XK_Control_L, XK_Alt_L, XK_v});
        const bool shown = waitForActive([working](unsigned long active) { return active != 0 && active != working; });
        const double opening = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(opening);
        openings.push_back(opening);
        // One keystroke into the search field until the list shows its rows: the typing
        // pause before a search starts, then the search and the new list.
        const std::string listed = "Popup list shows";
        const std::size_t listsBefore = app.count(listed);
        const auto typed = std::chrono::steady_clock::now();
        press({XK_q});
        if (shown && app.waitForLine(listed, 5s, listsBefore + 1)) {
            keystrokeSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - typed).count();
            ++keystrokes;
        }
        press({XK_Escape});
        const bool hidden = waitForActive([working](unsigned long active) { return active == working; });
        if (!shown) {
            state.SkipWithError("the popup did not come up with the keyboard");
            break;
        }
        if (!hidden) {
            state.SkipWithError("Esc did not give the keyboard back");
            break;
        }
        // A person's pace between two openings.
        std::this_thread::sleep_for(500ms);
    }
    state.counters["clips"] = static_cast<double>(state.range(0));
    state.counters["keystroke_to_list_ms"] = keystrokes > 0 ? keystrokeSeconds * 1000 / keystrokes : 0;
    if (!openings.empty()) {
        std::sort(openings.begin(), openings.end());
        const auto at = [&openings](double share) {
            return openings[static_cast<std::size_t>(share * static_cast<double>(openings.size() - 1) + 0.5)] * 1000;
        };
        state.counters["median_ms"] = at(0.5);
        state.counters["p90_ms"] = at(0.9);
    }
    app.signal(SIGTERM);
    app.waitForExit(30s);
}
// Process start to history loaded, N clips, beside a service that owns `name` on the session bus,
// takes every call and never answers one (with the second argument 1), or with nobody owning
// the name (0: the floor of the same run). Counter "calls_taken": the calls the service was sent.
void launchesBesideASilentService(benchmark::State& state, const char* name) {
    if (!desktopAndKeyringAvailable(state)) return;
    ClipsOnADesktop run(state.range(0));
    std::optional<testing::VelmoraProcess> service;
    if (state.range(1) == 1) {
        service.emplace(VELMORA_SILENT_NOTIFICATIONS, std::map<std::string, std::string>{},
                        std::vector<std::string>{name});
        if (!service->waitForLine("serving", 20s)) {
            state.SkipWithError("the silent service did not take its bus name");
            return;
        }
    }
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        testing::VelmoraProcess app = launchVelmora(run.environment);
        const bool ready = app.waitForLine("History ready", 300s);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        app.signal(SIGTERM);
        app.waitForExit(30s);
        if (!ready) {
            state.SkipWithError("the application did not report a loaded history");
            break;
        }
    }
    state.counters["clips"] = static_cast<double>(state.range(0));
    state.counters["calls_taken"] =
        service ? static_cast<double>(service->count("Notify: ") + service->count("Call: ")) : 0;
    if (service) {
        service->signal(SIGTERM);
        service->waitForExit(10s);
    }
}
// On a desktop without a tray, where the launch tells its notice through the session's
// notification service: a desktop's placeholder service that never answers.
void BM_ProcessStartToHistoryLoadedBesideASilentNotificationService(benchmark::State& state) {
    launchesBesideASilentService(state, "org.freedesktop.Notifications");
}
// Beside a desktop portal that never answers the launch's reads of the colour scheme and the
// animation setting.
void BM_ProcessStartToHistoryLoadedBesideASilentPortal(benchmark::State& state) {
    launchesBesideASilentService(state, "org.freedesktop.portal.Desktop");
}
// `velmora --self-test` from process start to its exit, over N stored clips, on a display of its
// own with a window manager and the session's keyring. Counter: the runs that did not pass.
void BM_WholeSelfTest(benchmark::State& state) {
    if (!desktopAndKeyringAvailable(state)) return;
    ClipsOnADesktop run(state.range(0));
    auto& environment = run.environment;
    // The log file goes to the home folder: this run's own.
    environment["HOME"] = (run.clips.dataFolder().parent_path() / "home").string();
    fs::create_directories(environment["HOME"]);
    int failed = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        testing::VelmoraProcess app = launchVelmora(environment, {"--self-test"});
        const auto status = app.waitForExit(600s);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (status != 0) ++failed;
        if (!status) {
            state.SkipWithError("the self test did not end");
            break;
        }
    }
    state.counters["failed_runs"] = failed;
    state.counters["clips"] = static_cast<double>(state.range(0));
}

BENCHMARK(BM_ShortcutToPopupShownAndFocused)
    ->Arg(1'000)
    ->Arg(10'000)
    ->Arg(100'000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

BENCHMARK(BM_ProcessStartToHistoryLoadedBesideASilentNotificationService)
    ->Args({1'000, 0})
    ->Args({1'000, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

BENCHMARK(BM_ProcessStartToHistoryLoadedBesideASilentPortal)
    ->Args({1'000, 0})
    ->Args({1'000, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

BENCHMARK(BM_HistoryLoadedToSettled)->Arg(100'000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK(BM_ProcessStartToHistoryLoadedAndCaptureRunning)
    ->Arg(10'000)
    ->Arg(100'000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

BENCHMARK(BM_WholeSelfTest)->Arg(0)->Arg(1000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
} // namespace velmora
