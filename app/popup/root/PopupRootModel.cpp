/*
 * Builds the popup's root model and runs its life: subscriptions, appearing, showing, hiding and
 * reporting changes. The constructor makes one context and hands it to the notices, list zone,
 * detail pane, paste stack and hover parts, which share it. Published changes go through
 * reconcile, which brings the list, detail and hover parts in step and then calls notifyChanged.
 * Showing and hiding are acted on only while the popup is mounted in its host and the lifetime is
 * active, so appear makes up for a showing that came before mounting.
 */
#include "app/popup/root/PopupRootModel.hpp"

#include "app/model/PopupVisibilityRoad.hpp"
#include "app/popup/PopupActionsPane.hpp"
#include "app/popup/PopupDetailEdits.hpp"
#include "app/popup/PopupDetailPane.hpp"
#include "app/popup/PopupDisplayList.hpp"
#include "app/popup/PopupHistory.hpp"
#include "app/popup/PopupInlineEditor.hpp"
#include "app/popup/PopupListFilters.hpp"
#include "app/popup/PopupListPane.hpp"
#include "app/popup/PopupListSearch.hpp"
#include "app/popup/PopupPaneTypes.hpp"
#include "app/popup/PopupPanes.hpp"
#include "app/popup/PopupSelection.hpp"
#include "app/popup/root/PopupHostLifetime.hpp"
#include "app/popup/root/PopupRootContext.hpp"
#include "app/popup/root/PopupRootDetailPane.hpp"
#include "app/popup/root/PopupRootHover.hpp"
#include "app/popup/root/PopupRootListZone.hpp"
#include "app/popup/root/PopupRootNotices.hpp"
#include "app/popup/root/PopupRootPasteStack.hpp"
#include "platform/runtime/Executor.hpp"

namespace velmora {

namespace {

// Only the keyboard asked for again, for the popup being shown.
bool rootShowIsFocusReassertion(const PopupShowing& showing) {
    return showing.alreadyVisible && showing.focusReassertion;
}

// Moves the lifetime, the two panels and the environment out of d. The constructor may afterwards
// read only fields left in place, such as isDetailVisible and main.
std::unique_ptr<PopupRootContext> makeRootContext(PopupRootModel::Dependencies& d) {
    PopupRootContext::Services services{d.panes,
                                        d.center,
                                        d.clock,
                                        d.main,
                                        d.userDefaults,
                                        d.pasteStack,
                                        std::move(d.hostLifetime),
                                        std::move(d.hoverSidePanel),
                                        std::move(d.contextMenuPanel),
                                        d.syncStatus,
                                        d.popupVisibility,
                                        d.shellRequests};
    return std::make_unique<PopupRootContext>(std::move(services), std::move(d.environment));
}

} // namespace

// Members are built in the order the class declares them, so context_ has to be declared before
// the parts that take it and before panes_, which is read from it; notices_ likewise before
// listZone_. Observing comes last in the body, so a callback finds the parts built and
// lastPresentTargets_ filled.
PopupRootModel::PopupRootModel(Dependencies d)
    : context_(makeRootContext(d)), notices_(std::make_unique<PopupRootNotices>(*context_)),
      listZone_(std::make_unique<PopupRootListZone>(*context_, *notices_)),
      detailPane_(std::make_unique<PopupRootDetailPane>(*context_, d.isDetailVisible)),
      pasteStack_(std::make_unique<PopupRootPasteStack>(*context_)),
      hover_(std::make_unique<PopupRootHover>(*context_, [this] { reconcile(); })), panes_(context_->panes()),
      main_(d.main) {
    context_->setChangeReport([this] { notifyChanged(); });
    context_->refreshReferenceTime();
    lastPresentTargets_ = presentFocusTargets();
    listZone_->reconcileUnloadedRows();
    observeNotifications();
}

// Defined here, where the included headers give the full types that the unique_ptr members delete.
PopupRootModel::~PopupRootModel() = default;

PopupVisibilityRoad* PopupRootModel::popupVisibility() const { return context_->popupVisibility(); }
PopupShellRequestListener& PopupRootModel::shellRequests() const { return context_->shellRequests(); }

void PopupRootModel::setChangeReport(std::function<void()> report) { changeReport_ = std::move(report); }

void PopupRootModel::observeNotifications() {
    // Heard in the shell's call, on the main thread, as it shows and hides the popup.
    if (PopupVisibilityRoad* visibility = context_->popupVisibility()) {
        // Kept as a member because connect is handed the object, not its ownership.
        popupShowings_ = std::make_unique<PopupVisibilityCallbacks>(
            [this](const PopupShowing& showing) {
                showSteps(showing.alreadyVisible, rootShowIsFocusReassertion(showing));
            },
            [this] { hideSteps(); });
        observations_.push_back(visibility->connect(*popupShowings_));
    } else {
        context_->noteMissing("the popup's showings: nothing is refreshed or reset when it shows or hides");
    }

    observations_.push_back(panes_.detail.showInfoRequests().observe([this] { detailPane_->setDetailVisible(true); }));
    observations_.push_back(panes_.detail.hideInfoRequests().observe([this] { detailPane_->setDetailVisible(false); }));
    // The action panel announces before it changes: look once the change is done.
    observations_.push_back(panes_.actions.actionPanelChanges().observe([this] {
        context_->postWhileAlive([this] { reconcile(); });
    }));
    // The new value is ignored, since reconcile reads the current state itself. decay_t strips the
    // reference and const from what get() returns, leaving the plain value type for the callback's
    // parameter.
    auto reconcileOnChange = [this](auto& published) {
        using Value = std::decay_t<decltype(published.get())>;
        subscriptions_.push_back(published.subscribe(main_, [this](const Value&) { reconcile(); }));
    };
    // A value read by presence() or by the reconcile steps needs a subscription here, or its
    // change goes unnoticed until something else calls notifyChanged. When the snippet count goes
    // from 0 to 1, reconcile leads through notifyChanged to reconcilePresentTargets, and the
    // snippets toggle becomes a focus target.
    reconcileOnChange(panes_.edits.inlineEditor().openEdit);
    reconcileOnChange(panes_.list.displayList().displayRevision);
    reconcileOnChange(panes_.list.displayList().filteredItemsRevision);
    reconcileOnChange(panes_.actions.customCategoryPicker());
    reconcileOnChange(panes_.list.isBeingObserved());
    reconcileOnChange(panes_.edits.rename());
    reconcileOnChange(panes_.list.history().clips().snippetCount());
    reconcileOnChange(panes_.list.history().notices().historyLimitNotice());
    reconcileOnChange(panes_.list.history().notices().historyStoreAttention());
    reconcileOnChange(panes_.list.history().store().olderClipsRemaining());
    reconcileOnChange(panes_.list.history().store().olderClipsLoadable());
    reconcileOnChange(panes_.list.displayList().matchCount);
    reconcileOnChange(panes_.list.selection().selectionAnnouncementRevision);
}

// --- lifecycle ----------------------------------------------------------------------------

bool PopupRootModel::isMountedInHost() const { return context_->isMountedInHost(); }

bool PopupRootModel::isPopupOnScreen() const { return context_->isPopupOnScreen(); }

PopupRootModel::TimePoint PopupRootModel::referenceNow() const { return context_->referenceNow(); }

void PopupRootModel::appear() {
    // Set first, because showSteps and popupOnScreenStep do nothing while the popup is not
    // mounted.
    context_->setMountedInHost(true);
    context_->lendPanelsToLifetime();
    panes_.list.displayList().forceRefresh();
    notices_->refreshStates();
    notices_->refreshPendingUpdate();
    context_->refreshReferenceTime();
    detailPane_->appear();
    const auto& env = context_->environment();
    bool showing = false;
    if (env.isShowingPopup) {
        showing = env.isShowingPopup();
    } else {
        context_->noteMissing("the popup's showing flag");
    }
    // A showing heard before mounting was dropped by showSteps, so it is made up for here on a
    // later turn.
    if (showing && !context_->isPopupOnScreen()) {
        context_->postWhileAlive([this] { popupOnScreenStep(); });
    }
    notifyChanged();
}

void PopupRootModel::disappear() {
    context_->setMountedInHost(false);
    notifyChanged();
}

// Asks everything again, because the popup may have been hidden, unmounted or already marked on
// screen since the step was posted.
void PopupRootModel::popupOnScreenStep() {
    if (!context_->isMountedInHost() || !context_->hostLifetime()->isActive || context_->isPopupOnScreen()) return;
    const auto& env = context_->environment();
    if (!env.isShowingPopup || !env.isShowingPopup()) return;
    notices_->takeNoticesForAppearance();
    setPopupOnScreen(true);
    notifyChanged();
}

// With alreadyVisible true, the search text, filters and sort order are kept; a fresh showing puts
// them back to their defaults. focusReassertion comes in true only together with alreadyVisible,
// as rootShowIsFocusReassertion makes it.
void PopupRootModel::showSteps(bool alreadyVisible, bool focusReassertion) {
    if (!context_->isMountedInHost() || !context_->hostLifetime()->isActive) return;
    notices_->refreshStates();
    panes_.list.selection().setSelectionDrawnByPane(detailPane_->isDetailVisible());
    // The rows' times are told from the moment of the showing: asking for the
    // keyboard again keeps it, and the list is not laid out again for it.
    if (!focusReassertion) context_->refreshReferenceTime();

    notices_->takeNoticesForShowing(alreadyVisible);
    setPopupOnScreen(true);

    if (!alreadyVisible) {
        PopupListSearch& search = panes_.list.search();
        PopupListFilters& filters = panes_.list.filters();
        // Here and below, a setter is called only when the value differs from its default, so a
        // showing with nothing to reset does not set these values again.
        if (!search.searchText.get().empty()) search.setSearchText(std::string());
        if (filters.categoryFilter.get() != PopupFilterCategory::all) {
            filters.setCategoryFilter(PopupFilterCategory::all);
        }
        if (filters.aiCategoryFilter.get()) filters.setAICategoryFilter(std::nullopt);
        if (filters.sortOrder.get() != PopupSortOrder::dateDescending) {
            filters.setSortOrder(PopupSortOrder::dateDescending);
        }
        operatorHintToggleToken_ = 0;
        panes_.actions.closeCustomCategoryPicker();
    }
    notices_->refreshPendingUpdate();
    notifyChanged();
}

void PopupRootModel::hideSteps() {
    if (!context_->isMountedInHost() || !context_->hostLifetime()->isActive) return;
    // The on-screen flag goes down first, so the steps after it run with the popup marked as
    // hidden.
    setPopupOnScreen(false);
    panes_.actions.closeCustomCategoryPicker();
    hover_->popupDidHide();
    panes_.list.history().notices().acknowledgeHistoryLimitNotice();
    notifyChanged();
}

// The notices hear of real changes only: marking the popup on screen twice tells them once. The
// context is updated first, so they can read the new state when told.
void PopupRootModel::setPopupOnScreen(bool onScreen) {
    if (onScreen == context_->isPopupOnScreen()) return;
    context_->setPopupOnScreen(onScreen);
    notices_->popupOnScreenChanged(onScreen);
}

// The report goes out last, so its listener sees the state after the list, edit and hover steps
// have run.
void PopupRootModel::reconcile() {
    listZone_->reconcileUnloadedRows();
    detailPane_->reconcileOrphanedEdit();
    hover_->reconcileHoverSuppression();
    notifyChanged();
}

void PopupRootModel::resize(bool growing) {
    const auto& env = context_->environment();
    if (env.resizePopup) {
        env.resizePopup(growing);
    } else {
        context_->noteMissing("resizing the popup");
    }
}

void PopupRootModel::makeLarger() { resize(true); }

void PopupRootModel::makeSmaller() { resize(false); }

// Focus is handed over before the report, so the listener sees the new target and not a control
// that has gone.
void PopupRootModel::notifyChanged() {
    reconcilePresentTargets();
    if (changeReport_) changeReport_();
}

} // namespace velmora
