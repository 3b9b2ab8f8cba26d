#include "app/popup/PopupListPane.hpp"

#include "app/model/PopupShellRequestRoad.hpp"
#include "app/history/HistoryChangeRoad.hpp"
#include "app/history/PopupClipRules.hpp"
#include "app/popup/PopupDisplayList.hpp"
#include "app/popup/PopupHistory.hpp"
#include "app/popup/PopupInlineEditing.hpp"
#include "app/popup/PopupKeyEvent.hpp"
#include "app/popup/PopupListFilters.hpp"
#include "app/popup/PopupListSearch.hpp"
#include "app/popup/PopupPaneTypes.hpp"
#include "app/popup/PopupPasteStacking.hpp"
#include "app/popup/PopupRowCaches.hpp"
#include "app/popup/PopupRowSlots.hpp"
#include "app/popup/PopupSeams.hpp"
#include "app/popup/PopupStoreWindow.hpp"
#include "app/search/ScaleEnvelopeProbe.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/runtime/Executor.hpp"

#include <utility>

namespace velmora {

namespace {

// What answers for a role no part has connected: nothing lies over the list, nothing is renamed,
// a key that would act on it does nothing, said once in the log.
class AbsentListRole {
protected:
    // Keeps the pointer, not a copy of the text, so the name passed must live as long as the
    // object; the derived classes pass string literals.
    explicit AbsentListRole(const char* role) : role_(role) {}
    void reached() const {
        if (said_) return;
        said_ = true;
        logger_.error("The list reached {} before any part connected it; nothing was done", {pub(std::string(role_))});
    }

private:
    const char* role_;
    mutable bool said_ = false;
    const Logger logger_{"PopupListPane"};
};

// Answers the list's questions so that it takes its ordinary path: no panel, no picker, no menu
// key taken. Methods that would carry out an action log through reached(), while queries and
// closings stay quiet because the list makes them in normal running.
class AbsentListPanel final : public PopupListPanel, private AbsentListRole {
public:
    AbsentListPanel() : AbsentListRole("the action panel") {}
    const std::optional<PopupActionPanelState>& actionPanel() const override { return none_; }
    bool isCustomCategoryPickerShown() const override { return false; }
    void closeActionPanel(bool) override {}
    void runSelectedAction() override { reached(); }
    void runPanelAction(const PopupItemAction&) override { reached(); }
    std::optional<PopupItemAction> panelActionPrintingCommandShift(const std::optional<std::string>&) const override {
        return std::nullopt;
    }
    std::optional<bool> handlePointerMenuKey(const PopupKeyEvent&) override { return std::nullopt; }
    void appendToFilter(const std::string&) override { reached(); }
    void deleteFilterBackward() override { reached(); }
    void runPanelShortcut(const std::string&, bool) override { reached(); }
    void moveActionSelection(int) override { reached(); }
    bool openActionPanel() override {
        reached();
        return false;
    }
    bool handleCustomCategoryPickerKey(const PopupKeyEvent&) override {
        reached();
        return true;
    }
    void moveCustomCategorySelection(int) override { reached(); }
    void submitCustomCategorySelection() override { reached(); }
    // Stays silent because showing and hiding the popup close the picker without first asking
    // whether it is shown; logging here would spend the single log line on routine work.
    void closeCustomCategoryPicker() override {}
    bool offerBulkDelete() override {
        reached();
        return false;
    }

private:
    std::optional<PopupActionPanelState> none_;
};

// With isRenaming() false and no renamed id, the list's checks for a rename fall through to the
// inline editing seam. Only a request for search focus is logged; the ending and closing calls
// have nothing to end.
class AbsentListEdits final : public PopupListEdits, private AbsentListRole {
public:
    AbsentListEdits() : AbsentListRole("the edits") {}
    bool isRenaming() const override { return false; }
    std::optional<std::string> renamedItemID() const override { return std::nullopt; }
    void endRename() override {}
    void endRenameRefusedWhileObserved() override {}
    void requestSearchFocus() override { reached(); }
    void closeOrphanedInlineEdit() override {}
    bool stopStreamingDraft() override { return false; }
};

// Deleting, pinning and pasting are logged and report that nothing happened, through an empty
// optional, an empty vector or false. The calls that hide secrets again are silent, since
// selection changes and row rebuilds trigger them as a matter of course.
class AbsentListClipActions final : public PopupListClipActions, private AbsentListRole {
public:
    AbsentListClipActions() : AbsentListRole("the item actions") {}
    std::optional<JoinHandle<void>> deleteSelectedItem() override {
        reached();
        return std::nullopt;
    }
    std::vector<JoinHandle<void>> deleteMultiSelection() override {
        reached();
        return {};
    }
    bool togglePinForSelectedItem() override {
        reached();
        return false;
    }
    void pasteItem(const VelmoraItem&) override { reached(); }
    bool pasteUnpinnedItem(int) override {
        reached();
        return false;
    }
    void rehideRevealedSecretsOnSelectionChange(const std::optional<std::string>&) override {}
    void hideAllRevealedSecrets() override {}
    void hideRevealedSecretsNotShown(const std::unordered_set<std::string>&, const std::optional<std::string>&) override {}
    void dismissConfirmation() override {}
    void refreshRevealTimeout() override {}
};

class AbsentListDetailFiles final : public PopupListDetailFiles {
public:
    void forgetDetailFileTargets() override {}
};

} // namespace

std::unique_ptr<PopupListPanel> PopupListPane::makeAbsentPanel() { return std::make_unique<AbsentListPanel>(); }

std::unique_ptr<PopupListEdits> PopupListPane::makeAbsentEdits() { return std::make_unique<AbsentListEdits>(); }

std::unique_ptr<PopupListClipActions> PopupListPane::makeAbsentClipActions() {
    return std::make_unique<AbsentListClipActions>();
}

std::unique_ptr<PopupListDetailFiles> PopupListPane::makeAbsentDetailFiles() {
    return std::make_unique<AbsentListDetailFiles>();
}

// A setting that was never stored counts as off, as does a null defaults pointer, so clips are
// hidden only after the key has been written as true.
bool PopupListPane::hidesClipsWhileSharing(const UserDefaults* defaults) {
    if (defaults == nullptr || !defaults->objectForKey(hideClipsWhileScreenSharingKey)) return false;
    return defaults->boolForKey(hideClipsWhileScreenSharingKey);
}

namespace {

// The announcer is looked up in the seams at each message, so one replaced later is still used.
// The seams are captured by reference and must therefore outlive the filters.
PopupListFilters::Dependencies listFiltersDependencies(const PopupListDependencies& d, const PopupSeams& seams) {
    PopupListFilters::Dependencies filters(d.history);
    filters.categoryRules = d.categoryRules;
    filters.announce = [&seams](const std::string& message) { seams.announce(message); };
    return filters;
}

// Moves the callbacks out of d, so they can be taken only once. The row caches' builder does the
// same with classifyRowContent; a new builder must not read a field another one has already moved.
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
    // rowsDependencies runs first and copies what it needs, before the later builders move
    // callbacks out of d. The initializers run in the order the members are declared, whatever
    // order is written here, so moving a member also changes when d is read.
    Pieces(PopupListDependencies d, PopupDisplayList::Host rowsHost, PopupSelection::Host selectionHost, const PopupSeams& seams)
        : rowSlots(), rows(rowsDependencies(d), std::move(rowsHost)),
          selection(rows.displayItems(), std::move(selectionHost)), rowCaches(listRowCachesDependencies(d)),
          filters(listFiltersDependencies(d, seams), rows), storeWindow(d.main, d.history, rows),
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

// The return type is deduced, so this definition has to stand above the constructor that calls it;
// the same holds for selectionHost(). The callbacks look up pieces_ when they run, because it is
// still null while the host is being built. They must not be called before the constructor has
// stored the pieces.
auto PopupListPane::displayListHost() {
    PopupDisplayList::Host host;
    host.followRows = [this] { pieces_->selection.followRows(); };
    host.isEditingRow = [this] { return edits_.get().isRenaming() || (*seams_.inlineEditing).isEditingInline(); };
    // Runs before the fold, while the rows are still there: an open panel or rename could belong
    // to a row about to disappear.
    host.pinnedSectionWillFold = [this] {
        if (actionPanelOpen()) panel_.get().closeActionPanel(true);
        if (edits_.get().isRenaming()) edits_.get().endRename();
    };
    host.keepOnlyShown = [this](const std::unordered_set<std::string>& shown) { keepOnlyShown(shown); };
    host.announce = [this](const std::string& message) { seams_.announce(message); };
    return host;
}

auto PopupListPane::selectionHost() {
    PopupSelection::Host host;
    host.selectedClipChanged = [this](const std::optional<std::string>& previous) {
        clipActions_.get().rehideRevealedSecretsOnSelectionChange(previous);
    };
    host.extendingBlocked = [this] {
        // The picker blocks extending only while the screen is not watched; the panel, a rename
        // and an inline edit block it either way. With just the picker open, the result is true
        // when unwatched and false when watched.
        return actionPanelOpen() || (customCategoryPickerShown() && !isBeingObserved_.get()) ||
               edits_.get().isRenaming() || (*seams_.inlineEditing).isEditingInline();
    };
    return host;
}

// pieces_ is declared last, so d.list is moved only after the main executor, the notification
// center and the defaults have been read from it. The role slots are ready by then too, as the
// hosts' callbacks need them.
PopupListPane::PopupListPane(Dependencies d)
    : seams_(d.seams), main_(d.list.main), historyOwner_(std::move(d.history)), history_(*historyOwner_),
      center_(d.list.notificationCenter), shellRequests_(d.shellRequests), defaults_(d.list.userDefaults), highlightTiming_(d.highlightTiming),
      screenObserved_(d.screenObserved), syncItemIssueIDs_(d.syncItemIssueIDs),
      pieces_(std::make_unique<Pieces>(std::move(d.list), displayListHost(), selectionHost(), d.seams)) {
    // Starting values for the two screen reader hooks: highlights go to the debug log and no
    // reader is reported as running. Both can be replaced through their accessors.
    announceHighlight_ = [logger = Logger("PopupListPane")](const std::string& message) {
        logger.debug("Announcement: {}", {pub(message)});
    };
    isVoiceOverRunning_ = [] { return false; };
    hideClipsSetting_ = hidesClipsWhileSharing(defaults_);
    isBeingObserved_.set(screenObserved_ != nullptr && screenObserved_->get() && hideClipsSetting_);
    bindScreenObservation();
    bindSyncIssues();
    bindHistoryChanges();
}

PopupListPane::~PopupListPane() { *alive_ = false; }

void PopupListPane::bindHistoryChanges() {
    // The old keyword index is cleared before the two prewarms, or they would be followed by a
    // clear that threw their work away. The rows are rebuilt last. Which change occurred is
    // ignored; each one leads to the same full refresh.
    historyChanges_ = std::make_unique<HistoryChangeCallback>([this](const HistoryChange&) {
        ScaleEnvelopeProbe::clearKeywordIndex();
        displayList().prewarmLoadedKeywordIndex();
        history_.store().prewarmStoreKeywordIndexInBackground();
        displayList().updateFilteredItems();
    });
    // Heard on a later turn of the main executor, after the changer's call returned; a change
    // still queued when the list goes is not heard.
    observations_.push_back(history_.historyChanges().connect(*historyChanges_, main_));
}

// The returned pointer addresses the clip list but shares ownership of the whole history, so a
// holder keeps the history alive even after the pane is gone.
std::shared_ptr<PopupClipList> PopupListPane::sharedClipList() const {
    return {historyOwner_, &historyOwner_->clips()};
}

// These accessors are const yet hand out mutable parts, since a const pane does not make what its
// pointer owns const. The references are good only as long as the pane.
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

// This is the row caches' verdict alone. multiSelectionCapabilities() also asks the clip rules, so
// it can treat as secret a clip this method does not.
bool PopupListPane::isSecret(const VelmoraItem& item) { return pieces_->rowCaches.isSecret(item); }

void PopupListPane::requestSaveSearchAsSmartCategory() {
    const std::string text = pieces_->search.searchText.get();
    // Trimming serves only the emptiness test. A search of three spaces is dropped, while "
    // invoice " is passed on with its spaces.
    if (Text::trimmingSpacesAndNewlines(text).empty() || isBeingObserved_.get()) return;
    shellRequests_.saveSearchRequested(text);
}

PopupPasteStacking& PopupListPane::pasteStacking() const { return *seams_.pasteStacking; }

void PopupListPane::clearRevealedSecrets() {
    clipActions_.get().hideAllRevealedSecrets();
    detailFiles_.get().forgetDetailFileTargets();
}

std::optional<bool> PopupListPane::pointerMenuKey(const PopupKeyEvent& event) {
    PopupListPanel& panel = panel_.get();
    // An empty result means no pointer menu is open, which differs from false, an answer given by
    // the menu itself. A panel that is open but not as a pointer menu also gives the empty result.
    if (!panel.actionPanel() || !panel.actionPanel()->showsPointerMenu()) return std::nullopt;
    return panel.handlePointerMenuKey(event);
}

void PopupListPane::screenWatchBegan() {
    edits_.get().endRenameRefusedWhileObserved();
    PopupListPanel& panel = panel_.get();
    panel.closeCustomCategoryPicker();
    // Only a panel showing the pointer menu is closed; one open in another form stays.
    if (panel.actionPanel() && panel.actionPanel()->showsPointerMenu()) panel.closeActionPanel(false);
}

void PopupListPane::keepOnlyShown(const std::unordered_set<std::string>& shown) {
    PopupListPanel& panel = panel_.get();
    if (panel.actionPanel() && !shown.contains(panel.actionPanel()->itemID)) panel.closeActionPanel(false);
    PopupListEdits& edits = edits_.get();
    if (const auto renaming = edits.renamedItemID(); renaming && !shown.contains(*renaming)) edits.endRename();
    PopupInlineEditing& editing = *seams_.inlineEditing;
    std::optional<std::string> newSnippetID;
    // An edit of a new snippet survives even when its id is not among the shown rows, and that id
    // is passed on below to the hiding of secrets. With rows {a, b} shown, an edit of existing
    // clip c is cancelled, while an edit of new snippet c goes on.
    if (const auto editingID = editing.inlineEditItemID()) {
        if (editing.inlineEditIsNewSnippet()) {
            newSnippetID = editingID;
        } else if (!shown.contains(*editingID)) {
            editing.cancelInlineEdit();
        }
    }
    clipActions_.get().hideRevealedSecretsNotShown(shown, newSnippetID);
}

// --- the screen watch and the sync issues ------------------------------------------------

void PopupListPane::bindScreenObservation() {
    std::weak_ptr<bool> alive = alive_;
    if (defaults_ != nullptr) {
        // The defaults report on the thread that changed them; the setting is read on main.
        observations_.push_back(defaults_->observe(hideClipsWhileScreenSharingKey, [this, alive](const auto&) {
            main_.post([this, alive] {
                // The list may be destroyed between the post and this turn, so the check comes
                // before any member is touched.
                if (!alive.lock()) return;
                // Stored so that the screen subscription below can combine it with its own signal.
                // Either source can flip the result: switching the setting on during a share
                // starts the watch, and switching it off ends it while the share continues.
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
    // The new value is set before the closing work, so parts reached from screenWatchBegan()
    // already see the screen as watched. Only a step from false to true goes further; a repeated
    // true or a return to false closes nothing.
    isBeingObserved_.set(observed);
    if (was || !observed) return;
    screenWatchBegan();
}

void PopupListPane::bindSyncIssues() {
    if (syncItemIssueIDs_ == nullptr) return;
    std::weak_ptr<bool> alive = alive_;
    // The list current now is not a change; the first later one always is,
    // and after it only a list that differs from the last one counted.
    subscriptions_.push_back(
        syncItemIssueIDs_->subscribe(main_, [this, alive](const std::vector<std::string>& issues) {
            if (!alive.lock()) return;
            // The comparison follows order, so the same ids rearranged count as a change.
            // Receiving [a], [a], [a, b] raises the generation by two: the first has nothing to
            // compare with, the second is equal, the third differs.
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
        // Either verdict is enough, and one secret clip decides for the whole selection, so the
        // search stops at the first.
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
    // Secrets rule out all three offers, while a clip without text rules out pasting and merging
    // but not the paste stack. Two text clips, one holding only spaces, can be pasted and stacked
    // but not merged, because merging needs real text in each clip.
    const bool canPaste = !hasSecret && !hasNonText;
    return {.canPasteAndCopy = canPaste, .canAddToPasteStack = !hasSecret, .canMergeWithAI = canPaste && allHaveText};
}

} // namespace velmora
