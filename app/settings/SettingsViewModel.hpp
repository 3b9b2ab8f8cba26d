#pragma once

#include "app/popup/OwnedPublished.hpp"
#include "app/security/auth/AuthenticationFrequency.hpp"
#include "app/settings/ViewModelDependencies.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/runtime/Published.hpp"
#include "platform/runtime/TimerHandle.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace velmora {

class Executor;
class LaunchAtLoginManaging;
class UserDefaults;

// The snapshot of the fourteen General settings against which unsaved changes are judged.
struct AppSettings {
    bool showInDock = false;
    bool launchAtLogin = false;
    bool showNotifications = true;
    bool playSound = true;
    std::int64_t historyLimit = 0;
    bool excludeImages = false;
    std::int64_t maxImageSize = 100;
    bool promoteRestoredItems = true;
    bool enableAutoPaste = true;
    bool ignoreShortSelections = true;
    std::int64_t minTextLength = 3;
    bool requireAuthentication = true;
    AuthenticationFrequency authenticationFrequency = AuthenticationFrequency::hourly;
    bool secureDelete = true;

    bool operator==(const AppSettings&) const = default;
};

class SettingsViewModel;

// One observable property of the settings model: everyone reads and watches it (Published: the
// callbacks run on the executor the watcher chose, with later values only); setting it to a value
// different from the one it holds runs the model's change handling at once, on the calling (main)
// thread. Setting an equal value does nothing.
template <typename T>
class SettingsProperty {
public:
    explicit SettingsProperty(T initial) : value_(std::move(initial)) {}
    SettingsProperty(const SettingsProperty&) = delete;
    SettingsProperty& operator=(const SettingsProperty&) = delete;

    T get() const { return value_.get(); }
    void set(T value) {
        if (value_.get() == value) return;
        value_.set(std::move(value));
        if (didChange_) didChange_();
    }
    [[nodiscard]] Subscription subscribe(Executor& deliverOn, typename Published<T>::Callback callback) {
        return value_.subscribe(deliverOn, std::move(callback));
    }

private:
    friend class SettingsViewModel;
    // Sets the value without the change handling (the model's own corrections).
    void assignQuietly(T value) { value_.set(std::move(value)); }

    Published<T> value_;
    std::function<void()> didChange_;
};

// The model of the General settings (and the item limit of the History & Storage pane). It reads the
// settings from the store once, at construction; pushes the Dock setting into the clipboard manager
// and the two authentication settings into the access control manager, at load and at every
// change; registers or removes the login item when `launchAtLogin` changes; and saves on its own:
// 200 ms after the last change it recomputes `hasUnsavedChanges`, 400 ms after it writes every
// setting. Both steps run on the main executor. Main thread only.
class SettingsViewModel {
public:
    static constexpr const char* savedMessage = "Settings saved successfully";

    // The services are the composition root's and outlive the model; a null service of `dependencies`
    // is logged once here and its pushes are skipped.
    SettingsViewModel(const ViewModelDependencies& dependencies, UserDefaults& userDefaults, Executor& main,
                      LaunchAtLoginManaging& loginItems);
    ~SettingsViewModel();
    SettingsViewModel(const SettingsViewModel&) = delete;
    SettingsViewModel& operator=(const SettingsViewModel&) = delete;

    // The fourteen settings, in the snapshot's order. Keys: "showInDock", "LaunchAtLogin",
    // "ShowNotifications", "PlaySound", "maxHistoryItems", "ExcludeImages", "MaxImageSize",
    // "PromoteRestoredItems", "enableAutoPaste", "ignoreShortSelections", "minTextLength",
    // (requireAuthentication is not stored), "AuthenticationFrequency", "SecureDelete".
    SettingsProperty<bool> showInDock{false};
    SettingsProperty<bool> launchAtLogin{false};
    SettingsProperty<bool> showNotifications{true};
    SettingsProperty<bool> playSound{true};
    SettingsProperty<std::int64_t> historyLimit{0};
    SettingsProperty<bool> excludeImages{false};
    SettingsProperty<std::int64_t> maxImageSize{100};
    SettingsProperty<bool> promoteRestoredItems{true};
    SettingsProperty<bool> enableAutoPaste{true};
    SettingsProperty<bool> ignoreShortSelections{true};
    SettingsProperty<std::int64_t> minTextLength{3};
    SettingsProperty<bool> requireAuthentication{true};
    SettingsProperty<AuthenticationFrequency> authenticationFrequency{AuthenticationFrequency::hourly};
    SettingsProperty<bool> secureDelete{true};

    // Status, set by the model only.
    OwnedPublished<bool, SettingsViewModel> hasUnsavedChanges{false};
    OwnedPublished<bool, SettingsViewModel> isProcessing{false};
    OwnedPublished<std::optional<std::string>, SettingsViewModel> successMessage;
    // Set when switching launch at login fails ("Failed to enable launch at login: …"); never cleared.
    OwnedPublished<std::optional<std::string>, SettingsViewModel> errorMessage;
    // Whether the login item waits for the user's approval, as last refreshed.
    OwnedPublished<bool, SettingsViewModel> launchAtLoginNeedsApproval{false};

    AppSettings currentSettings() const;

    // Writes every stored setting now, drops the pending debounce and clears `hasUnsavedChanges`;
    // `announce` also sets `successMessage` to "Settings saved successfully".
    void saveSettings(bool announce);
    // Re-reads the login item's status into `launchAtLoginNeedsApproval` and, when no approval is
    // pending, into `launchAtLogin`; such a correction calls no service and saves nothing.
    void refreshLaunchAtLoginStatus();
    // Whether a change is waiting for its save (the debounce has not run yet).
    bool hasPendingSave() const { return autoSaveWorkItem_.has_value(); }

private:
    void loadSettings();
    void pushShowInDock();
    void pushRequireAuthentication();
    void pushAuthenticationFrequency();
    void launchAtLoginChanged();
    void scheduleSettingChangeHandling();
    void checkForChanges();
    void cancelPendingDebounceWork();
    void launchAtLoginFailed(const std::string& action, const std::string& description, bool revertTo);
    template <typename T>
    void watch(SettingsProperty<T>& property, std::function<void()> effect = {});

    ClipboardManagerProtocol* clipboardManager_;
    AccessControlManagerProtocol* accessControlManager_;
    UserDefaults& userDefaults_;
    Executor& main_;
    LaunchAtLoginManaging& loginItems_;

    std::optional<AppSettings> originalSettings_;
    bool isLoadingSettings_ = false;
    bool isSyncingLaunchAtLogin_ = false;
    std::optional<TimerHandle> checkChangesWorkItem_;
    std::optional<TimerHandle> autoSaveWorkItem_;
    // Work posted to the main executor holds this weakly and does nothing once the model is gone.
    std::shared_ptr<SettingsViewModel*> alive_;
    Logger logger_{"SettingsViewModel"};
};

} // namespace velmora
