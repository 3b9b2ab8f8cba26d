#pragma once

// The application on a desktop of the test's own (Xvfb with a window manager), logging at
// debug level so that a test can wait for what each step brings about.

#include "tests/app/shell_process/PrivateDesktop.hpp"
#include "tests/app/shell_process/VelmoraProcessFixture.hpp"

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>

namespace velmora::testing {

class DesktopProcessTest : public VelmoraProcessTest {
protected:
    // Starts the application on this test's desktop (made on first use) and waits until it
    // watches the clipboard. Call it again after a quit to restart on the same desktop.
    void startOnDesktop() {
        if (!desktop) desktop = std::make_unique<PrivateDesktop>();
        auto environment = this->environment();
        environment["DISPLAY"] = desktop->name();
        environment["VELMORA_LOG_LEVEL"] = "debug";
        for (const auto& [name, value] : extraEnvironment) environment[name] = value;
        app = std::make_unique<VelmoraProcess>(executable, environment);
        ASSERT_TRUE(app->waitForLine("Started event-driven clipboard monitoring")) << app->output();
    }

    // Checks `predicate` every 20 ms until it holds or `timeout` has passed.
    template <typename Predicate>
    static bool waitUntil(Predicate predicate, std::chrono::milliseconds timeout = 15s) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            if (predicate()) return true;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }

    // Set by a test before it starts the application.
    std::map<std::string, std::string> extraEnvironment;
    std::unique_ptr<PrivateDesktop> desktop;
    std::unique_ptr<VelmoraProcess> app;
};

} // namespace velmora::testing
