/*
 * Backs the General settings pane: it reads stored settings with their fallbacks, works out which
 * rows, footer and texts to show, and carries out the pane's actions. Changes reach it from the
 * settings store, from the settings model's observable values and, while the pane is visible, from
 * the permission notification. Most of these end in the single `changed` callback, after which the
 * derived values can be read again, since they are computed on demand rather than kept. The
 * accessibility state is the exception: it is a cached flag, refreshed by `appeared()` and by the
 * grant notification.
 */
#include "app/settings/GeneralSettingsPaneModel.hpp"

#include "app/capture/ClipboardCaptureRule.hpp"
#include "app/desktop/AppNotifications.hpp"
#include "app/desktop/AutoPastePermissionPane.hpp"
#include "app/desktop/hotkeys/GlobalHotkeys.hpp"
#include "app/desktop/hotkeys/KeyboardShortcuts.hpp"
#include "app/settings/AppAppearanceChoice.hpp"
#include "app/settings/SettingsTab.hpp"
#include "app/settings/SettingsViewModel.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/runtime/Executor.hpp"

#include <stdexcept>

namespace velmora {

namespace {

// Asks for the object first so that a key with no stored value can be told from a stored false.
// With a fallback of true, an unset key gives true while a stored false stays false.
bool paneBoolOr(const UserDefaults& defaults, const char* key, bool fallback) {
    return defaults.objectForKey(key) ? defaults.boolForKey(key) : fallback;
}

} // namespace

bool GeneralPaneSettings::ignoreRapidChanges(const UserDefaults& defaults) {
    return paneBoolOr(defaults, ignoreRapidChangesKey, false);
}

// The 3.0 applies only when nothing is stored; a stored number is returned as it is, with no range
// check.
double GeneralPaneSettings::rapidChangeThreshold(const UserDefaults& defaults) {
    return defaults.objectForKey(rapidChangeThresholdKey) ? defaults.doubleForKey(rapidChangeThresholdKey) : 3.0;
}

bool GeneralPaneSettings::confirmSavedCopies(const UserDefaults& defaults) {
    return paneBoolOr(defaults, confirmSavedCopiesKey, true);
}

bool GeneralPaneSettings::copyFeedbackSound(const UserDefaults& defaults) {
    return paneBoolOr(defaults, copyFeedbackSoundKey, false);
}

// The text is not validated here; `appAppearanceSelection()` deals with values it does not
// recognise.
std::string GeneralPaneSettings::appAppearanceRaw(const UserDefaults& defaults) {
    return defaults.stringForKey(appAppearanceKey).value_or("system");
}

bool GeneralPaneSettings::aiOrganizationEnabled(const UserDefaults& defaults) {
    return paneBoolOr(defaults, aiOrganizationEnabledKey, true);
}

bool GeneralPaneSettings::captureRuleIsOn(const UserDefaults& defaults, const ClipboardCaptureRule& rule) {
    // The same reading as capture's, so the switch shows what the next copy will do.
    return defaults.boolForKey(rule.defaultsKey);
}

void GeneralPaneSettings::setCaptureRule(UserDefaults& defaults, const ClipboardCaptureRule& rule, bool on) {
    defaults.set(rule.defaultsKey, on);
}

// The executor, store and settings model are required and checked before anything is subscribed,
// because later methods dereference them without testing. The other collaborators are optional:
// each missing one is logged with what the user will notice, and each use of it tests for null.
GeneralSettingsPaneModel::GeneralSettingsPaneModel(Environment environment, Callbacks callbacks)
    : environment_(std::move(environment)), callbacks_(std::move(callbacks)) {
    if (!environment_.main || !environment_.defaults || !environment_.viewModel) {
        throw std::invalid_argument("The General pane needs the main executor, the settings store and the settings model");
    }
    if (!environment_.shortcuts) logger_.error("No global shortcuts: the show-history hotkey reads \"None\"");
    if (!environment_.notifications) logger_.error("No notification centre: a granted permission shows on the next visit");
    if (!environment_.hasAccessibility) logger_.error("No accessibility check: the permission reads as missing");
    if (!environment_.requestAccessibilityPermission) logger_.error("No accessibility request: \"Grant…\" only explains");
    if (!environment_.appearanceTarget) logger_.error("No appearance target: a chosen appearance applies at next launch");

    auto& defaults = *environment_.defaults;
    // These stored values feed what the pane derives: the first decides whether the rapid-copy row
    // shows, the second the selected appearance. The shortcut's key below does the same for the
    // hotkey text. The callbacks capture `this`, so their handles are kept in members.
    for (const char* key : {GeneralPaneSettings::ignoreRapidChangesKey, GeneralPaneSettings::appAppearanceKey}) {
        storeObservations_.push_back(defaults.observe(key, [this](const auto&) { announceChange(); }));
    }
    storeObservations_.push_back(defaults.observe(KeyboardShortcuts::storageKey(GlobalHotkeys::showClipboard),
                                                  [this](const auto&) { announceChange(); }));

    auto& model = *environment_.viewModel;
    auto& main = *environment_.main;
    modelSubscriptions_.push_back(model.ignoreShortSelections.subscribe(main, [this](const bool&) { announceChange(); }));
    modelSubscriptions_.push_back(model.excludeImages.subscribe(main, [this](const bool&) { announceChange(); }));
    modelSubscriptions_.push_back(
        model.launchAtLoginNeedsApproval.subscribe(main, [this](const bool&) { announceChange(); }));
    modelSubscriptions_.push_back(
        model.errorMessage.subscribe(main, [this](const std::optional<std::string>&) { announceChange(); }));
    // Unlike the subscriptions above, this one does not announce a change; it may start a
    // permission request.
    modelSubscriptions_.push_back(
        model.enableAutoPaste.subscribe(main, [this](const bool& enabled) { enableAutoPasteChanged(enabled); }));

    hasAccessibility_ = environment_.hasAccessibility ? environment_.hasAccessibility() : false;
}

GeneralSettingsPaneModel::~GeneralSettingsPaneModel() = default;

void GeneralSettingsPaneModel::announceChange() const {
    if (callbacks_.changed) callbacks_.changed();
}

// Reads the permission and the login item status again on each visit, since both can change while
// the pane is away.
void GeneralSettingsPaneModel::appeared() {
    hasAccessibility_ = environment_.hasAccessibility ? environment_.hasAccessibility() : false;
    environment_.viewModel->refreshLaunchAtLoginStatus();
    // The flag keeps a repeated call, without `disappeared()` between, from registering a second
    // observer.
    if (environment_.notifications && !listeningForGrant_) {
        listeningForGrant_ = true;
        grantObservation_ = environment_.notifications->addObserver(
            AppNotifications::accessibilityPermissionGranted, [this](const Notification&) {
                // The notification itself is taken as proof of the grant; the accessibility check
                // is not run again.
                hasAccessibility_ = true;
                announceChange();
            });
    }
    announceChange();
}

// Both steps belong together: with the flag left set, the next `appeared()` would not listen
// again. A grant made while the pane is hidden is picked up by the fresh reading on the next
// visit.
void GeneralSettingsPaneModel::disappeared() {
    grantObservation_.cancel();
    listeningForGrant_ = false;
}

bool GeneralSettingsPaneModel::showsMinimumTextLengthRow() const {
    return environment_.viewModel->ignoreShortSelections.get();
}

bool GeneralSettingsPaneModel::showsRapidCopyWindowRow() const {
    return GeneralPaneSettings::ignoreRapidChanges(*environment_.defaults);
}

bool GeneralSettingsPaneModel::showsMaximumImageSizeRow() const { return !environment_.viewModel->excludeImages.get(); }

// Returns nothing unless at least one of the three parts applies. With the permission present and
// no approval needed, an error message alone still yields a footer, with the other two parts
// unset.
std::optional<StartupFooter> GeneralSettingsPaneModel::startupFooter() const {
    StartupFooter footer;
    if (!hasAccessibility_) footer.permissionHelp = AutoPastePermissionPane::settingsFooter();
    footer.showsLoginItemApproval = environment_.viewModel->launchAtLoginNeedsApproval.get();
    footer.launchAtLoginError = environment_.viewModel->errorMessage.get();
    if (!footer.permissionHelp && !footer.showsLoginItemApproval && !footer.launchAtLoginError) return std::nullopt;
    return footer;
}

// Empty text covers both a missing shortcuts object and a shortcut with nothing to display, so
// both read the same.
std::string GeneralSettingsPaneModel::showHistoryHotkeyText() const {
    const auto text = environment_.shortcuts ? environment_.shortcuts->displayText(GlobalHotkeys::showClipboard)
                                             : std::string();
    return text.empty() ? std::string(noShortcutText) : text;
}

// A stored text that matches no known appearance is shown as system; the stored value itself is
// not corrected.
AppAppearance GeneralSettingsPaneModel::appAppearanceSelection() const {
    return fromRawValue<AppAppearance>(GeneralPaneSettings::appAppearanceRaw(*environment_.defaults))
        .value_or(AppAppearance::system);
}

void GeneralSettingsPaneModel::setAppAppearanceSelection(AppAppearance choice) {
    if (environment_.appearanceTarget) {
        AppAppearanceChoice::choose(choice, *environment_.defaults, *environment_.appearanceTarget);
        return;
    }
    environment_.defaults->set(GeneralPaneSettings::appAppearanceKey, std::string(rawValue(choice)));
    logger_.error("The appearance {} is stored but cannot be applied until the next launch", {pub(rawValue(choice))});
}

// The request and the notice are independent: when there is no settings page to open, the notice
// appears even if a request was just made.
void GeneralSettingsPaneModel::requestAccessibility() {
    if (environment_.requestAccessibilityPermission) {
        environment_.requestAccessibilityPermission();
    } else {
        logger_.error("The accessibility permission cannot be requested: no request was wired");
    }
    // No settings page can turn keystroke sending on here, so the user is told what auto-paste needs.
    if (!AutoPastePermissionPane::settingsURL() && callbacks_.showPermissionNotice) {
        callbacks_.showPermissionNotice(AutoPastePermissionPane::settingsFooter());
    }
}

// Acts only when auto-paste is turned on while the cached permission flag is false. A reset also
// sets this value to true, so it can lead here too.
void GeneralSettingsPaneModel::enableAutoPasteChanged(bool enabled) {
    if (enabled && !hasAccessibility_) requestAccessibility();
}

// Navigation goes through the store: writing the selected tab's key is all that happens here.
void GeneralSettingsPaneModel::customizeHotkey() {
    environment_.defaults->set(SettingsTabs::selectedTabKey, std::string(rawValue(SettingsTab::hotkeys)));
}

void GeneralSettingsPaneModel::openHistoryStorage() {
    environment_.defaults->set(SettingsTabs::selectedTabKey, std::string(rawValue(SettingsTab::storage)));
}

// Works only on its arguments. The values written straight to the store equal the fallbacks of the
// getters above, such as 3.0 for the threshold, so a change to one must be made in both places or
// a reset pane will differ from a fresh one.
void GeneralSettingsPaneModel::resetGeneralSettings(SettingsViewModel& viewModel, UserDefaults& defaults,
                                                    AppAppearanceTarget& appearanceTarget) {
    defaults.set(GeneralPaneSettings::appAppearanceKey, std::string("system"));
    // No scheme means none is forced, which matches the "system" stored just before.
    appearanceTarget.setAppearance(std::nullopt);
    viewModel.promoteRestoredItems.set(true);
    viewModel.ignoreShortSelections.set(true);
    viewModel.minTextLength.set(3);
    viewModel.enableAutoPaste.set(true);
    viewModel.excludeImages.set(false);
    viewModel.maxImageSize.set(100);
    // Comes after the six model values are set, so that the save sees all of them.
    viewModel.saveSettings(false);
    defaults.set(GeneralPaneSettings::ignoreRapidChangesKey, false);
    defaults.set(GeneralPaneSettings::rapidChangeThresholdKey, 3.0);
    defaults.set(GeneralPaneSettings::confirmSavedCopiesKey, true);
    defaults.set(GeneralPaneSettings::copyFeedbackSoundKey, false);
    defaults.set(GeneralPaneSettings::aiOrganizationEnabledKey, true);
    for (const auto& rule : ClipboardCaptureRule::all()) defaults.set(rule.defaultsKey, false);
}

namespace {

// Stands in for a missing appearance target during a reset: the stored "system" applies at launch.
class UnappliedAppearance final : public AppAppearanceTarget {
public:
    void setAppearance(std::optional<ColorScheme>) override {}
};

} // namespace

// The overload needs a target by reference, so a local one that does nothing is passed when none
// is wired. It lives only for this call, so the overload must not keep the reference.
void GeneralSettingsPaneModel::resetGeneralSettings() {
    if (environment_.appearanceTarget) {
        resetGeneralSettings(*environment_.viewModel, *environment_.defaults, *environment_.appearanceTarget);
        return;
    }
    logger_.error("No appearance target: the reset appearance applies at the next launch");
    UnappliedAppearance unapplied;
    resetGeneralSettings(*environment_.viewModel, *environment_.defaults, unapplied);
}

} // namespace velmora
