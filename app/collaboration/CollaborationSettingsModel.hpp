#pragma once

#include "app/collaboration/CollaborationError.hpp"
#include "app/collaboration/NotificationPreference.hpp"
#include "app/collaboration/SyncErrorsModel.hpp"
#include "app/collaboration/User.hpp"
#include "app/search/ChangeAnnouncer.hpp"
#include "app/security/access/PinboardRole.hpp"
#include "platform/foundation/Dates.hpp"
#include "platform/runtime/Task.hpp"

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

class Clock;
class CollaborationManager;
class CollaborationManagerFactory;
class CollaborationManagerProtocol;
class UserDefaults;

// The collaboration settings sheet without its widgets: the account of its collaboration manager,
// the notification, role and sharing preferences kept in the settings store, the counts of shared
// pinboards and sent invitations, the sync status with a manual sync, and the pages it reaches.
//
// It owns its manager, chosen once when it is made: the container's when that is a full
// CollaborationManager, else a new one of its own, which has no user, collaboration off and empty
// lists (the empty state). The preferences are plain settings that nothing else reads; only the
// collaboration introduction also writes "collaborationNotificationsEnabled".
//
// Main executor only. Observers are told before each change of the manager's state or of the
// sheet's own; re-read on the next turn of the main executor.
class CollaborationSettingsModel {
public:
    static constexpr const char* title = "Collaboration Settings";
    static constexpr const char* doneTitle = "Done";

    static constexpr const char* notificationsEnabledKey = "collaborationNotificationsEnabled";
    static constexpr const char* autoAcceptInvitesKey = "collaborationAutoAcceptInvites";
    static constexpr const char* defaultRoleKey = "collaborationDefaultRole";
    static constexpr const char* shareByDefaultKey = "collaborationShareByDefault";

    static constexpr const char* deleteConfirmationTitle = "Delete All Collaboration Data";
    static constexpr const char* deleteConfirmationMessage =
        "This will permanently delete all your shared pinboards and remove you from all shared pinboards. This "
        "action cannot be undone.";

    struct Sources {
        Executor* main = nullptr;                                 // required
        const Clock* clock = nullptr;                             // required: "Last Sync" is told relative to now
        UserDefaults* defaults = nullptr;                         // required: the standard store
        CollaborationManagerProtocol* containerManager = nullptr; // required: the application's manager
        const CollaborationManagerFactory* managers = nullptr;    // required: makes the sheet's own manager
        // Closes the sheet; none: nothing to close.
        std::function<void()> dismiss{};
    };

    struct Button {
        std::string title;
        std::string symbol;
        bool operator==(const Button&) const = default;
    };

    // The Account section.
    struct AccountSection {
        bool showsUser = false;
        std::string name;
        std::string email;
        // "checkmark.circle.fill" in green with collaboration on, else "exclamationmark.triangle.fill"
        // in orange; empty without a user.
        std::string statusSymbol;
        std::string statusColor;
        // "Account Details" with a user, else "Set Up Collaboration Account" (which does nothing).
        Button button;
        bool operator==(const AccountSection&) const = default;
    };
    static AccountSection accountSection(const std::optional<User>& user, bool isCollaborationEnabled);

    // One switch under "Enable Notifications".
    struct NotificationToggle {
        NotificationPreference preference = NotificationPreference::newMembers;
        std::string label;
        std::string key;
        bool isOn = false;
        bool operator==(const NotificationToggle&) const = default;
    };
    // The six switches, in order, while notifications are on; none otherwise.
    static std::vector<NotificationToggle> notificationToggles(bool notificationsEnabled,
                                                               const std::array<bool, 6>& stored);

    // The roles offered for new members: Viewer, Contributor, Editor.
    struct RoleChoice {
        PinboardRole role = PinboardRole::viewer;
        std::string label;
        std::string value;
        bool operator==(const RoleChoice&) const = default;
    };
    static const std::vector<RoleChoice>& defaultRoleChoices();
    // The offered role a stored value names; none for anything else (no choice shows selected).
    static std::optional<PinboardRole> selectedDefaultRole(const std::string& stored);

    // "Default Member Limit": what the default share settings hold (nothing), under the
    // placeholder "50". What the user types there is not kept.
    struct MemberLimitField {
        std::string text;
        std::string placeholder;
        bool operator==(const MemberLimitField&) const = default;
    };
    static MemberLimitField memberLimitField();

    // The pages of "Privacy & Security" and the sync-error page.
    enum class Page { privacySettings, securityAuditLog, encryptionSettings, syncErrors };
    struct Link {
        Page page = Page::privacySettings;
        std::string label;
        std::string symbol;
        bool operator==(const Link&) const = default;
    };
    static const std::vector<Link>& privacyAndSecurityLinks();

    // The controls with nothing behind them in this build, and the line each shows once used, so
    // that pressing one visibly tells the user rather than doing nothing.
    enum class UnavailableAction { setUpAccount, exportData, deleteAllData, securityAuditLog };
    static std::string unavailableNotice(UnavailableAction action);

    // "Data Management": the counts as decimal texts.
    struct DataManagement {
        std::string totalSharedPinboards;
        std::string activeInvitations;
        bool operator==(const DataManagement&) const = default;
    };
    static DataManagement dataManagement(std::size_t ownedPinboards, std::size_t sharedPinboards,
                                         std::size_t sentInvitations);

    // "Sync Status".
    struct SyncStatus {
        std::string lastSync;         // relative to now, or "Never"
        bool showsSyncingRow = false; // "Syncing..."
        bool syncNowEnabled = false;
        // "View Sync Errors (3)", in orange; none without errors.
        std::optional<Link> syncErrorsLink;
        bool operator==(const SyncStatus&) const = default;
    };
    static SyncStatus syncStatus(bool isSyncing, bool isCollaborationEnabled, const std::optional<Date>& lastSyncDate,
                                 std::size_t syncErrorCount, Date now);

    // Throws std::invalid_argument naming a missing source.
    explicit CollaborationSettingsModel(Sources sources);

    const std::shared_ptr<CollaborationManager>& manager() const { return manager_; }
    [[nodiscard]] ObservationToken observeChanges(std::function<void()> observer) {
        return changes_.observe(std::move(observer));
    }

    // --- stored preferences --------------------------------------------------------------
    bool notificationsEnabled() const; // true until set
    bool autoAcceptInvites() const;
    std::string defaultRole() const; // "viewer" until set
    bool shareByDefault() const;
    bool isNotificationOn(NotificationPreference preference) const; // false until set
    void setNotificationsEnabled(bool enabled);
    void setAutoAcceptInvites(bool accept);
    void setDefaultRole(PinboardRole role);
    void setShareByDefault(bool share);
    void setNotification(NotificationPreference preference, bool on);

    // --- the sections, from the manager and the store ------------------------------------
    AccountSection accountSection() const;
    std::vector<NotificationToggle> notificationToggles() const;
    std::optional<PinboardRole> selectedDefaultRole() const { return selectedDefaultRole(defaultRole()); }
    DataManagement dataManagement() const;
    SyncStatus syncStatus() const;
    // The sync-error page, given the manager's errors as they are now.
    SyncErrorsModel syncErrorsPage() const;

    // --- sheets and the confirmation -----------------------------------------------------
    bool showingAccountDetails() const { return showingAccountDetails_; }
    bool showingDeleteConfirmation() const { return showingDeleteConfirmation_; }
    // "Account Details": only while there is a current user (its button shows only then).
    void showAccountDetails();
    void accountDetailsClosed();
    // "Delete All Collaboration Data".
    void askToDeleteAll();
    // Either button of the confirmation: nothing is deleted, the alert closes.
    void deleteConfirmationClosed();
    // "Done".
    void done() const;

    // "Sync Now": one collaboration sync pass of the manager; its outcome is in the manager's
    // state. Holds the manager until the pass ends.
    Task<void> performManualSync() const;

private:
    void setFlag(const char* key, bool value);
    void announce() const { changes_.announce(); }

    Sources sources_;
    std::shared_ptr<CollaborationManager> manager_;
    ChangeAnnouncer changes_;
    bool showingAccountDetails_ = false;
    bool showingDeleteConfirmation_ = false;
    ObservationToken managerWatch_;
};

} // namespace velmora
