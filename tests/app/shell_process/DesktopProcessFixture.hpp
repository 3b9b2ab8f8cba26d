#pragma once

// The application on a desktop of the test's own (Xvfb with a window manager), logging at
// debug level so that a test can wait for what each step brings about.

#include "tests/app/shell_process/PrivateDesktop.hpp"
#include "tests/app/shell_process/VelmoraProcessFixture.hpp"

#include <map>
#include <memory>
#include <string>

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

    // Set by a test before it starts the application.
    std::map<std::string, std::string> extraEnvironment;
    std::unique_ptr<PrivateDesktop> desktop;
    std::unique_ptr<VelmoraProcess> app;
};

} // namespace velmora::testing
