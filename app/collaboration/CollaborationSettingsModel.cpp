/*
 * Backs the collaboration settings window. The constructor settles on one manager through the
 * factory and passes that manager's change announcements on as its own. Static presenters turn
 * plain values into rows, links and texts; the instance functions of the same name gather those
 * values from the manager, the defaults store and the clock and hand them over. Preferences are
 * read from the store on each call rather than cached, so setters announce and then write straight
 * to it. The sheet flags are the model's own state.
 */
#include "app/collaboration/CollaborationSettingsModel.hpp"

#include "app/collaboration/CollaborationManager.hpp"
#include "app/collaboration/CollaborationManagerFactory.hpp"
#include "app/collaboration/ShareSettings.hpp"
#include "app/popup/list/ClipboardFormatters.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/runtime/Clock.hpp"

#include <stdexcept>

namespace velmora {

namespace {

// Has to match a value in defaultRoleChoices(), or a store without a role would show no selection.
constexpr const char* defaultRoleValue = "viewer";

// Takes the shared_ptr by value so that the coroutine frame owns a share of the manager. The sync
// can then finish even if the settings model is destroyed meanwhile.
Task<void> syncThrough(std::shared_ptr<CollaborationManager> manager) {
    auto pass = manager->syncCollaborationData();
    co_await std::move(pass);
}

} // namespace

CollaborationSettingsModel::CollaborationSettingsModel(Sources sources) : sources_(std::move(sources)) {
    if (sources_.main == nullptr) throw std::invalid_argument("CollaborationSettingsModel needs main");
    if (sources_.clock == nullptr) throw std::invalid_argument("CollaborationSettingsModel needs clock");
    if (sources_.defaults == nullptr) throw std::invalid_argument("CollaborationSettingsModel needs defaults");
    if (sources_.containerManager == nullptr) {
        throw std::invalid_argument("CollaborationSettingsModel needs containerManager");
    }
    if (sources_.managers == nullptr) throw std::invalid_argument("CollaborationSettingsModel needs managers");
    // Runs after the checks because it dereferences two of the sources. The result is either the
    // container's manager, shared with the rest of the program, or a new one for this window.
    manager_ = sources_.managers->choose(*sources_.containerManager);
    // The callback captures this, so the model must stay at one address while the watch is active;
    // a moved or copied model would leave the callback pointing at the old object.
    managerWatch_ = manager_->observeChanges([this] { announce(); });
}

// --- presenters ------------------------------------------------------------------------------

CollaborationSettingsModel::AccountSection CollaborationSettingsModel::accountSection(const std::optional<User>& user,
                                                                                      bool isCollaborationEnabled) {
    AccountSection section;
    // Without a user only the button is filled in, and the other fields keep their defaults.
    if (!user) {
        section.button = {"Set Up Collaboration Account", "person.badge.plus"};
        return section;
    }
    section.showsUser = true;
    section.name = user->name;
    section.email = user->email;
    // A signed-in user with collaboration switched off still gets the name and address, but with
    // the orange warning triangle instead of the green check mark.
    section.statusSymbol = isCollaborationEnabled ? "checkmark.circle.fill" : "exclamationmark.triangle.fill";
    section.statusColor = isCollaborationEnabled ? "green" : "orange";
    section.button = {"Account Details", "person.circle"};
    return section;
}

std::vector<CollaborationSettingsModel::NotificationToggle> CollaborationSettingsModel::notificationToggles(
    bool notificationsEnabled, const std::array<bool, 6>& stored) {
    std::vector<NotificationToggle> toggles;
    // With notifications off the list is empty, so the individual toggles disappear. Their stored
    // values are untouched and show again once notifications are back on.
    if (!notificationsEnabled) return toggles;
    for (std::size_t i = 0; i < allNotificationPreferences.size(); ++i) {
        const NotificationPreference preference = allNotificationPreferences[i];
        // stored runs parallel to allNotificationPreferences: entry i of one belongs to entry i of
        // the other. The access is not bounds-checked, so the preference list must not outgrow the
        // array's six places.
        toggles.push_back({preference, std::string(label(preference)), defaultsKey(preference), stored[i]});
    }
    return toggles;
}

const std::vector<CollaborationSettingsModel::RoleChoice>& CollaborationSettingsModel::defaultRoleChoices() {
    // Drives reading as well as writing: selectedDefaultRole() looks up stored text here, and
    // setDefaultRole() refuses a role that is not listed. The third text is what goes into the
    // store, so changing it would orphan values saved earlier.
    static const std::vector<RoleChoice> choices{
        {PinboardRole::viewer, "Viewer", "viewer"},
        {PinboardRole::contributor, "Contributor", "contributor"},
        {PinboardRole::editor, "Editor", "editor"},
    };
    return choices;
}

std::optional<PinboardRole> CollaborationSettingsModel::selectedDefaultRole(const std::string& stored) {
    for (const RoleChoice& choice : defaultRoleChoices()) {
        // The match is exact, so "viewer" is found while "Viewer" or an unlisted role gives no
        // selection.
        if (choice.value == stored) return choice.role;
    }
    return std::nullopt;
}

CollaborationSettingsModel::MemberLimitField CollaborationSettingsModel::memberLimitField() {
    // The limit comes from freshly constructed share settings, not from the store or a pinboard,
    // so the field shows the type's default, or empty text if that default sets no limit.
    const std::optional<std::int64_t> limit = ShareSettings{}.maxMembers;
    return {limit ? std::to_string(*limit) : std::string(), "50"};
}

const std::vector<CollaborationSettingsModel::Link>& CollaborationSettingsModel::privacyAndSecurityLinks() {
    static const std::vector<Link> links{
        {Page::privacySettings, "Privacy Settings", "lock.shield"},
        {Page::securityAuditLog, "Security Audit Log", "doc.text.magnifyingglass"},
        {Page::encryptionSettings, "Encryption Settings", "lock.circle"},
    };
    return links;
}

std::string CollaborationSettingsModel::unavailableNotice(UnavailableAction action) {
    switch (action) {
    case UnavailableAction::setUpAccount:
        return "Setting up a collaboration account is not available in this version.";
    case UnavailableAction::exportData:
        return "Exporting collaboration data is not available in this version.";
    case UnavailableAction::deleteAllData:
        return "Deleting collaboration data is not available in this version. Nothing was deleted.";
    case UnavailableAction::securityAuditLog:
        return "The security audit log cannot be opened from here in this version.";
    }
    // Reached only by a value outside the four cases. With no default label, a compiler can warn
    // when a new action lacks a text.
    return "This action is not available in this version.";
}

CollaborationSettingsModel::DataManagement CollaborationSettingsModel::dataManagement(std::size_t ownedPinboards,
                                                                                      std::size_t sharedPinboards,
                                                                                      std::size_t sentInvitations) {
    // Owned and shared pinboards are added up: 3 owned, 2 shared and 4 sent invitations give "5"
    // and "4". A pinboard present in both lists would count twice.
    return {std::to_string(ownedPinboards + sharedPinboards), std::to_string(sentInvitations)};
}

CollaborationSettingsModel::SyncStatus CollaborationSettingsModel::syncStatus(bool isSyncing,
                                                                              bool isCollaborationEnabled,
                                                                              const std::optional<Date>& lastSyncDate,
                                                                              std::size_t syncErrorCount, Date now) {
    SyncStatus status;
    // The current time is a parameter, so the same arguments describe the same moment and the text
    // can be checked without a real clock.
    status.lastSync = lastSyncDate ? ClipboardFormatters::namedRelativeTime(*lastSyncDate, now) : "Never";
    status.showsSyncingRow = isSyncing;
    // A sync can be started only when none is running and collaboration is on.
    status.syncNowEnabled = !isSyncing && isCollaborationEnabled;
    // Two errors give the link "View Sync Errors (2)"; with none the link stays unset.
    if (syncErrorCount > 0) {
        status.syncErrorsLink = Link{Page::syncErrors, "View Sync Errors (" + std::to_string(syncErrorCount) + ")",
                                     "exclamationmark.triangle"};
    }
    return status;
}

// --- stored preferences ------------------------------------------------------------------------

bool CollaborationSettingsModel::notificationsEnabled() const {
    // A missing key means on, so presence is tested before the value is read. The other switches
    // go straight to boolForKey.
    if (!sources_.defaults->objectForKey(notificationsEnabledKey)) return true;
    return sources_.defaults->boolForKey(notificationsEnabledKey);
}

bool CollaborationSettingsModel::autoAcceptInvites() const {
    return sources_.defaults->boolForKey(autoAcceptInvitesKey);
}

std::string CollaborationSettingsModel::defaultRole() const {
    // Stored text is returned unchecked, so it may name a role that is not offered;
    // selectedDefaultRole() then answers with none.
    return sources_.defaults->stringForKey(defaultRoleKey).value_or(defaultRoleValue);
}

bool CollaborationSettingsModel::shareByDefault() const { return sources_.defaults->boolForKey(shareByDefaultKey); }

bool CollaborationSettingsModel::isNotificationOn(NotificationPreference preference) const {
    return sources_.defaults->boolForKey(defaultsKey(preference));
}

void CollaborationSettingsModel::setFlag(const char* key, bool value) {
    // Announces on every call, even when the value is unchanged, because the stored value is not
    // compared first.
    announce();
    sources_.defaults->set(key, DefaultsValue(value));
}

void CollaborationSettingsModel::setNotificationsEnabled(bool enabled) { setFlag(notificationsEnabledKey, enabled); }

void CollaborationSettingsModel::setAutoAcceptInvites(bool accept) { setFlag(autoAcceptInvitesKey, accept); }

void CollaborationSettingsModel::setDefaultRole(PinboardRole role) {
    for (const RoleChoice& choice : defaultRoleChoices()) {
        if (choice.role != role) continue;
        // Announced only once the role is found, so a refused role throws without touching the
        // store or telling observers.
        announce();
        sources_.defaults->set(defaultRoleKey, DefaultsValue(choice.value));
        return;
    }
    throw std::invalid_argument("not a role offered for new members: " + std::string(rawValue(role)));
}

void CollaborationSettingsModel::setShareByDefault(bool share) { setFlag(shareByDefaultKey, share); }

void CollaborationSettingsModel::setNotification(NotificationPreference preference, bool on) {
    // The pointer from c_str() has to last only for this call: a temporary string in the argument
    // lives until the full expression ends, after setFlag() has returned.
    setFlag(defaultsKey(preference).c_str(), on);
}

// --- sections --------------------------------------------------------------------------------

CollaborationSettingsModel::AccountSection CollaborationSettingsModel::accountSection() const {
    return accountSection(manager_->currentUser(), manager_->isCollaborationEnabled());
}

std::vector<CollaborationSettingsModel::NotificationToggle> CollaborationSettingsModel::notificationToggles() const {
    std::array<bool, 6> stored{};
    for (std::size_t i = 0; i < allNotificationPreferences.size(); ++i) {
        // All the values are read even while notifications are off; the static overload then drops
        // them.
        stored[i] = isNotificationOn(allNotificationPreferences[i]);
    }
    return notificationToggles(notificationsEnabled(), stored);
}

CollaborationSettingsModel::DataManagement CollaborationSettingsModel::dataManagement() const {
    return dataManagement(manager_->ownedPinboards().size(), manager_->sharedPinboards().size(),
                          manager_->sentInvitations().size());
}

CollaborationSettingsModel::SyncStatus CollaborationSettingsModel::syncStatus() const {
    // The time is taken at the call, so "last sync" ages only when the status is asked for again.
    return syncStatus(manager_->isSyncing(), manager_->isCollaborationEnabled(), manager_->lastSyncDate(),
                      manager_->syncErrors().size(), Date::fromTimePoint(sources_.clock->wallNow()));
}

// Built from the error list as it stands at the call, so the page has to be requested again to
// pick up a newly assigned list.
SyncErrorsModel CollaborationSettingsModel::syncErrorsPage() const { return SyncErrorsModel(manager_->syncErrors()); }

// --- sheets ----------------------------------------------------------------------------------

void CollaborationSettingsModel::showAccountDetails() {
    // Needs a user to show, so the request is ignored when nobody is signed in. A sheet already
    // open is not announced twice.
    if (showingAccountDetails_ || !manager_->currentUser()) return;
    announce();
    showingAccountDetails_ = true;
}

void CollaborationSettingsModel::accountDetailsClosed() {
    if (!showingAccountDetails_) return;
    announce();
    showingAccountDetails_ = false;
}

void CollaborationSettingsModel::askToDeleteAll() {
    if (showingDeleteConfirmation_) return;
    announce();
    // Only raises the confirmation; no data is touched here.
    showingDeleteConfirmation_ = true;
}

void CollaborationSettingsModel::deleteConfirmationClosed() {
    if (!showingDeleteConfirmation_) return;
    announce();
    showingDeleteConfirmation_ = false;
}

void CollaborationSettingsModel::done() const {
    // The callback is optional; without one there is nothing to close.
    if (sources_.dismiss) sources_.dismiss();
}

// Hands over a copy of the manager pointer instead of this, so the returned task does not depend
// on the model's lifetime.
Task<void> CollaborationSettingsModel::performManualSync() const { return syncThrough(manager_); }

} // namespace velmora
