#pragma once

// The real executable in a Wayland session of the test's own: a headless compositor (sway, which
// offers the clipboard manager's protocol, or weston, which offers none), a data folder, settings
// and runtime folder of the test's own, and no X display. Other Wayland applications are the
// wl-clipboard tools and wtype (which types into the window that has the keyboard).

#include "core/account/profile/TermsAcceptance.hpp"
#include "platform/foundation/JSONFileDefaultsStore.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "tests/app/shell_process/VelmoraProcess.hpp"
#include "tests/support/FileWatch.hpp"
#include "tests/support/HeadlessCompositor.hpp"
#include "tests/support/ScopedEnvironment.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

namespace velmora::testing {

using namespace std::chrono_literals;

inline const std::string waylandExecutable = VELMORA_EXECUTABLE;

// `text` in single quotes for sh.
inline std::string shellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

class WaylandProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::chmod(config.path().c_str(), 0700);
        UserDefaults settings(std::make_unique<JSONFileDefaultsStore>(config.path() / "Velmora" / "defaults.json"));
        settings.set("hasCompletedOnboarding", DefaultsValue(true));
        // The history is counted through the intent subcommands.
        settings.set("velmora.agents.allowed", DefaultsValue(true));
        TermsAcceptance::record(TermsAcceptance::currentTermsDate, Date::now(), settings);
    }

    // Starts the compositor, or skips the test when it (or a Wayland tool the tests use) is not installed.
    void startCompositor(CompositorKind kind) {
        if (auto why = HeadlessCompositor::unavailableReason(kind)) GTEST_SKIP() << *why;
        for (const char* tool : {"wl-copy", "wl-paste", "wtype"}) {
            const std::string look = std::string("command -v ") + tool + " >/dev/null 2>&1";
            if (std::system(look.c_str()) != 0) GTEST_SKIP() << tool << " is not installed (scripts/setup installs it)";
        }
        compositor = std::make_unique<HeadlessCompositor>(kind, scratch.path());
    }

    // The application's environment: the compositor's, over the test's own (which has no DISPLAY).
    std::map<std::string, std::string> environment() const {
        std::map<std::string, std::string> variables = {
            {"VELMORA_DATA_DIR", (data.path() / "Velmora").string()},
            {"XDG_CONFIG_HOME", config.path().string()},
            {"XDG_DATA_HOME", (data.path() / "share").string()},
            {"VELMORA_LOG_LEVEL", "debug"},
            // As the other tests of the real executable: the leak check cannot trace it.
            {"ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1"}};
        if (compositor) {
            for (const auto& [name, value] : compositor->environment()) variables[name] = value;
        }
        return variables;
    }

    // Starts the application and waits until it has said which clipboard it watches.
    void startApp() {
        app = std::make_unique<VelmoraProcess>(waylandExecutable, environment());
        ASSERT_TRUE(app->waitForLine("Clipboard: ", 30s)) << app->output() << failureContext();
    }

    // Runs `command` with sh in the compositor's session; its exit status.
    int inSession(const std::string& command) const {
        std::string prefix;
        for (const auto& [name, value] : compositor->environment()) prefix += name + "=" + shellQuoted(value) + " ";
        const int status = std::system((prefix + command).c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    // The running application asked over its automation socket: its answer.
    std::string intent(const std::vector<std::string>& arguments) const {
        std::vector<std::string> command{"intent"};
        command.insert(command.end(), arguments.begin(), arguments.end());
        VelmoraProcess client(waylandExecutable, environment(), command);
        const auto status = client.waitForExit(30s);
        return "exit " + (status ? std::to_string(*status) : std::string("none")) + "\n" + client.output();
    }

    // A second launch with `argument` (`--show`), handed to the running instance.
    ::testing::AssertionResult secondLaunch(const std::string& argument) const {
        VelmoraProcess launch(waylandExecutable, environment(), {argument});
        const auto status = launch.waitForExit(30s);
        if (status == 0) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << argument << ": exit " << (status ? std::to_string(*status) : std::string("none")) << "\n"
               << launch.output();
    }

    static ::testing::AssertionResult quit(VelmoraProcess& process) {
        process.signal(SIGTERM);
        const auto status = process.waitForExit(15s);
        if (status == 0) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "exit status " << (status ? std::to_string(*status) : "none (still running)");
    }

    // The compositor's log, for a failure's message.
    std::string failureContext() const { return compositor ? "\ncompositor's log:\n" + compositor->log() : ""; }

    // No X display for anything this test starts: the test session's (Xvfb's) is taken away.
    ScopedEnvironment noXDisplay{"DISPLAY", std::nullopt};
    ScopedEnvironment noXAuthority{"XAUTHORITY", std::nullopt};
    TemporaryFolder scratch;
    TemporaryFolder data;
    TemporaryFolder config;
    std::unique_ptr<HeadlessCompositor> compositor;
    std::unique_ptr<VelmoraProcess> app;
};

} // namespace velmora::testing
