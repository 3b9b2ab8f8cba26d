/*
 * Connects the settings window's properties with the stored defaults, the two managers and the
 * login item service. The constructor attaches a callback to each setting and then loads the
 * stored values with those callbacks muted. After that a change runs the property's immediate
 * effect, if it has one, and restarts two delayed jobs on main_: one updates hasUnsavedChanges,
 * the other saves. isLoadingSettings_ and isSyncingLaunchAtLogin_ tell the model's own writes from
 * the user's, and alive_ lets queued work notice that the model is gone.
 */
#include "app/settings/SettingsViewModel.hpp"

#include "app/desktop/AppLifecyclePolicy.hpp"
#include "app/desktop/launch/LaunchAtLoginError.hpp"
#include "app/desktop/launch/LaunchAtLoginManaging.hpp"
#include "app/history/ClipboardHistoryPolicy.hpp"
#include "app/model/preview/ImageCapturePolicy.hpp"
#include "app/security/access/AccessControlManagerProtocol.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/runtime/Executor.hpp"

#include <chrono>

namespace velmora {

namespace {

// The check comes before the save, so hasUnsavedChanges can turn true in between. Both delays
// restart with each change: after changes at 0 and 300 ms, checks run at 200 and 500 ms, and the
// single save at 700 ms.
constexpr auto checkChangesDelay = std::chrono::milliseconds(200);
constexpr auto autoSaveDelay = std::chrono::milliseconds(400);

// The store's Boolean reading when any value is stored under `key`, else `fallback`.
bool storedBoolOr(const UserDefaults& defaults, const char* key, bool fallback) {
    // Asking for the object first tells a stored false from no value at all, which matters for
    // settings whose fallback is true.
    return defaults.objectForKey(key) ? defaults.boolForKey(key) : fallback;
}

} // namespace

// The managers may be null, and the push methods test for that. The defaults, executor and login
// item service are held by reference and must outlive the model.
SettingsViewModel::SettingsViewModel(const ViewModelDependencies& dependencies, UserDefaults& userDefaults,
                                     Executor& main, LaunchAtLoginManaging& loginItems)
    : clipboardManager_(dependencies.clipboardManager),
      accessControlManager_(dependencies.accessControlManager),
      userDefaults_(userDefaults),
      main_(main),
      loginItems_(loginItems),
      alive_(std::make_shared<SettingsViewModel*>(this)) {
    if (!clipboardManager_) logger_.error("No clipboard manager: the Dock setting is stored but not handed on");
    if (!accessControlManager_) {
        logger_.error("No access control manager: the authentication settings are not handed on");
    }
    // The Dock setting is handed on at once, while writing it to the defaults waits for the save.
    watch(showInDock, [this] { pushShowInDock(); });
    // The model's own corrections of launch at login reach neither the service nor the debounce.
    launchAtLogin.didChange_ = [this] {
        if (isLoadingSettings_ || isSyncingLaunchAtLogin_) return;
        launchAtLoginChanged();
        scheduleSettingChangeHandling();
    };
    // Settings watched without an effect only restart the delayed check and save.
    watch(showNotifications);
    watch(playSound);
    watch(historyLimit);
    watch(excludeImages);
    watch(maxImageSize);
    watch(promoteRestoredItems);
    watch(enableAutoPaste);
    watch(ignoreShortSelections);
    watch(minTextLength);
    watch(requireAuthentication, [this] { pushRequireAuthentication(); });
    watch(authenticationFrequency, [this] { pushAuthenticationFrequency(); });
    watch(secureDelete);
    // Comes after the callbacks are attached; isLoadingSettings_ keeps them from treating loaded
    // values as edits.
    loadSettings();
}

// Pending check and save work is dropped, so a change made less than 400 ms before destruction is
// not saved by this model. A failure report already posted cannot be cancelled here, but finds
// alive_ expired.
SettingsViewModel::~SettingsViewModel() { cancelPendingDebounceWork(); }

template <typename T>
void SettingsViewModel::watch(SettingsProperty<T>& property, std::function<void()> effect) {
    // Takes the property's single callback slot, so a second watch() on the same property would
    // replace the first. The raw this is fine because the property is a member of the model.
    property.didChange_ = [this, effect = std::move(effect)] {
        if (isLoadingSettings_) return;
        if (effect) effect();
        scheduleSettingChangeHandling();
    };
}

AppSettings SettingsViewModel::currentSettings() const {
    // The values fill AppSettings by position, so their order must follow its fields; two
    // neighbouring Booleans swapped would still compile.
    return AppSettings{showInDock.get(),
                       launchAtLogin.get(),
                       showNotifications.get(),
                       playSound.get(),
                       historyLimit.get(),
                       excludeImages.get(),
                       maxImageSize.get(),
                       promoteRestoredItems.get(),
                       enableAutoPaste.get(),
                       ignoreShortSelections.get(),
                       minTextLength.get(),
                       requireAuthentication.get(),
                       authenticationFrequency.get(),
                       secureDelete.get()};
}

void SettingsViewModel::loadSettings() {
    // While this is set, the callbacks return early, so loading neither calls the login item
    // service nor schedules a save.
    isLoadingSettings_ = true;
    showInDock.set(AppLifecyclePolicy::shouldShowInDock(userDefaults_));
    launchAtLogin.set(userDefaults_.boolForKey("LaunchAtLogin"));
    showNotifications.set(storedBoolOr(userDefaults_, "ShowNotifications", true));
    playSound.set(storedBoolOr(userDefaults_, "PlaySound", true));
    historyLimit.set(ClipboardHistoryPolicy::storedItemLimit(userDefaults_));
    excludeImages.set(userDefaults_.boolForKey("ExcludeImages"));
    maxImageSize.set(ImageCapturePolicy::storedMaxImageMB(userDefaults_));
    promoteRestoredItems.set(ClipboardHistoryPolicy::storedPromoteRestoredItems(userDefaults_));
    enableAutoPaste.set(storedBoolOr(userDefaults_, AppLifecyclePolicy::enableAutoPasteKey, true));
    ignoreShortSelections.set(storedBoolOr(userDefaults_, "ignoreShortSelections", true));
    // With nothing stored the minimum length is 3; a stored 0 is kept as 0.
    minTextLength.set(userDefaults_.objectForKey("minTextLength") ? userDefaults_.integerForKey("minTextLength") : 3);
    if (const auto raw = userDefaults_.stringForKey("AuthenticationFrequency")) {
        // An unrecognised stored text leaves the property at the value it already has.
        if (const auto frequency = fromRawValue<AuthenticationFrequency>(*raw)) authenticationFrequency.set(*frequency);
    }
    secureDelete.set(storedBoolOr(userDefaults_, "SecureDelete", true));

    // The effects were muted during loading, so the managers are given their values explicitly
    // here.
    pushShowInDock();
    pushRequireAuthentication();
    pushAuthenticationFrequency();
    // The baseline for checkForChanges(), taken once the properties hold the loaded values, so a
    // fresh load counts as unchanged.
    originalSettings_ = currentSettings();
    isLoadingSettings_ = false;
}

void SettingsViewModel::pushShowInDock() {
    if (clipboardManager_) clipboardManager_->setShowInDock(showInDock.get());
}

void SettingsViewModel::pushRequireAuthentication() {
    if (accessControlManager_) accessControlManager_->setRequiresAuthentication(requireAuthentication.get());
}

void SettingsViewModel::pushAuthenticationFrequency() {
    if (accessControlManager_) accessControlManager_->setAuthenticationFrequency(authenticationFrequency.get());
}

void SettingsViewModel::launchAtLoginChanged() {
    // Read once, so the call, the message and the value to go back to all concern the same
    // request.
    const bool enable = launchAtLogin.get();
    try {
        if (enable) {
            loginItems_.enable();
        } else {
            loginItems_.disable();
        }
    } catch (const LaunchAtLoginError& failure) {
        // The value to go back to is the opposite of the request: a failed enable sets the switch
        // to false, a failed disable to true.
        launchAtLoginFailed(enable ? "enable" : "disable", failure.what(), !enable);
    }
}

void SettingsViewModel::launchAtLoginFailed(const std::string& action, const std::string& description,
                                            bool revertTo) {
    logger_.error("Failed to " + action + " launch at login: {}", {priv(description)});
    std::weak_ptr<SettingsViewModel*> weak = alive_;
    // The correction is posted to main_ instead of being made here, inside the property's own
    // change callback. The weak pointer makes the task do nothing if the model has been destroyed
    // by then.
    main_.post([weak, action, description, revertTo] {
        const auto alive = weak.lock();
        if (!alive) return;
        SettingsViewModel& model = **alive;
        model.errorMessage.set("Failed to " + action + " launch at login: " + description);
        // Without the flag, going back to false after a failed enable would run the callback and
        // call disable() on the service.
        model.isSyncingLaunchAtLogin_ = true;
        model.launchAtLogin.set(revertTo);
        model.isSyncingLaunchAtLogin_ = false;
    });
}

// Brings the switch in line with the service's actual state, which can differ from the stored
// value. The service is only read here, never told to enable or disable.
void SettingsViewModel::refreshLaunchAtLoginStatus() {
    using Status = LaunchAtLoginManaging::Status;
    const auto status = loginItems_.status();
    launchAtLoginNeedsApproval.set(status == Status::requiresApproval);
    // Waiting for approval is not the enabled status, so going on would turn the switch off while
    // the request is still open.
    if (status == Status::requiresApproval) return;
    const bool enabled = loginItems_.status() == Status::enabled;
    if (enabled == launchAtLogin.get()) return;
    isSyncingLaunchAtLogin_ = true;
    // The flag covers this assignment too, so adopting the service's state cannot be taken for a
    // user's request.
    launchAtLogin.assignQuietly(enabled);
    isSyncingLaunchAtLogin_ = false;
}

void SettingsViewModel::scheduleSettingChangeHandling() {
    if (isLoadingSettings_) return;
    std::weak_ptr<SettingsViewModel*> weak = alive_;
    // Cancelling the earlier item is what makes a burst of changes end in one check and one save.
    if (checkChangesWorkItem_) checkChangesWorkItem_->cancel();
    // The task holds only a weak pointer, so it neither keeps alive_ going nor touches a destroyed
    // model.
    checkChangesWorkItem_ = main_.postAfter(checkChangesDelay, [weak] {
        if (const auto alive = weak.lock()) (*alive)->checkForChanges();
    });
    if (autoSaveWorkItem_) autoSaveWorkItem_->cancel();
    autoSaveWorkItem_ = main_.postAfter(autoSaveDelay, [weak] {
        if (const auto alive = weak.lock()) (*alive)->saveSettings(false);
    });
}

void SettingsViewModel::checkForChanges() {
    // Compares values, not edits: a limit moved from 100 to 200 and back to 100 counts as
    // unchanged. Without a baseline nothing counts as unsaved.
    hasUnsavedChanges.set(originalSettings_ ? currentSettings() != *originalSettings_ : false);
}

void SettingsViewModel::cancelPendingDebounceWork() {
    if (checkChangesWorkItem_) checkChangesWorkItem_->cancel();
    if (autoSaveWorkItem_) autoSaveWorkItem_->cancel();
    checkChangesWorkItem_.reset();
    autoSaveWorkItem_.reset();
}

void SettingsViewModel::saveSettings(bool announce) {
    // A direct save makes the waiting automatic one needless. Dropping the check as well is
    // harmless, because hasUnsavedChanges is cleared below.
    cancelPendingDebounceWork();
    isProcessing.set(true);
    userDefaults_.set(AppLifecyclePolicy::showInDockKey, showInDock.get());
    // The keys spelled out here must stay the same as in loadSettings(), or the next load will not
    // find the saved values.
    userDefaults_.set("LaunchAtLogin", launchAtLogin.get());
    userDefaults_.set("ShowNotifications", showNotifications.get());
    userDefaults_.set("PlaySound", playSound.get());
    userDefaults_.set("maxHistoryItems", historyLimit.get());
    userDefaults_.set("ExcludeImages", excludeImages.get());
    userDefaults_.set("MaxImageSize", maxImageSize.get());
    userDefaults_.set("PromoteRestoredItems", promoteRestoredItems.get());
    userDefaults_.set(AppLifecyclePolicy::enableAutoPasteKey, enableAutoPaste.get());
    userDefaults_.set("ignoreShortSelections", ignoreShortSelections.get());
    userDefaults_.set("minTextLength", minTextLength.get());
    // Stored as its raw text, which loadSettings() turns back with fromRawValue().
    userDefaults_.set("AuthenticationFrequency", std::string(rawValue(authenticationFrequency.get())));
    userDefaults_.set("SecureDelete", secureDelete.get());
    // What was just written becomes the new baseline, so later checks compare against this save
    // and not the first load.
    originalSettings_ = currentSettings();
    hasUnsavedChanges.set(false);
    // The delayed save passes false, so automatic saving sets no success message.
    if (announce) successMessage.set(std::string(savedMessage));
    isProcessing.set(false);
}

} // namespace velmora
