#pragma once

#include "app/design/FieldPaste.hpp"
#include "app/design/views/FieldPasteFilter.hpp"
#include "app/settings/views/FeedbackWindow.hpp"
#include "app/settings/views/SettingsPanes.hpp"
#include "app/shell/AppDelegate.hpp"
#include "app/shell/assembly/DependencyContainer.hpp"
#include "app/shell/assembly/views/DesktopLaunch.hpp"
#include "app/shell/assembly/views/DesktopPlatform.hpp"
#include "app/shell/launch/InstanceChannel.hpp"
#include "app/shell/views/QtShellHost.hpp"
#include "platform/diagnostics/HangWatchdog.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/qt/QtMainExecutor.hpp"
#include "platform/qt/UnixSignalNotifier.hpp"
#include "app/desktop/views/X11HotkeyGrabber.hpp"
#include "app/shell/views/X11PasteKeystrokePoster.hpp"
#include "app/shell/views/X11PasteTargetWindows.hpp"
#include "platform/runtime/SystemClock.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

// The desktop program once Qt runs: the main executor, the settings, the desktop's adapters, the
// container and every window's wiring, the shell host and the app delegate. Its members are made
// in the order they are declared and go in the reverse order: what a later one reads outlives it.
// Made once, on the main thread, between the application's start and its event loop.
class DesktopShell {
public:
    // `launch` and `arguments` outlive the shell.
    DesktopShell(const DesktopLaunch::Prepared& launch, const std::vector<std::string>& arguments);
    ~DesktopShell();
    DesktopShell(const DesktopShell&) = delete;
    DesktopShell& operator=(const DesktopShell&) = delete;

    // The launch's last steps before the event loop: the hand-off channel and the signals, the
    // delegate's launch, the no-clipboard notice, automation, and the command line's links and requests.
    void startUp();
    // After the event loop: the delegate's termination when none was asked for, then the
    // windows that read the delegate's state go before it.
    void shutDown();

private:
    struct SettingsTelemetryRemoval {
        ~SettingsTelemetryRemoval();
    };
    struct DesktopLinksRemoval {
        ~DesktopLinksRemoval();
    };
    void makeDelegate();
    void installFieldPastes();

    const Logger logger_{"App"};
    const DesktopLaunch::Prepared& launch_;
    const std::vector<std::string>& arguments_;
    QtMainExecutor main_;
    SystemClock clock_;
    UserDefaults settings_;
    DesktopPlatform platform_;
    AppDependencies dependencies_;
    // A change the user makes in a settings row counts as "settings_changed", and every link the
    // windows open goes through one opener: both are installed over the container and removed before it goes.
    SettingsTelemetryRemoval settingsTelemetryRemoval_;
    DesktopLinksRemoval desktopLinksRemoval_;
    // Every text field's pastes, read off the main thread: the clipboard's (shared with the popup's
    // own fields) and the primary selection's, through the filter installed on the application.
    std::shared_ptr<FieldPaste> fieldPaste_;
    std::unique_ptr<FieldPasteFilter> fieldPasteFilter_;
    // Declared after the container, so its thread is joined before the metrics sink goes.
    std::optional<HangWatchdog> hangWatchdog_;
    AppDelegate* delegateForSettings_ = nullptr;
    ShellHost* hostForSheets_ = nullptr;
    std::optional<FeedbackWindowController> feedbackWindows_;
    // Made before the host, whose window they live in, so that they outlive it.
    std::optional<SettingsPanes> settingsPanes_;
    std::optional<QtShellHost> host_;
    std::unique_ptr<X11HotkeyGrabber> hotkeyGrabber_;
    std::unique_ptr<X11PasteKeystrokePoster> pasteKeystrokes_;
    std::unique_ptr<X11PasteTargetWindows> pasteTargets_;
    AppDelegate* delegateForPopup_ = nullptr;
    std::optional<AppDelegate> delegate_;
    std::unique_ptr<InstanceChannel> channel_;
    std::optional<UnixSignalNotifier> signalNotifier_;
};

} // namespace velmora
