/*
 * Holds the detail window's view state and works out from it what the window draws. Setters
 * announce a change and then store it; observers later call the getters, which compute their
 * results afresh from the binding, the clip history, the collaboration manager and the clock. Many
 * of these come in pairs: a static function that depends only on its arguments, and a member that
 * feeds it the current state. make must build the model, since it checks the sources that the
 * other methods use without testing and connects the observers.
 */
#include "app/collaboration/PinboardDetailModel.hpp"

#include "app/collaboration/CollaborationAccessControl.hpp"
#include "app/collaboration/CollaborationManager.hpp"
#include "app/collaboration/PinboardClipboardAccess.hpp"
#include "app/collaboration/PinboardContentOrdering.hpp"
#include "app/popup/list/ClipboardFormatters.hpp"
#include "app/security/secrets/SecretRedactionPolicy.hpp"
#include "platform/foundation/ByteCountFormatter.hpp"
#include "platform/runtime/Clock.hpp"

#include <algorithm>
#include <stdexcept>

namespace velmora {

std::shared_ptr<PinboardDetailModel> PinboardDetailModel::make(Sources sources, PinboardBinding pinboard) {
    if (!sources.main) throw std::invalid_argument("PinboardDetailModel needs the main executor");
    if (!sources.collaborationManager)
        throw std::invalid_argument("PinboardDetailModel needs the collaboration manager");
    if (!sources.clipboard) throw std::invalid_argument("PinboardDetailModel needs the clip history");
    if (!sources.clock) throw std::invalid_argument("PinboardDetailModel needs a clock");
    if (!pinboard.get || !pinboard.set) throw std::invalid_argument("PinboardDetailModel needs the pinboard binding");
    // The constructor is private, so std::make_shared could not call it. The shared pointer must
    // own the model before any action runs, because the actions call shared_from_this.
    std::shared_ptr<PinboardDetailModel> model(new PinboardDetailModel(std::move(sources), std::move(pinboard)));
    PinboardDetailModel* raw = model.get();
    // The callbacks hold a raw pointer because a shared one, kept by an observation the model
    // itself holds, would keep the model alive for good. This relies on the two tokens being
    // members, so that the observations go when the model does.
    model->managerObservation_ =
        model->sources_.collaborationManager->observeChanges([raw] { raw->changes_.announce(); });
    model->historyObservation_ = model->sources_.clipboard->observeHistory([raw] { raw->changes_.announce(); });
    return model;
}

PinboardDetailModel::PinboardDetailModel(Sources sources, PinboardBinding pinboard)
    : sources_(std::move(sources)), binding_(std::move(pinboard)) {}

// Reads the injected clock, so that relative times, the active-member window and the filter all
// follow one source of time.
Date PinboardDetailModel::now() const { return Date::fromTimePoint(sources_.clock->wallNow()); }

SecretRedactionPolicy PinboardDetailModel::redactionPolicy() const {
    if (!sources_.defaults) return SecretRedactionPolicy::redactPreview;
    return currentSecretRedactionPolicy(*sources_.defaults);
}

// --- View state ------------------------------------------------------------------------------

void PinboardDetailModel::setSelectedItems(std::set<std::string> ids) {
    // An equal value returns early, so observers are not made to redraw for nothing. Otherwise the
    // announcement goes out before the assignment: an observer that read the model inside its
    // callback would still see the old value. The other setters keep the same order.
    if (ids == selectedItems_) return;
    changes_.announce();
    selectedItems_ = std::move(ids);
}

void PinboardDetailModel::setSearchText(std::string text) {
    if (text == searchText_) return;
    changes_.announce();
    searchText_ = std::move(text);
}

void PinboardDetailModel::setFilterOption(ContentFilter filter) {
    if (filter == filterOption_) return;
    changes_.announce();
    filterOption_ = filter;
}

void PinboardDetailModel::setSortOption(ContentSortOption sort) {
    if (sort == sortOption_) return;
    changes_.announce();
    sortOption_ = sort;
}

namespace {

// Shared by the four sheet and sidebar flags; flag refers to the model's own member, which is
// written only after the announcement.
void setFlag(const ChangeAnnouncer& changes, bool& flag, bool value) {
    if (flag == value) return;
    changes.announce();
    flag = value;
}

std::string relative(Date date, Date now) { return ClipboardFormatters::namedRelativeTime(date, now); }

} // namespace

void PinboardDetailModel::setShowingActivityFeed(bool shown) { setFlag(changes_, showingActivityFeed_, shown); }
void PinboardDetailModel::setShowingMemberManagement(bool shown) { setFlag(changes_, showingMemberManagement_, shown); }
void PinboardDetailModel::setShowingShareModal(bool shown) { setFlag(changes_, showingShareModal_, shown); }
void PinboardDetailModel::setShowingSettings(bool shown) { setFlag(changes_, showingSettings_, shown); }

// Setting the same text again announces nothing. The actions use this to report a failure, and a
// new content load uses it to clear the last one.
void PinboardDetailModel::setErrorMessage(std::optional<std::string> message) {
    if (message == errorMessage_) return;
    changes_.announce();
    errorMessage_ = std::move(message);
}

void PinboardDetailModel::clearErrorMessage() { setErrorMessage(std::nullopt); }

// --- What the window shows -------------------------------------------------------------------

std::vector<VelmoraItem> PinboardDetailModel::filteredItems() const {
    // The values are matched to Query's fields by position, so they must follow its declaration
    // order: text, filter, sort, moment, locale.
    PinboardContentOrdering::Query query{searchText_, filterOption_, sortOption_, now(), sources_.locale};
    return PinboardContentOrdering::filteredItems(sources_.clipboard->clipboardItems(), pinboard().itemIds, query);
}

bool PinboardDetailModel::canPerformAction(Permission permission) const {
    // Asked for at each call, so a change of user or of the pinboard's members takes effect at the
    // next read without any cached answer to reset.
    const std::optional<User> user = sources_.collaborationManager->currentUser();
    if (!user) return false;
    return CollaborationAccessControl::hasPermission(permission, pinboard(), *user);
}

PinboardDetailModel::AccessBadge PinboardDetailModel::accessBadge(AccessLevel level) {
    // Derives the background from the same colour as the text, so the two cannot drift apart.
    const auto badge = [](const char* symbol, const char* label, DynamicColor color) {
        return AccessBadge{symbol, label, color, color.opacity(0.2)};
    };
    switch (level) {
    case AccessLevel::owner:
        return badge("crown.fill", "Owner", SystemColor::purple);
    case AccessLevel::admin:
        return badge("key.fill", "Administrator", SystemColor::orange);
    case AccessLevel::editor:
        return badge("pencil", "Editor", SystemColor::blue);
    case AccessLevel::viewer:
        return badge("eye.fill", "Viewer", SystemColor::green);
    case AccessLevel::restricted:
        return badge("lock.fill", "Restricted", SystemColor::gray);
    }
    // Reached only by a value outside the enumerators, which is then shown as the restricted
    // level.
    return badge("lock.fill", "Restricted", SystemColor::gray);
}

// Depends only on its arguments; both relative texts are measured from the same moment. With
// stored totals of 12 items and 3 members, the subtitle reads "12 items • 3 members", whatever the
// search or filter leaves in the list.
PinboardDetailModel::Header PinboardDetailModel::header(const SharedPinboard& pinboard,
                                                        const std::optional<Date>& lastSyncDate, Date now) {
    Header header;
    header.name = pinboard.name;
    header.description = pinboard.description;
    header.iconSymbol = pinboard.icon;
    header.tileColor = color(pinboard.color);
    header.badge = accessBadge(pinboard.accessLevel);
    header.modifiedText = "Modified " + relative(pinboard.modifiedAt, now);
    // Before the first sync there is no date, and the text stays unset.
    if (lastSyncDate) header.syncedText = "\u2022 Synced " + relative(*lastSyncDate, now);
    const PinboardStatistics& statistics = pinboard.statistics;
    header.statistics = {
        {"doc.text", std::to_string(statistics.totalItems), "Items"},
        {"person.2", std::to_string(statistics.totalMembers), "Members"},
        {"externaldrive", ByteCountFormatter::format(statistics.totalSize), "Size"},
    };
    header.windowTitle = pinboard.name;
    header.windowSubtitle =
        std::to_string(statistics.totalItems) + " items \u2022 " + std::to_string(statistics.totalMembers) + " members";
    return header;
}

PinboardDetailModel::Header PinboardDetailModel::header() const {
    return header(pinboard(), sources_.collaborationManager->lastSyncDate(), now());
}

// For five active members the strip shows "5 active now", the first three avatars and "+2". With
// exactly three there is no overflow text, and with none the strip stays hidden.
PinboardDetailModel::ActiveMembersStrip PinboardDetailModel::activeMembersStrip(
    const std::vector<PinboardMember>& activeMembers) {
    ActiveMembersStrip strip;
    if (activeMembers.empty()) return strip;
    strip.shown = true;
    strip.countText = std::to_string(activeMembers.size()) + " active now";
    for (std::size_t i = 0; i < activeMembers.size() && i < avatarLimit; ++i) {
        strip.avatars.push_back(MemberAvatarModel::of(activeMembers[i]));
    }
    // The test also keeps the unsigned subtraction below from wrapping round when there are fewer
    // members than the limit.
    if (activeMembers.size() > avatarLimit)
        strip.overflowText = "+" + std::to_string(activeMembers.size() - avatarLimit);
    return strip;
}

// Loading is tested first, so a pinboard whose clips are still on their way is not shown as empty.
PinboardDetailModel::ContentArea PinboardDetailModel::contentArea(bool isLoading, bool filteredItemsEmpty) {
    if (isLoading) return ContentArea::loading;
    if (filteredItemsEmpty) return ContentArea::empty;
    return ContentArea::list;
}

PinboardDetailModel::ContentArea PinboardDetailModel::contentArea() const {
    // Returns before filteredItems, which spares searching and sorting the history while the
    // answer is already known.
    if (isLoading_) return ContentArea::loading;
    return contentArea(false, filteredItems().empty());
}

PinboardDetailModel::EmptyState PinboardDetailModel::emptyState(AccessLevel level) {
    EmptyState state;
    state.showsAddContent = canEditContent(level);
    return state;
}

// Builds the buttons in display order. The activity feed, share and menu buttons are there at
// every level, while the others depend on it. press consults this same list, so a button left out
// here cannot be triggered there either.
std::vector<PinboardDetailModel::ToolbarButton> PinboardDetailModel::toolbarButtons(AccessLevel level,
                                                                                    bool showingActivityFeed) {
    using Kind = ToolbarButton::Kind;
    std::vector<ToolbarButton> buttons;
    buttons.push_back(
        {Kind::activityFeed, showingActivityFeed ? "sidebar.right" : "sidebar.left", "Toggle activity feed"});
    if (canManageMembers(level)) buttons.push_back({Kind::manageMembers, "person.3", "Manage members"});
    buttons.push_back({Kind::share, "square.and.arrow.up", "Share pinboard"});
    if (level == AccessLevel::owner || level == AccessLevel::admin) {
        buttons.push_back({Kind::settings, "gearshape", "Pinboard settings"});
    }
    buttons.push_back({Kind::menu, "ellipsis.circle", std::nullopt});
    return buttons;
}

std::vector<PinboardDetailModel::ToolbarButton> PinboardDetailModel::toolbarButtons() const {
    return toolbarButtons(pinboard().accessLevel, showingActivityFeed_);
}

std::vector<PinboardDetailModel::MenuItem> PinboardDetailModel::toolbarMenu(AccessLevel level) {
    using Kind = MenuItem::Kind;
    std::vector<MenuItem> items;
    items.push_back({Kind::refresh, "Refresh", true, false, std::nullopt});
    items.push_back({Kind::copyLink, "Copy Link (not yet available)", false, false,
                     "Pinboard share links are not implemented yet. Nothing mints one, and copying a "
                     "plausible-looking string would be a fabricated value."});
    // The divider is added together with the entry it sets apart, so the menu of other levels does
    // not end in a stray line. An administrator gets the settings button but not this entry.
    if (level == AccessLevel::owner) {
        items.push_back({Kind::divider, "", true, false, std::nullopt});
        items.push_back({Kind::deletePinboard, "Delete Pinboard", true, true, std::nullopt});
    }
    return items;
}

PinboardDetailModel::ItemContextMenu PinboardDetailModel::itemContextMenu() const {
    return ItemContextMenu{canPerformAction(Permission::read), canPerformAction(Permission::delete_)};
}

// An empty selection returns the hidden default before any permission is looked up.
PinboardDetailModel::SelectionToolbar PinboardDetailModel::selectionToolbar() const {
    SelectionToolbar toolbar;
    if (selectedItems_.empty()) return toolbar;
    toolbar.shown = true;
    // Counts every selected id, including those the search or filter hides. With five selected and
    // two of them hidden this says "5 selected", copying takes the three listed ones and deleting
    // takes all five.
    toolbar.countText = std::to_string(selectedItems_.size()) + " selected";
    toolbar.copyEnabled = canPerformAction(Permission::read);
    toolbar.showsDelete = canPerformAction(Permission::delete_);
    return toolbar;
}

PinboardDetailModel::ActivitySidebar PinboardDetailModel::activitySidebar(
    bool shown, const std::vector<CollaborationActivity>& activities, Date now) {
    ActivitySidebar sidebar;
    sidebar.shown = shown;
    // A closed sidebar gets no rows, so none are built until it is shown.
    if (!shown) return sidebar;
    // Takes the entries from the front, so the caller must pass them newest first for the limit to
    // drop the oldest: of 120 entries the first 50 become rows.
    for (std::size_t i = 0; i < activities.size() && i < sidebarEntryLimit; ++i) {
        sidebar.rows.push_back(ActivityRowModel::of(activities[i], now));
    }
    return sidebar;
}

PinboardDetailModel::ActivitySidebar PinboardDetailModel::activitySidebar() const {
    // Uses the activities kept by the last content load, so newer entries in the pinboard's feed
    // appear only after another load.
    return activitySidebar(showingActivityFeed_, recentActivities_, now());
}

std::string PinboardDetailModel::unavailableNotice(UnavailableControl control) {
    switch (control) {
    case UnavailableControl::addContent:
        return "Adding content to a pinboard is not available in this build.";
    case UnavailableControl::memberManagement:
        return "Managing members is not available in this build.";
    case UnavailableControl::sharing:
        return "Sharing a pinboard is not available in this build.";
    }
    // Covers a value outside the enumerators, so that the caller still gets a text to show.
    return "This is not available in this build.";
}

std::vector<SharedItemRowModel> PinboardDetailModel::contentRows(ColorScheme colorScheme) const {
    // Built once for all rows, so their times are measured from one moment and their previews
    // follow one redaction policy even if the setting changes meanwhile.
    SharedItemRowModel::Context context;
    context.colorScheme = colorScheme;
    context.now = now();
    context.redactionPolicy = redactionPolicy();
    std::vector<SharedItemRowModel> rows;
    for (const VelmoraItem& item : filteredItems()) {
        rows.push_back(SharedItemRowModel::of(item, selectedItems_.contains(item.id), context));
    }
    return rows;
}

// --- Toolbar and sheets ----------------------------------------------------------------------

void PinboardDetailModel::press(ToolbarButton::Kind button) {
    // Worked out again at the press, so a button drawn before the access level changed has no
    // effect if the new level does not offer it. A settings press by an editor, for example, ends
    // here.
    const auto buttons = toolbarButtons();
    const bool shown =
        std::any_of(buttons.begin(), buttons.end(), [button](const ToolbarButton& b) { return b.kind == button; });
    if (!shown) return;
    switch (button) {
    case ToolbarButton::Kind::activityFeed:
        // The only button that switches back and forth; the sheet buttons only open, and closing
        // comes through the setters.
        setShowingActivityFeed(!showingActivityFeed_);
        break;
    case ToolbarButton::Kind::manageMembers:
        setShowingMemberManagement(true);
        break;
    case ToolbarButton::Kind::share:
        setShowingShareModal(true);
        break;
    case ToolbarButton::Kind::settings:
        setShowingSettings(true);
        break;
    case ToolbarButton::Kind::menu:
        // Changes no state here; the entries come from toolbarMenu.
        break;
    }
}

std::unique_ptr<PinboardSettingsModel> PinboardDetailModel::makeSettingsModel(std::string locale,
                                                                              std::string timeZone) {
    const SharedPinboard current = pinboard();
    PinboardSettingsModel::Sources settings;
    // The sheet gets the same binding, so its reads and edits go to the same pinboard as the
    // window's.
    settings.pinboard = binding_;
    // Measured once from the pinboard's ids as they are now, using both the loaded clips and the
    // history rows that are not loaded; later changes do not alter the figure handed over.
    settings.storage = PinboardSettingsModel::measureStorage(current.itemIds, sources_.clipboard->clipboardItems(),
                                                             sources_.clipboard->unloadedHistoryRows());
    settings.clock = sources_.clock;
    // The caller owns the settings model, and a shared pointer in its callback would keep this
    // model alive as long as the sheet exists. With a weak one, a dismissal that arrives after the
    // window's model is gone does nothing.
    std::weak_ptr<PinboardDetailModel> weak = weak_from_this();
    settings.dismiss = [weak] {
        if (auto self = weak.lock()) self->setShowingSettings(false);
    };
    settings.locale = std::move(locale);
    settings.timeZone = std::move(timeZone);
    return std::make_unique<PinboardSettingsModel>(std::move(settings));
}

} // namespace velmora
