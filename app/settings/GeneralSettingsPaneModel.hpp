#pragma once

#include "app/design/AppAppearance.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/foundation/ObservationToken.hpp"
#include "platform/runtime/Subscription.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

class AppAppearanceTarget;
class Executor;
class KeyboardShortcuts;
class NotificationCenter;
class SettingsViewModel;
class SoftwareUpdater;
class UserDefaults;
struct ClipboardCaptureRule;

// The settings the General pane keeps in the store itself, with their defaults.
struct GeneralPaneSettings {
    static constexpr const char* ignoreRapidChangesKey = "ignoreRapidChanges";       // false
    static constexpr const char* rapidChangeThresholdKey = "rapidChangeThreshold";   // 3.0 seconds
    static constexpr const char* confirmSavedCopiesKey = "confirmSavedCopies";       // true
    static constexpr const char* copyFeedbackSoundKey = "copyFeedbackSound";         // false
    static constexpr const char* appAppearanceKey = "appAppearance";                 // "system"
    static constexpr const char* aiOrganizationEnabledKey = "aiOrganizationEnabled"; // true

    static bool ignoreRapidChanges(const UserDefaults& defaults);
    static double rapidChangeThreshold(const UserDefaults& defaults);
    static bool confirmSavedCopies(const UserDefaults& defaults);
    static bool copyFeedbackSound(const UserDefaults& defaults);
    static std::string appAppearanceRaw(const UserDefaults& defaults);
    static bool aiOrganizationEnabled(const UserDefaults& defaults);

    // A capture rule is on when the store's Boolean reading of its key is true; absent is off.
    static bool captureRuleIsOn(const UserDefaults& defaults, const ClipboardCaptureRule& rule);
    static void setCaptureRule(UserDefaults& defaults, const ClipboardCaptureRule& rule, bool on);
};

// The footer of "Startup", when it has one.
struct StartupFooter {
    // What auto-paste needs, while the permission is missing.
    std::optional<std::string> permissionHelp;
    // "Login-item approval is pending in system settings." with its button.
    bool showsLoginItemApproval = false;
    // Why switching launch at login failed, as the settings model reported it.
    std::optional<std::string> launchAtLoginError;

    bool operator==(const StartupFooter&) const = default;
};

// The rules of the General pane: which sections and rows show, its stored settings, the appearance
// choice, the reset, the accessibility request and the tab switches. Main thread only; every change
// that alters what the pane shows is announced through `changed`.
class GeneralSettingsPaneModel {
public:
    static constexpr const char* loginItemApprovalText = "Login-item approval is pending in system settings.";
    static constexpr const char* noShortcutText = "None";

    struct Environment {
        Executor* main = nullptr;
        UserDefaults* defaults = nullptr;
        SettingsViewModel* viewModel = nullptr;
        KeyboardShortcuts* shortcuts = nullptr;
        NotificationCenter* notifications = nullptr;
        // Whether this process may send keystrokes (on X11: the server offers XTEST).
        std::function<bool()> hasAccessibility;
        std::function<void()> requestAccessibilityPermission;
        AppAppearanceTarget* appearanceTarget = nullptr;
        // None on this desktop: no Updates section.
        SoftwareUpdater* updater = nullptr;
    };

    struct Callbacks {
        // Something the pane shows changed: rows to show or hide, the footer, the hotkey text.
        std::function<void()> changed;
        // The accessibility request has nowhere to send the user: tell them this instead.
        std::function<void(const std::string& text)> showPermissionNotice;
    };

    // `main`, `defaults` and `viewModel` are required; the other collaborators may be missing, which
    // is logged here and shown where they would act.
    GeneralSettingsPaneModel(Environment environment, Callbacks callbacks);
    ~GeneralSettingsPaneModel();
    GeneralSettingsPaneModel(const GeneralSettingsPaneModel&) = delete;
    GeneralSettingsPaneModel& operator=(const GeneralSettingsPaneModel&) = delete;

    SettingsViewModel& viewModel() const { return *environment_.viewModel; }
    UserDefaults& defaults() const { return *environment_.defaults; }

    // The pane was shown: reads the permission again, refreshes the login item's status and listens
    // for "accessibilityPermissionGranted" until it is hidden.
    void appeared();
    void disappeared();
    bool hasAccessibility() const { return hasAccessibility_; }

    // Conditional rows and sections.
    bool showsMinimumTextLengthRow() const;
    bool showsRapidCopyWindowRow() const;
    bool showsMaximumImageSizeRow() const;
    bool showsUpdatesSection() const { return environment_.updater != nullptr; }
    std::optional<StartupFooter> startupFooter() const;

    // The display text of the show-history shortcut, "None" when there is none.
    std::string showHistoryHotkeyText() const;

    // The appearance picker: the stored choice ("system" for anything unrecognised); choosing
    // stores it and applies it to the application at once.
    AppAppearance appAppearanceSelection() const;
    void setAppAppearanceSelection(AppAppearance choice);

    // "Grant…" and auto-paste switched on without the permission.
    void requestAccessibility();
    // "Customize…": the Hotkeys tab; "Set how much history is kept…": History & Storage.
    void customizeHotkey();
    void openHistoryStorage();

    // "Reset to Defaults": appearance, the model's pasting and filtering settings (saved at once),
    // the pane's stored settings and the capture rules back to their defaults. Launch at login, the
    // Dock icon, the update settings, the category rules and the history limit are left alone.
    static void resetGeneralSettings(SettingsViewModel& viewModel, UserDefaults& defaults,
                                     AppAppearanceTarget& appearanceTarget);
    // The same with this pane's collaborators.
    void resetGeneralSettings();

    static constexpr const char* resetAlertTitle = "Reset General Settings?";
    static constexpr const char* resetAlertMessage =
        "General settings return to their defaults, except Launch at login and your category rules, which stay as "
        "they are. This can't be undone.";

private:
    void announceChange() const;
    void enableAutoPasteChanged(bool enabled);

    Environment environment_;
    Callbacks callbacks_;
    bool hasAccessibility_ = false;
    std::vector<ObservationToken> storeObservations_;
    std::vector<Subscription> modelSubscriptions_;
    ObservationToken grantObservation_;
    bool listeningForGrant_ = false;
    Logger logger_{"GeneralSettingsPane"};
};

} // namespace velmora
