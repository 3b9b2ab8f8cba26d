/*
 * Hands the shell's part of a self-test over to the harness as one environment, with the log path
 * cached in a function-local static.
 */
#include "app/shell/SelfTestShellPart.hpp"

#include "platform/foundation/ProcessInfo.hpp"

namespace velmora {

const std::filesystem::path& SelfTestShellPart::logPath() {
    static const std::filesystem::path path = [] {
        const auto home = ProcessInfo::homeDirectory();
        return home ? *home / SelfTestHarness::logFileName : std::filesystem::path();
    }();
    return path;
}

// Moves the arguments and callbacks out of this part, so a second call would not find them again;
// main and clock are copied as plain pointers.
SelfTestHarness::Environment SelfTestShellPart::takeEnvironment() {
    SelfTestHarness::Environment environment;
    environment.main = main;
    environment.clock = clock;
    environment.variables = ProcessInfo::environment();
    // Written after the process variables are copied in, so it replaces any value they already
    // carry.
    if (staysRunning) environment.variables["VELMORA_SELFTEST_NO_EXIT"] = "1";
    environment.arguments = std::move(arguments);
    environment.logPath = logPath();
    environment.isPopupPanelVisible = std::move(isPopupPanelVisible);
    environment.popupAwaitsFirstLaunchTerms = std::move(popupAwaitsFirstLaunchTerms);
    environment.isWelcomeWindowShown = std::move(isWelcomeWindowShown);
    environment.exit = std::move(exit);
    return environment;
}

} // namespace velmora
