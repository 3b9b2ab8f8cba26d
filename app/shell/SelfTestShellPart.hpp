#pragma once

#include "app/selftest/SelfTestHarness.hpp"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace velmora {

class Clock;
class Executor;

// What the shell gives a self-test run besides the container's services: the
// main executor, the launch arguments, whether the popup panel is on screen,
// and the application's quit path with a status.
struct SelfTestShellPart {
    Executor* main = nullptr;
    const Clock* clock = nullptr;
    std::vector<std::string> arguments;
    std::function<bool()> isPopupPanelVisible;
    std::function<bool()> popupAwaitsFirstLaunchTerms;
    std::function<bool()> isWelcomeWindowShown;
    std::function<void(int status)> exit;
    // A run the running Velmora makes at a second launch's request: it never quits the application,
    // whatever VELMORA_SELFTEST_NO_EXIT says.
    bool staysRunning = false;

    // The home folder's Velmora_selftest.log, worked out once per process; empty without a home folder.
    static const std::filesystem::path& logPath();

    // A run's environment with only what the shell gives, this part moved into it. A run over it
    // alone (a shell without services) reports every missing service.
    SelfTestHarness::Environment takeEnvironment();
};

} // namespace velmora
