#include "app/popup/PopupListPane.hpp"

#include "app/history/PopupClipRules.hpp"
#include "app/popup/PopupHistory.hpp"
#include "app/popup/PopupInlineEditing.hpp"
#include "app/popup/PopupPaneTypes.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/runtime/Executor.hpp"

#include <utility>

namespace velmora {

bool PopupListPane::hidesClipsWhileSharing(const UserDefaults* defaults) {
    if (defaults == nullptr || !defaults->objectForKey(hideClipsWhileScreenSharingKey)) return false;
    return defaults->boolForKey(hideClipsWhileScreenSharingKey);
}

PopupListPane::PopupListPane(Dependencies d)
    : ports_(d.ports),
      main_(d.list.main),
      historyOwner_(std::move(d.history)),
      history_(*historyOwner_),
      center_(d.list.notificationCenter),
      defaults_(d.list.userDefaults),
      highlightTiming_(d.highlightTiming),
      screenObserved_(d.screenObserved),
      syncItemIssueIDs_(d.syncItemIssueIDs),
      displayList_(std::make_unique<PopupDisplayList>(std::move(d.list), displayListHost())),
      selection_(std::make_unique<PopupSelection>(displayList_->displayItems(), selectionHost())) {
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

bool PopupListPane::isSecret(const VelmoraItem& item) { return displayList_->rowCaches().isSecret(item); }

PopupDisplayList::Host PopupListPane::displayListHost() {
    PopupDisplayList::Host host;
    host.followRows = [this] { selection_->followRows(); };
    host.selectRow = [this](int row) { selection_->setSelectedIndex(row); };
    host.selectedClip = [this] { return selection_->selectedItemID(); };
    host.isScreenObserved = [this] { return isBeingObserved_.get(); };
    host.isEditingRow = [this] { return ports_.isRenaming() || ports_.inlineEditing().isEditingInline(); };
    host.pinnedSectionWillFold = [this] {
        if (ports_.actionPanelOpen()) ports_.closeActionPanel(true);
        if (ports_.isRenaming()) ports_.endRename();
    };
    host.keepOnlyShown = [this](const std::unordered_set<std::string>& shown) { ports_.keepOnlyShown(shown); };
    host.announce = [this](const std::string& message) { ports_.announce(message); };
    return host;
}

PopupSelection::Host PopupListPane::selectionHost() {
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
    const std::vector<VelmoraItem> selected = selection_->selectedItemsInDisplayOrder();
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
