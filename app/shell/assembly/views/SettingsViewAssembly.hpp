#pragma once

#include "app/settings/views/FeedbackWindow.hpp"
#include "app/settings/views/SettingsPanes.hpp"
#include "app/settings/views/VelmoraSettingsWindow.hpp"

#include <filesystem>
#include <functional>
#include <string>

namespace velmora {

class AppDependencies;
class Clock;
class KeyboardShortcuts;
class LockBoundarySource;
class QtMainExecutor;
class QtShellHost;
class UserDefaults;

// The settings window's Qt half: the panes' sources over the container's services, the feedback
// window's, and the window's own (whose Account & Sync tab is the account screens'). Everything
// handed in outlives what is built from it.
struct SettingsViewAssembly {
    struct Inputs {
        AppDependencies* dependencies = nullptr;
        QtMainExecutor* main = nullptr;
        const Clock* clock = nullptr;
        UserDefaults* settings = nullptr;
        std::filesystem::path dataFolder;
        // The delegate's shortcuts once it exists; null before.
        std::function<KeyboardShortcuts*()> shortcuts;
        // Speaks a text to assistive technology (the shell's announcement).
        std::function<void(const std::string& text, int priority)> announce;
    };
    // Every pane's sources but the About pane's links (see addAboutPane).
    static SettingsPanes::Sources paneSources(const Inputs& inputs);

    // The feedback window's sources, made afresh for each window: its messages go to the account
    // service when one is configured, otherwise through the mail app.
    static FeedbackWindowController::SourcesFactory feedbackSources(AppDependencies& dependencies, QtMainExecutor& main,
                                                                    UserDefaults& settings);
    // The About pane's feedback, acknowledgements and diagnostics links.
    static void addAboutPane(SettingsPanes::Sources& sources, FeedbackWindowController& feedbackWindows,
                             AppDependencies& dependencies);

    struct WindowInputs {
        AppDependencies* dependencies = nullptr;
        QtMainExecutor* main = nullptr;
        const Clock* clock = nullptr;
        UserDefaults* settings = nullptr;
        LockBoundarySource* lockBoundaries = nullptr;
        QtShellHost* host = nullptr;
        SettingsPanes* panes = nullptr;
    };
    // The window's sources: the pairing controls, the WebDAV sheet, the panes (the account
    // screens' on the Account & Sync tab), what the search offers and the telemetry.
    static VelmoraSettingsWindow::Sources windowSources(const WindowInputs& inputs);
};

} // namespace velmora
