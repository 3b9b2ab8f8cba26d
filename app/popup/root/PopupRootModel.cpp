#include "app/popup/root/PopupRootModel.hpp"

#include "app/popup/ClipboardPopupViewModel.hpp"

#include "app/popup/PopupInlineEditor.hpp"

#include "app/desktop/AppNotifications.hpp"
#include "app/desktop/MenuBuilder.hpp"
#include "app/popup/PopupHistory.hpp"
#include "app/popup/PopupInlineEditing.hpp"
#include "app/popup/root/PopupHostLifetime.hpp"
#include "app/popup/root/PopupHoverPanels.hpp"
#include "platform/foundation/Dates.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/runtime/Clock.hpp"
#include "platform/runtime/Executor.hpp"

namespace velmora {

namespace {

const Logger& rootModelLogger() {
    static const Logger logger("PopupRoot");
    return logger;
}

bool rootShowFlag(const Notification& notification, const char* key) {
    if (!notification.userInfo.is_object()) return false;
    const auto found = notification.userInfo.find(key);
    return found != notification.userInfo.end() && found->is_boolean() && found->get<bool>();
}

bool rootShowWasAlreadyVisible(const Notification& notification) {
    return rootShowFlag(notification, ClipboardPopupViewModel::alreadyVisibleKey);
}

// Only the keyboard asked for again, for the popup being shown.
bool rootShowIsFocusReassertion(const Notification& notification) {
    return rootShowWasAlreadyVisible(notification) &&
           rootShowFlag(notification, ClipboardPopupViewModel::focusReassertionKey);
}

bool rootDefaultOn(const UserDefaults* defaults, const char* key) {
    if (!defaults || !defaults->objectForKey(key)) return true;
    return defaults->boolForKey(key);
}

} // namespace

PopupRootModel::PopupRootModel(Dependencies d)
    : viewModel_(d.viewModel), center_(d.center), clock_(d.clock), main_(d.main), defaults_(d.userDefaults),
      pasteStack_(d.pasteStack),
      hostLifetime_(d.hostLifetime ? std::move(d.hostLifetime) : std::make_shared<PopupHostLifetime>()),
      env_(std::move(d.environment)), environmentHoverPanel_(std::move(d.hoverSidePanel)),
      environmentContextMenuPanel_(std::move(d.contextMenuPanel)), isDetailVisible_(d.isDetailVisible) {
    refreshAccessibility();
    refreshEncryptionKey();
    refreshSyncUpgrade();
    refreshPendingUpdate();
    refreshReferenceTime();
    lastPresentTargets_ = presentFocusTargets();
    reconcileUnloadedRows();
    observeNotifications();
}

PopupRootModel::~PopupRootModel() { *alive_ = false; }

void PopupRootModel::observeNotifications() {
    auto add = [this](const char* name, std::function<void(const Notification&)> handler) {
        observations_.push_back(center_.addObserver(name, std::move(handler)));
    };
    add(AppNotifications::applicationDidBecomeActive, [this](const Notification&) {
        refreshAccessibility();
        notifyChanged();
    });
    add(AppNotifications::accessibilityPermissionGranted, [this](const Notification&) {
        refreshAccessibility();
        notifyChanged();
    });
    add(AppNotifications::pendingUpdateReminderDidChange, [this](const Notification&) {
        refreshPendingUpdate();
        notifyChanged();
    });
    add(encryptionKeyAvailabilityDidChange, [this](const Notification&) {
        refreshEncryptionKey();
        notifyChanged();
    });
    add(AppNotifications::syncBackendDidChange, [this](const Notification&) {
        refreshSyncUpgrade();
        notifyChanged();
    });
    add(AppNotifications::syncClientUpgradeRequired, [this](const Notification&) {
        refreshSyncUpgrade();
        notifyChanged();
    });
    // The deletion store may post from any thread: handled on main.
    add(pendingAccountDeletionDidChange, [this](const Notification&) {
        main_.post([this, alive = std::weak_ptr<bool>(alive_)] {
            const auto held = alive.lock();
            if (!held || !*held) return;
            refreshScheduledAccountDeletion();
            notifyChanged();
        });
    });
    add(ClipboardPopupViewModel::clipboardPopupWillShow,
        [this](const Notification& notification) {
            showSteps(rootShowWasAlreadyVisible(notification), rootShowIsFocusReassertion(notification));
        });
    add(ClipboardPopupViewModel::clipboardPopupDidHide, [this](const Notification&) { hideSteps(); });

    observations_.push_back(viewModel_.detailPane().showInfoRequests().observe([this] { setDetailVisible(true); }));
    observations_.push_back(viewModel_.detailPane().hideInfoRequests().observe([this] { setDetailVisible(false); }));
    // The action panel announces before it changes: look once the change is done.
    observations_.push_back(viewModel_.actionsPane().actionPanelChanges().observe([this] {
        main_.post([this, alive = std::weak_ptr<bool>(alive_)] {
            const auto held = alive.lock();
            if (held && *held) reconcile();
        });
    }));
    auto reconcileOnChange = [this](auto& published) {
        using Value = std::decay_t<decltype(published.get())>;
        subscriptions_.push_back(published.subscribe(main_, [this](const Value&) { reconcile(); }));
    };
    reconcileOnChange(viewModel_.inlineEditor().openEdit);
    reconcileOnChange(viewModel_.displayList().displayRevision);
    reconcileOnChange(viewModel_.displayList().filteredItemsRevision);
    reconcileOnChange(viewModel_.actionsPane().customCategoryPicker());
    reconcileOnChange(viewModel_.listPane().isBeingObserved());
    reconcileOnChange(viewModel_.detailEdits().rename());
    reconcileOnChange(viewModel_.history().clips().snippetCount());
    reconcileOnChange(viewModel_.history().notices().historyLimitNotice());
    reconcileOnChange(viewModel_.history().notices().historyStoreAttention());
    reconcileOnChange(viewModel_.history().store().olderClipsRemaining());
    reconcileOnChange(viewModel_.history().store().olderClipsLoadable());
    reconcileOnChange(viewModel_.displayList().matchCount);
    reconcileOnChange(viewModel_.selection().selectionAnnouncementRevision);
    subscriptions_.push_back(viewModel_.history().clipboard().lastCopyOutcome().subscribe(
        main_, [this](const std::optional<CopyOutcomeRecord>& record) { copyOutcomeRecorded(record); }));
}

// The unseen failure, else the failure that still holds for the next copy;
// `keepShown` keeps what is shown when nothing is unseen.
std::optional<CopyFailure> PopupRootModel::copyFailureToShow(bool keepShown) {
    PopupHistory& manager = viewModel_.history();
    if (const auto unseen = manager.notices().unseenCopyFailure().get()) return unseen;
    if (keepShown) return copyFailureShown_;
    return manager.notices().copyFailureInEffect();
}

void PopupRootModel::takeCopyFailureToShow(bool keepShown) {
    PopupHistoryNotices& notices = viewModel_.history().notices();
    const bool unseen = notices.unseenCopyFailure().get().has_value();
    copyFailureShown_ = copyFailureToShow(keepShown);
    if (unseen) {
        earlierCopiesNotSavedShown_ = notices.earlierCopiesNotSaved();
    } else if (!keepShown) {
        earlierCopiesNotSavedShown_.reset();
    }
}

void PopupRootModel::copyOutcomeRecorded(const std::optional<CopyOutcomeRecord>& record) {
    if (!isPopupOnScreen_ || !record) return;
    switch (record->outcome.kind) {
    case CopyOutcome::Kind::failed:
        copyFailureShown_ = record->outcome.failure;
        earlierCopiesNotSavedShown_.reset();
        // Told here, in front of the user: the icon's mark need not wait for them.
        viewModel_.history().notices().acknowledgeCopyFailure();
        break;
    case CopyOutcome::Kind::saved:
        if (!copyFailureShown_) return;
        copyFailureShown_.reset();
        earlierCopiesNotSavedShown_.reset();
        break;
    case CopyOutcome::Kind::skipped:
        return;
    }
    notifyChanged();
}

// --- lifecycle ----------------------------------------------------------------------------

void PopupRootModel::appear() {
    isMountedInHost_ = true;
    if (environmentHoverPanel_ && hostLifetime_->hoverSidePanelController.expired()) {
        hostLifetime_->hoverSidePanelController = environmentHoverPanel_;
    }
    if (environmentContextMenuPanel_ && hostLifetime_->popupContextMenuPanelController.expired()) {
        hostLifetime_->popupContextMenuPanelController = environmentContextMenuPanel_;
    }
    viewModel_.displayList().forceRefresh();
    refreshAccessibility();
    refreshEncryptionKey();
    refreshSyncUpgrade();
    refreshScheduledAccountDeletion();
    refreshPendingUpdate();
    refreshReferenceTime();
    if (viewModel_.detailPane().isDetailPaneOpen() || viewModel_.detailEdits().isEditingInline()) isDetailVisible_ = true;
    mirrorDetailVisibility();
    bool showing = false;
    if (env_.isShowingPopup) {
        showing = env_.isShowingPopup();
    } else {
        noteMissing("the popup's showing flag");
    }
    if (showing && !isPopupOnScreen_) {
        main_.post([this, alive = std::weak_ptr<bool>(alive_)] {
            const auto held = alive.lock();
            if (held && *held) popupOnScreenStep();
        });
    }
    notifyChanged();
}

void PopupRootModel::disappear() {
    isMountedInHost_ = false;
    notifyChanged();
}

void PopupRootModel::popupOnScreenStep() {
    if (!isMountedInHost_ || !hostLifetime_->isActive || isPopupOnScreen_) return;
    if (!env_.isShowingPopup || !env_.isShowingPopup()) return;
    PopupHistory& manager = viewModel_.history();
    if (env_.captureHealth) captureHealth_ = env_.captureHealth();
    if (!copyFailureShown_) takeCopyFailureToShow(false);
    manager.notices().acknowledgeCopyFailure();
    manager.notices().refreshHistoryLimitNotice();
    if (env_.refreshPasteboardAccessBehavior) env_.refreshPasteboardAccessBehavior();
    setPopupOnScreen(true);
    notifyChanged();
}

void PopupRootModel::showSteps(bool alreadyVisible, bool focusReassertion) {
    if (!isMountedInHost_ || !hostLifetime_->isActive) return;
    refreshAccessibility();
    refreshEncryptionKey();
    refreshSyncUpgrade();
    refreshScheduledAccountDeletion();
    viewModel_.selection().setSelectionDrawnByPane(isDetailVisible_);
    // The rows' times are told from the moment of the showing: asking for the
    // keyboard again keeps it, and the list is not laid out again for it.
    if (!focusReassertion) refreshReferenceTime();

    PopupHistory& manager = viewModel_.history();
    if (env_.captureHealth) {
        captureHealth_ = env_.captureHealth();
    } else {
        noteMissing("the capture health");
    }
    // A popup already on screen asked to show again keeps the failure it shows
    // (acknowledged when it was first shown) unless a newer one came.
    takeCopyFailureToShow(alreadyVisible);
    manager.notices().acknowledgeCopyFailure();
    manager.notices().refreshHistoryLimitNotice();
    if (env_.refreshPasteboardAccessBehavior) env_.refreshPasteboardAccessBehavior();
    setPopupOnScreen(true);

    if (!alreadyVisible) {
        if (!viewModel_.displayList().searchText.get().empty()) viewModel_.displayList().setSearchText(std::string());
        if (viewModel_.displayList().categoryFilter.get() != PopupFilterCategory::all) {
            viewModel_.displayList().setCategoryFilter(PopupFilterCategory::all);
        }
        if (viewModel_.displayList().aiCategoryFilter.get()) viewModel_.displayList().setAICategoryFilter(std::nullopt);
        if (viewModel_.displayList().sortOrder.get() != PopupSortOrder::dateDescending) {
            viewModel_.displayList().setSortOrder(PopupSortOrder::dateDescending);
        }
        operatorHintToggleToken_ = 0;
        viewModel_.actionsPane().closeCustomCategoryPicker();
    }
    refreshPendingUpdate();
    notifyChanged();
}

void PopupRootModel::hideSteps() {
    if (!isMountedInHost_ || !hostLifetime_->isActive) return;
    setPopupOnScreen(false);
    viewModel_.actionsPane().closeCustomCategoryPicker();
    hoveredRowPayload_.reset();
    hostLifetime_->hoveredRowPayload.reset();
    if (const auto panel = resolvedHoverPanel()) panel->hideImmediately();
    if (const auto menu = resolvedContextMenuPanel()) menu->hideImmediately();
    viewModel_.detailPane().hoverPreviewChanged(std::nullopt);
    viewModel_.history().notices().acknowledgeHistoryLimitNotice();
    notifyChanged();
}

// The capture health is read again once a second while the popup is on
// screen; a change of the flag ends the running refresh and starts another.
void PopupRootModel::setPopupOnScreen(bool onScreen) {
    if (onScreen == isPopupOnScreen_) return;
    isPopupOnScreen_ = onScreen;
    ++onScreenGeneration_;
    if (onScreen) scheduleCaptureHealthRefresh(onScreenGeneration_);
}

void PopupRootModel::scheduleCaptureHealthRefresh(std::uint64_t generation) {
    if (!env_.captureHealth) return;
    main_.postAfter(captureHealthRefreshInterval, [this, generation, alive = std::weak_ptr<bool>(alive_)] {
        const auto held = alive.lock();
        if (!held || !*held || generation != onScreenGeneration_ || !isPopupOnScreen_) return;
        const auto health = env_.captureHealth();
        if (!(health == captureHealth_)) {
            captureHealth_ = health;
            notifyChanged();
        }
        scheduleCaptureHealthRefresh(generation);
    });
}

// The number of older clips that can be loaded follows the rows left unloaded.
void PopupRootModel::reconcileUnloadedRows() {
    PopupHistory& manager = viewModel_.history();
    const std::size_t count = manager.clips().unloadedHistoryRows().size();
    if (lastUnloadedRowCount_ == count) return;
    lastUnloadedRowCount_ = count;
    manager.store().refreshOlderClipsLoadable();
}

void PopupRootModel::reconcile() {
    reconcileUnloadedRows();
    reconcileOrphanedEdit();
    reconcileHoverSuppression();
    notifyChanged();
}

void PopupRootModel::makeLarger() {
    if (env_.resizePopup) {
        env_.resizePopup(true);
    } else {
        noteMissing("resizing the popup");
    }
}

void PopupRootModel::makeSmaller() {
    if (env_.resizePopup) {
        env_.resizePopup(false);
    } else {
        noteMissing("resizing the popup");
    }
}

// --- refreshes ----------------------------------------------------------------------------

void PopupRootModel::refreshAccessibility() {
    if (env_.accessibilityGranted) {
        hasAccessibility_ = *env_.accessibilityGranted;
    } else if (env_.canSendKeystrokes) {
        hasAccessibility_ = env_.canSendKeystrokes();
    } else {
        // Unknown is not allowed: the permission banner says what is missing.
        noteMissing("the keystroke permission check");
        hasAccessibility_ = false;
    }
}

void PopupRootModel::refreshEncryptionKey() {
    if (env_.encryptionKeyUnavailable) {
        isEncryptionKeyUnavailable_ = env_.encryptionKeyUnavailable();
    } else {
        noteMissing("the encryption key's availability");
    }
}

void PopupRootModel::refreshSyncUpgrade() {
    if (env_.syncUpgradeRequired) isSyncUpgradeRequired_ = env_.syncUpgradeRequired();
}

void PopupRootModel::refreshScheduledAccountDeletion() {
    scheduledAccountDeletionDate_ =
        env_.scheduledAccountDeletion ? env_.scheduledAccountDeletion() : std::optional<TimePoint>();
}

void PopupRootModel::refreshPendingUpdate() {
    if (env_.distributionChannel != DistributionChannel::direct || !env_.pendingUpdateProvider) {
        pendingUpdateReminder_.reset();
        return;
    }
    pendingUpdateReminder_ = env_.pendingUpdateProvider();
}

void PopupRootModel::refreshReferenceTime() { referenceNow_ = env_.pinnedNow ? *env_.pinnedNow : clock_.wallNow(); }

// --- banner inputs and actions ------------------------------------------------------------

bool PopupRootModel::autoPasteEnabled() const { return rootDefaultOn(defaults_, enableAutoPasteKey); }

bool PopupRootModel::autoStartMonitoring() const { return rootDefaultOn(defaults_, autoStartMonitoringKey); }

bool PopupRootModel::isSavingOff() const {
    return !autoStartMonitoring() || (env_.isCapturePaused && env_.isCapturePaused());
}

std::string PopupRootModel::pausedTitle() const {
    std::optional<Date> resume;
    if (env_.timedPauseResumeDate) {
        if (const auto date = env_.timedPauseResumeDate()) resume = Date::fromTimePoint(*date);
    }
    return PopupBannerModel::pausedTitle(autoStartMonitoring(), resume, Date::fromTimePoint(referenceNow_));
}

std::string PopupRootModel::syncActionTitle() const {
    return PopupBannerModel::syncActionTitle(env_.distributionChannel,
                                             pendingUpdateReminder_ ? std::optional(pendingUpdateReminder_->version)
                                                                    : std::nullopt);
}

std::optional<PasteboardAccessPolicy::EmptyState> PopupRootModel::pasteboardDeniedEmptyState() const {
    return env_.pasteboardDeniedState ? env_.pasteboardDeniedState() : std::nullopt;
}

std::optional<PasteboardDeniedPlacement> PopupRootModel::pasteboardDeniedPlacement() const {
    if (!pasteboardDeniedEmptyState()) return std::nullopt;
    const bool listIsBare = viewModel_.displayList().displayItems().empty() &&
                            viewModel_.displayList().searchText.get().empty() &&
                            viewModel_.displayList().categoryFilter.get() == PopupFilterCategory::all &&
                            !viewModel_.displayList().aiCategoryFilter.get();
    return listIsBare ? PasteboardDeniedPlacement::emptyState : PasteboardDeniedPlacement::banner;
}

void PopupRootModel::restartCapture() {
    if (!env_.restartCapture) {
        noteMissing("restarting capture");
        return;
    }
    env_.restartCapture();
    if (env_.captureHealth) captureHealth_ = env_.captureHealth();
    notifyChanged();
}

void PopupRootModel::retryEncryptionKey() {
    if (env_.onRetryEncryptionKey) {
        env_.onRetryEncryptionKey();
        return;
    }
    center_.post(AppNotifications::retryEncryptionKeyRequested);
}

void PopupRootModel::openAccountSettingsFromScheduledDeletionBanner() {
    center_.post(AppNotifications::openSettingsFromPopup, {{AppNotifications::targetSettingsTabKey, "AccountSync"}});
}

void PopupRootModel::openSyncUpgrade() {
    if (env_.onSyncUpgrade) {
        env_.onSyncUpgrade();
        return;
    }
    center_.post(AppNotifications::openSyncUpgradeFromPopup);
}

void PopupRootModel::installPendingUpdate() {
    if (env_.onInstallPendingUpdate) {
        env_.onInstallPendingUpdate();
        return;
    }
    center_.post(AppNotifications::openPendingUpdateFromPopup);
}

void PopupRootModel::openHistoryLimitSettings() {
    viewModel_.history().notices().openStorageSettingsFromHistoryLimitNotice();
}

// --- helpers ------------------------------------------------------------------------------

void PopupRootModel::closePopup() {
    if (env_.setShowing) {
        env_.setShowing(false);
    } else {
        noteMissing("hiding the popup");
    }
    center_.post(ClipboardPopupViewModel::hideClipboardPopup);
}

void PopupRootModel::noteMissing(const char* what) const {
    if (!missingLogged_.insert(what).second) return;
    rootModelLogger().error("The popup has no way to reach {}; it is left out", {pub(std::string(what))});
}

// Every change of the root's state may change which controls are present.
void PopupRootModel::notifyChanged() {
    reconcilePresentTargets();
    if (changed) changed();
}

std::shared_ptr<PopupHoverSidePanelController> PopupRootModel::resolvedHoverPanel() const {
    if (auto held = hostLifetime_->hoverSidePanelController.lock()) return held;
    return environmentHoverPanel_;
}

std::shared_ptr<PopupContextMenuPanelController> PopupRootModel::resolvedContextMenuPanel() const {
    if (auto held = hostLifetime_->popupContextMenuPanelController.lock()) return held;
    return environmentContextMenuPanel_;
}

} // namespace velmora
