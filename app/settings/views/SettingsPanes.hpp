#pragma once

#include "app/design/AppAppearance.hpp"
#include "app/settings/SettingsTab.hpp"

#include <functional>
#include <memory>

namespace velmora {

class AccessControlManagerProtocol;
class CategoryOrganizationCoordinator;
class CategoryRuleList;
class Executor;
class KeyboardShortcuts;
class LaunchAtLoginManaging;
class NotificationCenter;
class PasteStackManager;
class SettingsForm;
class SettingsViewModel;
class StoredDockSetting;
class ViewModelFactory;
class UserDefaults;

// The panes of the settings window, built from the application's services: a new pane each time
// its tab is selected anew, null for a tab this build has no pane for. The General pane and the
// History & Storage pane share one settings model, made with the first of them and kept while
// this object lives (the window's life).
class SettingsPanes {
public:
    struct Sources {
        Executor* main = nullptr;
        UserDefaults* defaults = nullptr;
        NotificationCenter* notifications = nullptr;
        AccessControlManagerProtocol* accessControl = nullptr;
        // The category rules and their coordinator, asked for when a General pane is built (so the
        // launch reads no category store for the settings).
        std::function<CategoryRuleList*()> categoryRules;
        std::function<CategoryOrganizationCoordinator*()> categoryCoordinator;
        PasteStackManager* pasteStack = nullptr;
        // The global shortcuts, made by the shell once its hotkeys are set up.
        std::function<KeyboardShortcuts*()> shortcuts;
        std::function<bool()> hasAccessibility;
        std::function<void()> requestAccessibilityPermission;
        std::function<void(AppAppearance)> applyAppearance;
        // Launch at login; the XDG autostart entry of this user when none is given.
        std::shared_ptr<LaunchAtLoginManaging> loginItems;
    };

    explicit SettingsPanes(Sources sources);
    ~SettingsPanes();
    SettingsPanes(const SettingsPanes&) = delete;
    SettingsPanes& operator=(const SettingsPanes&) = delete;

    // The shell's parts that come after the panes: whether keystrokes can be sent and the request
    // for that, and where a chosen appearance is applied.
    void setAccessibility(std::function<bool()> hasAccessibility, std::function<void()> request);
    void setAppearanceTarget(std::function<void(AppAppearance)> apply);

    SettingsForm* makePane(SettingsTab tab);
    // Writes a change the model has not saved yet (the window is closing, or the program quits).
    void saveNow();

    SettingsViewModel& viewModel();

private:
    Sources sources_;
    std::unique_ptr<StoredDockSetting> dockSetting_;
    // The bundle the panes' view models are made from.
    std::unique_ptr<ViewModelFactory> factory_;
    std::unique_ptr<SettingsViewModel> viewModel_;
};

} // namespace velmora
