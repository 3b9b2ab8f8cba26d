#include "app/popup/PopupListPane.hpp"

#include "app/desktop/AppNotifications.hpp"
#include "app/history/PopupClipRules.hpp"
#include "app/popup/PopupDisplayList.hpp"
#include "app/popup/PopupHistory.hpp"
#include "app/popup/PopupInlineEditing.hpp"
#include "app/popup/PopupListFilters.hpp"
#include "app/popup/PopupListSearch.hpp"
#include "app/popup/PopupPaneTypes.hpp"
#include "app/popup/PopupRowCaches.hpp"
#include "app/popup/PopupRowSlots.hpp"
#include "app/popup/PopupStoreWindow.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/runtime/Executor.hpp"

#include <utility>

namespace velmora {

bool PopupListPane::hidesClipsWhileSharing(const UserDefaults* defaults) {
    if (defaults == nullptr || !defaults->objectForKey(hideClipsWhileScreenSharingKey)) return false;
    return defaults->boolForKey(hideClipsWhileScreenSharingKey);
}

namespace {

PopupListFilters::Dependencies listFiltersDependencies(const PopupListDependencies& d, PopupListPane::Ports& ports) {
    PopupListFilters::Dependencies filters(d.history);
    filters.categoryRules = d.categoryRules;
    filters.announce = [&ports](const std::string& message) { ports.announce(message); };
    return filters;
}

PopupListSearch::Dependencies listSearchDependencies(PopupListDependencies& d) {
    PopupListSearch::Dependencies search(d.main, d.clock);
    search.semanticSearch = std::move(d.semanticSearch);
    search.recordSearchUsed = std::move(d.recordSearchUsed);
    search.recordSearchDuration = std::move(d.recordSearchDuration);
    return search;
}

PopupRowCaches::Dependencies listRowCachesDependencies(PopupListDependencies& d) {
    PopupRowCaches::Dependencies caches(d.main, d.history);
    caches.warmsCachesOffMain = d.warmsCachesOffMain;
    caches.background = d.background;
    caches.classifyRowContent = std::move(d.classifyRowContent);
    return caches;
}

} // namespace

// The rows come first: the caches, the filters, the store window and the search are made after
// them (they build the rows again or hand them answers, and the rows read them only once they
// are made), and are let go before them; the selection follows the rows, which outlive it.
struct PopupListPane::Pieces {
    Pieces(PopupListDependencies d, PopupDisplayList::Host rowsHost, PopupSelection::Host selectionHost, Ports& ports)
        : rowSlots(), rows(rowsDependencies(d), std::move(rowsHost)),
          selection(rows.displayItems(), std::move(selectionHost)), rowCaches(listRowCachesDependencies(d)),
          filters(listFiltersDependencies(d, ports), rows), storeWindow(d.main, d.history, rows),
          search(listSearchDependencies(d), rows, selection, storeWindow) {}

    PopupDisplayList::Dependencies rowsDependencies(const PopupListDependencies& d) {
        PopupDisplayList::Dependencies list(d.main, d.clock, d.history, rowCaches, search, filters, storeWindow,
                                            rowSlots);
        list.userDefaults = d.userDefaults;
        list.maxVisibleItems = d.maxVisibleItems;
        list.background = d.background;
        list.categoryRules = d.categoryRules;
        return list;
    }

    PopupRowSlots rowSlots;
    PopupDisplayList rows;
    PopupSelection selection;
    PopupRowCaches rowCaches;
    PopupListFilters filters;
    PopupStoreWindow storeWindow;
    PopupListSearch search;
};

auto PopupListPane::displayListHost() {
    PopupDisplayList::Host host;
    host.followRows = [this] { pieces_->selection.followRows(); };
    host.isEditingRow = [this] { return ports_.isRenaming() || ports_.inlineEditing().isEditingInline(); };
    host.pinnedSectionWillFold = [this] {
        if (ports_.actionPanelOpen()) ports_.closeActionPanel(true);
        if (ports_.isRenaming()) ports_.endRename();
    };
    host.keepOnlyShown = [this](const std::unordered_set<std::string>& shown) { ports_.keepOnlyShown(shown); };
    host.announce = [this](const std::string& message) { ports_.announce(message); };
    return host;
}

auto PopupListPane::selectionHost() {
    PopupSelection::Host host;
    host.selectedClipChanged = [this](const std::optional<std::string>& previous) {
        ports_.rehideRevealedSecretsOnSelectionChange(previous);
    };
    host.extendingBlocked = [this] {
        return ports_.actionPanelOpen() || (ports_.customCategoryPickerShown() && !isBeingObserved_.get()) ||
               ports_.isRenaming() || ports_.inlineEditing().isEditingInline();
    };
    return host;
}

PopupListPane::PopupListPane(Dependencies d)
    : ports_(d.ports), main_(d.list.main), historyOwner_(std::move(d.history)), history_(*historyOwner_),
      center_(d.list.notificationCenter), defaults_(d.list.userDefaults), highlightTiming_(d.highlightTiming),
      screenObserved_(d.screenObserved), syncItemIssueIDs_(d.syncItemIssueIDs),
      pieces_(std::make_unique<Pieces>(std::move(d.list), displayListHost(), selectionHost(), d.ports)) {
    announceHighlight_ = [logger = Logger("PopupListPane")](const std::string& message) {
        logger.debug("Announcement: {}", {pub(message)});
    };
    isVoiceOverRunning_ = [] { return false; };
    hideClipsSetting_ = hidesClipsWhileSharing(defaults_);
    isBeingObserved_.set(screenObserved_ != nullptr && screenObserved_->get() && hideClipsSetting_);
    bindScreenObservation();
    bindSyncIssues();
}

PopupListPane::~PopupListPane() { *alive_ = false; }

std::shared_ptr<PopupClipList> PopupListPane::sharedClipList() const {
    return {historyOwner_, &historyOwner_->clips()};
}

PopupSelection& PopupListPane::selection() const { return pieces_->selection; }
PopupDisplayList& PopupListPane::displayList() const { return pieces_->rows; }
PopupListSearch& PopupListPane::search() const { return pieces_->search; }
PopupListFilters& PopupListPane::filters() const { return pieces_->filters; }
PopupRowCaches& PopupListPane::rowCaches() const { return pieces_->rowCaches; }
PopupStoreWindow& PopupListPane::storeWindow() const { return pieces_->storeWindow; }
PopupRowSlots& PopupListPane::rowSlots() const { return pieces_->rowSlots; }

void PopupListPane::setSelectedIndex(int index) { pieces_->selection.setSelectedIndex(index); }
bool PopupListPane::canSelectCurrent() const { return pieces_->selection.canSelectCurrent(); }
void PopupListPane::clearMultiSelection() { pieces_->selection.clearMultiSelection(); }
void PopupListPane::updateFilteredItems() { pieces_->rows.updateFilteredItems(); }

bool PopupListPane::isSecret(const VelmoraItem& item) { return pieces_->rowCaches.isSecret(item); }

void PopupListPane::requestSaveSearchAsSmartCategory() {
    const std::string text = pieces_->search.searchText.get();
    if (Text::trimmingSpacesAndNewlines(text).empty() || isBeingObserved_.get()) return;
    // The shell reads the query under this one key.
    center_.post(AppNotifications::saveSearchRequested, {{AppNotifications::saveSearchQueryKey, text}});
}

// --- the screen watch and the sync issues ------------------------------------------------

void PopupListPane::bindScreenObservation() {
    std::weak_ptr<bool> alive = alive_;
    if (defaults_ != nullptr) {
        // The defaults report on the thread that changed them; the setting is read on main.
        observations_.push_back(defaults_->observe(hideClipsWhileScreenSharingKey, [this, alive](const auto&) {
            main_.post([this, alive] {
                if (!alive.lock()) return;
                hideClipsSetting_ = hidesClipsWhileSharing(defaults_);
                setIsBeingObserved(screenObserved_ != nullptr && screenObserved_->get() && hideClipsSetting_);
            });
        }));
    }
    if (screenObserved_ != nullptr) {
        subscriptions_.push_back(screenObserved_->subscribe(main_, [this, alive](const bool& observed) {
            if (alive.lock()) setIsBeingObserved(observed && hideClipsSetting_);
        }));
    }
}

void PopupListPane::setIsBeingObserved(bool observed) {
    const bool was = isBeingObserved_.get();
    isBeingObserved_.set(observed);
    if (was || !observed) return;
    ports_.screenWatchBegan();
}

void PopupListPane::bindSyncIssues() {
    if (syncItemIssueIDs_ == nullptr) return;
    std::weak_ptr<bool> alive = alive_;
    // The list current now is not a change; the first later one always is,
    // and after it only a list that differs from the last one counted.
    subscriptions_.push_back(
        syncItemIssueIDs_->subscribe(main_, [this, alive](const std::vector<std::string>& issues) {
            if (!alive.lock()) return;
            if (lastPassedSyncIssues_ && *lastPassedSyncIssues_ == issues) return;
            lastPassedSyncIssues_ = issues;
            syncIssuesGeneration_.set(syncIssuesGeneration_.get() + 1);
        }));
}

// --- the multi-selection as a whole ------------------------------------------------------

PopupItemActionCatalogue::MultiSelectionCapabilities PopupListPane::multiSelectionCapabilities() {
    const std::vector<VelmoraItem> selected = pieces_->selection.selectedItemsInDisplayOrder();
    if (selected.empty()) return {};
    bool hasSecret = false;
    for (const VelmoraItem& item : selected) {
        if (isSecret(item) || PopupClipRules::detectedSecretReason(item)) {
            hasSecret = true;
            break;
        }
    }
    bool hasNonText = false;
    bool allHaveText = true;
    for (const VelmoraItem& item : selected) {
        if (!PopupItemActionCatalogue::bearsText(item.contentTypes)) hasNonText = true;
        if (Text::trimmingSpacesAndNewlines(item.content).empty()) allHaveText = false;
    }
    const bool canPaste = !hasSecret && !hasNonText;
    return {.canPasteAndCopy = canPaste, .canAddToPasteStack = !hasSecret, .canMergeWithAI = canPaste && allHaveText};
}

} // namespace velmora
