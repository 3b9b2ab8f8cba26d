#pragma once

#include "app/collaboration/AccessLevel.hpp"
#include "app/collaboration/ActivityRowModel.hpp"
#include "app/collaboration/CollaborationActivity.hpp"
#include "app/collaboration/ContentFilter.hpp"
#include "app/collaboration/ContentSortOption.hpp"
#include "app/collaboration/MemberAvatarModel.hpp"
#include "app/collaboration/PinboardBinding.hpp"
#include "app/collaboration/PinboardMember.hpp"
#include "app/collaboration/PinboardSettingsModel.hpp"
#include "app/collaboration/PinboardStatItem.hpp"
#include "app/collaboration/SharedItemRowModel.hpp"
#include "app/collaboration/SharedPinboard.hpp"
#include "app/design/DesignColor.hpp"
#include "app/design/DesignEnvironment.hpp"
#include "app/model/VelmoraItem.hpp"
#include "app/search/ChangeAnnouncer.hpp"
#include "app/security/access/Permission.hpp"
#include "platform/foundation/Dates.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/foundation/ObservationToken.hpp"
#include "platform/runtime/Task.hpp"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace velmora {

class Clock;
class CollaborationManager;
class Executor;
class PinboardClipboardAccess;
class UserDefaults;

// The detail window of one shared pinboard without its widgets: the header, the members active
// now, the clips of the history the pinboard names (searched, filtered, ordered and selected),
// the activity sidebar, the toolbar with its sheets, and the actions on the clips and the
// pinboard with the error alert they set.
//
// The pinboard is read and edited only through the browser's binding; removing clips saves the
// pinboard through the collaboration manager and leaves the clips in the history. Copy and Delete
// follow the current user's permissions on the pinboard; the toolbar, the menu and the empty
// state follow the pinboard's stored access level.
//
// Main executor only. Every action is a task the widget starts on `main`; it keeps the model
// alive until it ends. Observers are told before each change of what the window shows (the
// model's state, the collaboration manager's state, the history): re-read on the next turn.
class PinboardDetailModel : public std::enable_shared_from_this<PinboardDetailModel> {
public:
    struct Sources {
        Executor* main = nullptr;                                     // required
        std::shared_ptr<CollaborationManager> collaborationManager{}; // required
        std::shared_ptr<PinboardClipboardAccess> clipboard{};         // required
        const Clock* clock = nullptr;                                 // required
        // Where "secretRedactionPolicy" is read for the clip previews; none: previews masked.
        UserDefaults* defaults = nullptr;
        // ICU locale id of the name order; empty: the process default.
        std::string locale{};
    };

    static constexpr std::size_t sidebarEntryLimit = 50;
    static constexpr std::size_t avatarLimit = 3;
    static constexpr const char* searchPrompt = "Search content\u2026";
    static constexpr const char* loadingLabel = "Loading content...";
    static constexpr const char* errorTitle = "Error";
    static constexpr const char* errorButton = "OK";

    struct AccessBadge {
        std::string symbol;
        std::string label;
        DynamicColor color;      // symbol and label
        DynamicColor background; // the colour at 20 %
        bool operator==(const AccessBadge&) const = default;
    };
    struct Header {
        std::string name;
        // Present, even when empty, only when the pinboard has a description.
        std::optional<std::string> description;
        std::string iconSymbol;
        RGBAColor tileColor;
        AccessBadge badge;
        std::string modifiedText;
        // Only once the collaboration manager has synced.
        std::optional<std::string> syncedText;
        std::vector<PinboardStatItem> statistics;
        std::string windowTitle;
        std::string windowSubtitle;
        bool operator==(const Header&) const = default;
    };
    struct ActiveMembersStrip {
        bool shown = false;
        std::string countText;
        std::vector<MemberAvatarModel> avatars;
        // "+n" for the members beyond the third.
        std::optional<std::string> overflowText;
        bool operator==(const ActiveMembersStrip&) const = default;
    };
    enum class ContentArea { loading, empty, list };
    struct EmptyState {
        std::string symbol = "tray";
        std::string title = "No items yet";
        std::string message = "Content added to this pinboard will appear here";
        // "Add Content", which does nothing when pressed.
        bool showsAddContent = false;
        bool operator==(const EmptyState&) const = default;
    };
    struct ToolbarButton {
        enum class Kind { activityFeed, manageMembers, share, settings, menu };
        Kind kind = Kind::activityFeed;
        std::string symbol;
        std::optional<std::string> tooltip;
        bool operator==(const ToolbarButton&) const = default;
    };
    struct MenuItem {
        enum class Kind { refresh, copyLink, divider, deletePinboard };
        Kind kind = Kind::refresh;
        std::string title;
        bool enabled = true;
        bool destructive = false;
        std::optional<std::string> tooltip;
        bool operator==(const MenuItem&) const = default;
    };
    struct ItemContextMenu {
        bool copyEnabled = false;
        // "Delete" after a divider.
        bool showsDelete = false;
        bool operator==(const ItemContextMenu&) const = default;
    };
    struct SelectionToolbar {
        bool shown = false;
        std::string countText;
        bool copyEnabled = false;
        bool showsDelete = false;
        bool operator==(const SelectionToolbar&) const = default;
    };
    // Controls with nothing behind them in this build; each says so when used.
    enum class UnavailableControl { addContent, memberManagement, sharing };
    struct ActivitySidebar {
        bool shown = false;
        std::string title = "Activity";
        std::vector<ActivityRowModel> rows;
        bool operator==(const ActivitySidebar&) const = default;
    };

    // Throws std::invalid_argument naming a missing source or binding end.
    static std::shared_ptr<PinboardDetailModel> make(Sources sources, PinboardBinding pinboard);
    PinboardDetailModel(const PinboardDetailModel&) = delete;
    PinboardDetailModel& operator=(const PinboardDetailModel&) = delete;

    [[nodiscard]] ObservationToken observeChanges(std::function<void()> observer) {
        return changes_.observe(std::move(observer));
    }
    // The browser's binding now yields another pinboard, or an edited one: observers redraw.
    // No load starts; the last load's members and activity stay.
    void pinboardChanged() { changes_.announce(); }

    // --- View state --------------------------------------------------------------------------
    SharedPinboard pinboard() const { return binding_.get(); }
    const std::set<std::string>& selectedItems() const { return selectedItems_; }
    const std::string& searchText() const { return searchText_; }
    ContentFilter filterOption() const { return filterOption_; }
    ContentSortOption sortOption() const { return sortOption_; }
    bool showingMemberManagement() const { return showingMemberManagement_; }
    bool showingShareModal() const { return showingShareModal_; }
    bool showingActivityFeed() const { return showingActivityFeed_; }
    bool showingSettings() const { return showingSettings_; }
    bool isLoading() const { return isLoading_; }
    const std::optional<std::string>& errorMessage() const { return errorMessage_; }
    const std::vector<PinboardMember>& activeMembers() const { return activeMembers_; }
    const std::vector<CollaborationActivity>& recentActivities() const { return recentActivities_; }

    void setSelectedItems(std::set<std::string> ids);
    void clearSelection() { setSelectedItems({}); }
    void setSearchText(std::string text);
    void setFilterOption(ContentFilter filter);
    void setSortOption(ContentSortOption sort);
    void setShowingActivityFeed(bool shown);
    // A sheet closed (its own controls or the platform's dismissal).
    void setShowingMemberManagement(bool shown);
    void setShowingShareModal(bool shown);
    void setShowingSettings(bool shown);
    // The alert's "OK".
    void clearErrorMessage();

    // --- What the window shows -----------------------------------------------------------------
    // The pinboard's clips after search, filter and order, worked out afresh at each call.
    std::vector<VelmoraItem> filteredItems() const;
    // Whether the current collaboration user holds the permission on the pinboard; never
    // without a current user.
    bool canPerformAction(Permission permission) const;

    static AccessBadge accessBadge(AccessLevel level);
    // The stored statistics, not recounted from the clips or members.
    static Header header(const SharedPinboard& pinboard, const std::optional<Date>& lastSyncDate, Date now);
    static ActiveMembersStrip activeMembersStrip(const std::vector<PinboardMember>& activeMembers);
    static ContentArea contentArea(bool isLoading, bool filteredItemsEmpty);
    static EmptyState emptyState(AccessLevel level);
    static std::vector<ToolbarButton> toolbarButtons(AccessLevel level, bool showingActivityFeed);
    static std::vector<MenuItem> toolbarMenu(AccessLevel level);
    static ActivitySidebar activitySidebar(bool shown, const std::vector<CollaborationActivity>& activities, Date now);
    // The notice shown when a control with nothing behind it is used.
    static std::string unavailableNotice(UnavailableControl control);

    Header header() const;
    ActiveMembersStrip activeMembersStrip() const { return activeMembersStrip(activeMembers_); }
    ContentArea contentArea() const;
    EmptyState emptyState() const { return emptyState(pinboard().accessLevel); }
    std::vector<ToolbarButton> toolbarButtons() const;
    std::vector<MenuItem> toolbarMenu() const { return toolbarMenu(pinboard().accessLevel); }
    ItemContextMenu itemContextMenu() const;
    SelectionToolbar selectionToolbar() const;
    ActivitySidebar activitySidebar() const;
    // One row per clip of filteredItems, in its order.
    std::vector<SharedItemRowModel> contentRows(ColorScheme colorScheme) const;

    // --- Toolbar and sheets -------------------------------------------------------------------
    // A toolbar button pressed; one the access level does not show does nothing.
    void press(ToolbarButton::Kind button);
    // A copy of the pinboard for the member-management and share sheets.
    SharedPinboard pinboardForSheet() const { return pinboard(); }
    // The settings sheet's model, with the storage measured now; its dismissal closes the sheet.
    std::unique_ptr<PinboardSettingsModel> makeSettingsModel(std::string locale = {}, std::string timeZone = {});

    // --- Actions ---------------------------------------------------------------------------------
    // Sets isLoading at once; the task clears the error, reloads the history, takes the
    // pinboard's activity newest first and its members active now, and clears isLoading.
    Task<void> loadPinboardContent();
    // Syncs collaboration, then reloads the history; touches none of the window's state.
    Task<void> refresh();
    // Copies the clip to the pasteboard; the outcome is not shown. Needs `read`.
    Task<void> copyItem(VelmoraItem item);
    // Copies the listed selected clips one after another, in list order (the last stays on
    // the pasteboard). Hidden selected clips are skipped; the selection stays. Needs `read`.
    Task<void> copySelectedItems();
    // Takes the clip out of the pinboard. Needs `delete`.
    Task<void> deleteItem(VelmoraItem item);
    // Takes every selected id out of the pinboard (hidden ones too), then empties the
    // selection, whether or not the save went through. Needs `delete`.
    Task<void> deleteSelectedItems();
    // Takes the ids out of the pinboard's clip ids and saves it through the collaboration
    // manager; a failure reaches errorMessage and leaves the ids in place. Removals run one at
    // a time, each from the pinboard as the one before left it: a removal asked for while
    // another is saving is run by that one after it, and its own task ends at once.
    Task<void> removeFromPinboard(std::set<std::string> ids);
    // Deletes the whole pinboard without asking; a failure reaches errorMessage.
    Task<void> deletePinboard();

private:
    PinboardDetailModel(Sources sources, PinboardBinding pinboard);

    Date now() const;
    void setErrorMessage(std::optional<std::string> message);
    SecretRedactionPolicy redactionPolicy() const;

    // What a refused or empty action starts.
    static Task<void> nothing();
    static Task<void> contentLoad(std::shared_ptr<PinboardDetailModel> self, std::uint64_t generation);
    static Task<void> refreshing(std::shared_ptr<PinboardDetailModel> self);
    static Task<void> copying(std::shared_ptr<PinboardDetailModel> self, std::vector<VelmoraItem> items);
    static Task<void> selectionRemoval(std::shared_ptr<PinboardDetailModel> self, std::set<std::string> ids);
    static Task<void> removals(std::shared_ptr<PinboardDetailModel> self, std::set<std::string> ids);
    static Task<void> removeOnce(std::shared_ptr<PinboardDetailModel> self, std::set<std::string> ids);
    static Task<void> pinboardDeletion(std::shared_ptr<PinboardDetailModel> self);

    const Logger logger_{"PinboardDetail"};
    Sources sources_;
    PinboardBinding binding_;
    ChangeAnnouncer changes_;
    ObservationToken managerObservation_;
    ObservationToken historyObservation_;

    std::set<std::string> selectedItems_;
    std::string searchText_;
    ContentFilter filterOption_ = ContentFilter::all;
    ContentSortOption sortOption_ = ContentSortOption::date;
    bool showingMemberManagement_ = false;
    bool showingShareModal_ = false;
    bool showingActivityFeed_ = false;
    bool showingSettings_ = false;
    bool isLoading_ = false;
    std::optional<std::string> errorMessage_;
    std::vector<PinboardMember> activeMembers_;
    std::vector<CollaborationActivity> recentActivities_;

    std::uint64_t loadGeneration_ = 0;
    bool removing_ = false;
    std::deque<std::set<std::string>> pendingRemovals_;
};

} // namespace velmora
