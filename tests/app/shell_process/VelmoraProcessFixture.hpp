#pragma once

#include "core/account/profile/TermsAcceptance.hpp"
#include "platform/foundation/JSONFileDefaultsStore.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "tests/app/shell_process/OwnProcessGroups.hpp"
#include "tests/app/shell_process/VelmoraProcess.hpp"
#include "tests/app/shell_process/XclipClipboard.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace velmora::testing {

using namespace std::chrono_literals;

inline const std::string executable = VELMORA_EXECUTABLE;

inline bool hasDisplay() { return std::getenv("DISPLAY") != nullptr; }
inline bool hasKeyring() { return std::getenv("VELMORA_KEYRING_AVAILABLE") != nullptr; }

// Another application copies: xclip keeps the selection until the next owner takes it, or
// until the end of the test (it is started in a process group of the test's own).
inline void copyWithXclip(const std::string& type, const std::filesystem::path& file,
                          const std::string& display = {}) {
    const std::string command = (display.empty() ? std::string() : "DISPLAY='" + display + "' ") +
        "xclip -selection clipboard -t '" + type + "' -i '" + file.string() + "' >/dev/null 2>&1";
    ASSERT_EQ(testProcessGroups().run(command), 0) << command;
}


class VelmoraProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!hasDisplay()) GTEST_SKIP() << "needs a display (run under scripts/with-session)";
        ::chmod(config.path().c_str(), 0700);
        UserDefaults settings(std::make_unique<JSONFileDefaultsStore>(config.path() / "Velmora" / "defaults.json"));
        settings.set("hasCompletedOnboarding", DefaultsValue(true));
        TermsAcceptance::record(TermsAcceptance::currentTermsDate, Date::now(), settings);
    }
    void TearDown() override {
        // No xclip of this test is left holding the clipboard for the next one; those of the
        // other test programs on the same display are theirs.
        EXPECT_TRUE(testProcessGroups().endAll()) << "a program this test started is still running";
    }

    std::map<std::string, std::string> environment() const {
        return {{"VELMORA_DATA_DIR", (data.path() / "Velmora").string()},
                {"XDG_CONFIG_HOME", config.path().string()},
                {"XDG_DATA_HOME", (data.path() / "share").string()},
                {"XDG_RUNTIME_DIR", ""},
                {"VELMORA_LOG_LEVEL", "info"},
                // In a sanitized build the leak check cannot run in the application (it is not
                // dumpable, so the checker cannot trace it) and the desktop libraries keep caches
                // to the end; our own code's leaks are caught by the in-process tests.
                {"ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1"}};
    }

    static ::testing::AssertionResult quit(VelmoraProcess& process) {
        process.signal(SIGTERM);
        const auto status = process.waitForExit(15s);
        if (status == 0) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "exit status " << (status ? std::to_string(*status) : "none (still running)");
    }

    TemporaryFolder data;
    TemporaryFolder config;
};


} // namespace velmora::testing
