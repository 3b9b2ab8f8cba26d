/*
 * Caches several of the states the popup's top banner is chosen from, and turns the banner's
 * buttons into environment calls, posted notifications or settings requests. The constructor reads
 * some states once and then subscribes, so a later notification re-reads just the state it
 * concerns and reports the change. The two functions that take notices bring the copy failure and
 * capture health up to date when the popup comes on screen, and a one-second loop keeps the health
 * current while it stays there. bannerInputs joins the cached fields with values asked for on the
 * spot, and banner passes the result to PopupBannerModel::choose.
 */
#include "app/popup/root/PopupRootNotices.hpp"

#include "app/desktop/AppNotifications.hpp"
#include "app/history/CopyOutcome.hpp"
#include "app/popup/PopupDisplayList.hpp"
#include "app/popup/PopupHistory.hpp"
#include "app/popup/PopupListFilters.hpp"
#include "app/popup/PopupListPane.hpp"
#include "app/popup/PopupListSearch.hpp"
#include "app/popup/PopupPanes.hpp"
#include "app/popup/root/PopupRootContext.hpp"
#include "platform/foundation/Dates.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/runtime/Executor.hpp"

namespace velmora {

namespace {

// A setting nobody has stored reads as on, as does any setting when there are no defaults. With no
// value under "enableAutoPaste" the answer is true; a stored false gives false. The key is looked
// up first because a plain boolForKey cannot tell the two cases apart for the caller.
bool noticesDefaultOn(const UserDefaults* defaults, const char* key) {
    if (!defaults || !defaults->objectForKey(key)) return true;
    return defaults->boolForKey(key);
}

} // namespace

// The states are read before the observers are added, so the first banner already has them. The
// scheduled deletion date is not read here: it stays empty until refreshStates runs or its
// notification arrives, and capture health starts as healthy.
PopupRootNotices::PopupRootNotices(PopupRootContext& context) : context_(context) {
    refreshAccessibility();
    refreshEncryptionKey();
    refreshSyncUpgrade();
    refreshPendingUpdate();
    observeNotifications();
}

PopupRootNotices::~PopupRootNotices() = default;

void PopupRootNotices::observeNotifications() {
    // The handlers capture this, so their tokens are kept in a member and last no longer than the
    // object does.
    auto add = [this](const char* name, std::function<void(const Notification&)> handler) {
        observations_.push_back(context_.center().addObserver(name, std::move(handler)));
    };
    add(AppNotifications::applicationDidBecomeActive, [this](const Notification&) {
        refreshAccessibility();
        context_.notifyChanged();
    });
    add(AppNotifications::accessibilityPermissionGranted, [this](const Notification&) {
        refreshAccessibility();
        context_.notifyChanged();
    });
    add(AppNotifications::pendingUpdateReminderDidChange, [this](const Notification&) {
        refreshPendingUpdate();
        context_.notifyChanged();
    });
    add(encryptionKeyAvailabilityDidChange, [this](const Notification&) {
        refreshEncryptionKey();
        context_.notifyChanged();
    });
    // Without a road nothing is connected, and the upgrade flag is then re-read only when
    // refreshStates runs.
    if (SyncStatusRoad* syncStatus = context_.syncStatus()) syncStatusConnection_ = syncStatus->connect(*this);
    // The deletion store may post from any thread: handled on main.
    add(pendingAccountDeletionDidChange, [this](const Notification&) {
        context_.postWhileAlive([this] {
            refreshScheduledAccountDeletion();
            context_.notifyChanged();
        });
    });
    // Outcomes arrive on the main executor, where the shown failure may be changed. One that comes
    // while the popup is off screen is dropped by the handler; the next showing asks the history's
    // notices instead.
    subscriptions_.push_back(context_.panes().list.history().clipboard().lastCopyOutcome().subscribe(
        context_.main(), [this](const std::optional<CopyOutcomeRecord>& record) { copyOutcomeRecorded(record); }));
}

void PopupRootNotices::syncBackendDidChange() {
    refreshSyncUpgrade();
    context_.notifyChanged();
}

void PopupRootNotices::syncClientUpgradeRequired() {
    refreshSyncUpgrade();
    context_.notifyChanged();
}

// --- refreshes ----------------------------------------------------------------------------

void PopupRootNotices::refreshStates() {
    // The pending update is left out of this group and has its own refresh.
    refreshAccessibility();
    refreshEncryptionKey();
    refreshSyncUpgrade();
    refreshScheduledAccountDeletion();
}

// A fixed answer in accessibilityGranted wins over the live check; canSendKeystrokes is asked
// again at each refresh, so a permission granted in the system settings is noticed when the
// application becomes active.
void PopupRootNotices::refreshAccessibility() {
    const auto& env = context_.environment();
    if (env.accessibilityGranted) {
        hasAccessibility_ = *env.accessibilityGranted;
    } else if (env.canSendKeystrokes) {
        hasAccessibility_ = env.canSendKeystrokes();
    } else {
        // Unknown is not allowed: the permission banner says what is missing.
        context_.noteMissing("the keystroke permission check");
        hasAccessibility_ = false;
    }
}

// Without a way to ask, the flag keeps its last value, which starts as false, so an unknown key
// state raises no alarm. This is the reverse of the keystroke permission, where unknown counts as
// missing.
void PopupRootNotices::refreshEncryptionKey() {
    const auto& env = context_.environment();
    if (env.encryptionKeyUnavailable) {
        isEncryptionKeyUnavailable_ = env.encryptionKeyUnavailable();
    } else {
        context_.noteMissing("the encryption key's availability");
    }
}

void PopupRootNotices::refreshSyncUpgrade() {
    const auto& env = context_.environment();
    if (env.syncUpgradeRequired) isSyncUpgradeRequired_ = env.syncUpgradeRequired();
}

// With no provider the date is cleared rather than kept, unlike the key and the sync upgrade,
// which hold their last value.
void PopupRootNotices::refreshScheduledAccountDeletion() {
    const auto& env = context_.environment();
    scheduledAccountDeletionDate_ =
        env.scheduledAccountDeletion ? env.scheduledAccountDeletion() : std::optional<TimePoint>();
}

// Only the direct channel carries a reminder. On any other channel the reminder is dropped, so
// neither bannerInputs nor syncActionTitle passes on a version.
void PopupRootNotices::refreshPendingUpdate() {
    const auto& env = context_.environment();
    if (env.distributionChannel != DistributionChannel::direct || !env.pendingUpdateProvider) {
        pendingUpdateReminder_.reset();
        return;
    }
    pendingUpdateReminder_ = env.pendingUpdateProvider();
}

// --- coming on screen ---------------------------------------------------------------------

void PopupRootNotices::takeNoticesForAppearance() {
    // A failure already on show is left alone here, whereas takeNoticesForShowing may replace or
    // clear it. The failure is taken before it is acknowledged because copyFailureToShow looks for
    // an unseen one first. No change is reported from here.
    const auto& env = context_.environment();
    PopupHistory& manager = context_.panes().list.history();
    if (env.captureHealth) captureHealth_ = env.captureHealth();
    if (!copyFailureShown_) takeCopyFailureToShow(false);
    manager.notices().acknowledgeCopyFailure();
    manager.notices().refreshHistoryLimitNotice();
    if (env.refreshPasteboardAccessBehavior) env.refreshPasteboardAccessBehavior();
}

void PopupRootNotices::takeNoticesForShowing(bool alreadyVisible) {
    const auto& env = context_.environment();
    PopupHistory& manager = context_.panes().list.history();
    if (env.captureHealth) {
        captureHealth_ = env.captureHealth();
    } else {
        context_.noteMissing("the capture health");
    }
    // A popup already on screen asked to show again keeps the failure it shows
    // (acknowledged when it was first shown) unless a newer one came.
    takeCopyFailureToShow(alreadyVisible);
    // Must follow the taking of the failure: the choice above depends on whether one is still
    // unseen.
    manager.notices().acknowledgeCopyFailure();
    manager.notices().refreshHistoryLimitNotice();
    if (env.refreshPasteboardAccessBehavior) env.refreshPasteboardAccessBehavior();
}

// The capture health is read again once a second while the popup is on
// screen; a change of the flag ends the running refresh and starts another.
void PopupRootNotices::popupOnScreenChanged(bool onScreen) {
    // Counts both comings and goings, so a refresh left over from an earlier showing can tell that
    // it is stale. Shown, hidden and shown again within a second gives 1, 2, 3: the pending step
    // holding 1 stops, and only the one holding 3 goes on. Without the count two loops would run
    // side by side.
    ++onScreenGeneration_;
    if (onScreen) scheduleCaptureHealthRefresh(onScreenGeneration_);
}

// Posts a single delayed step that posts its successor, so each generation has at most one step
// waiting. With no health hook no loop starts, which is also why the step can call the hook
// without testing it.
void PopupRootNotices::scheduleCaptureHealthRefresh(std::uint64_t generation) {
    if (!context_.environment().captureHealth) return;
    context_.main().postAfter(captureHealthRefreshInterval,
                              [this, generation, alive = context_.aliveToken()] {
                                  // The token is checked before any member is touched, since this
                                  // may be gone by the time the step runs; the generation and the
                                  // on-screen state are read only after that.
                                  const auto held = alive.lock();
                                  if (!held || !*held || generation != onScreenGeneration_ ||
                                      !context_.isPopupOnScreen())
                                      return;
                                  const auto health = context_.environment().captureHealth();
                                  // Reports only a real difference; otherwise the popup would
                                  // redraw every second for nothing.
                                  if (!(health == captureHealth_)) {
                                      captureHealth_ = health;
                                      context_.notifyChanged();
                                  }
                                  scheduleCaptureHealthRefresh(generation);
                              });
}

// --- copies not saved ---------------------------------------------------------------------

// The unseen failure, else the failure that still holds for the next copy;
// `keepShown` keeps what is shown when nothing is unseen.
std::optional<CopyFailure> PopupRootNotices::copyFailureToShow(bool keepShown) {
    // Three choices in order: an unseen failure, then the one on show if it is to be kept, then
    // one still in effect. If the popup is asked to show again while it displays failure A, A
    // stays when nothing is unseen, but an unseen B replaces it.
    PopupHistory& manager = context_.panes().list.history();
    if (const auto unseen = manager.notices().unseenCopyFailure().get()) return unseen;
    if (keepShown) return copyFailureShown_;
    return manager.notices().copyFailureInEffect();
}

// The failure and its count of earlier copies must change together. An unseen failure brings its
// own count; a kept failure keeps the count it was shown with; in the remaining case the old count
// no longer belongs to what is shown and is cleared.
void PopupRootNotices::takeCopyFailureToShow(bool keepShown) {
    PopupHistoryNotices& notices = context_.panes().list.history().notices();
    const bool unseen = notices.unseenCopyFailure().get().has_value();
    copyFailureShown_ = copyFailureToShow(keepShown);
    if (unseen) {
        earlierCopiesNotSavedShown_ = notices.earlierCopiesNotSaved();
    } else if (!keepShown) {
        earlierCopiesNotSavedShown_.reset();
    }
}

// Acts only in front of the user. Off screen the outcome is ignored and nothing is acknowledged,
// so a failure stays unseen for the next showing to take.
void PopupRootNotices::copyOutcomeRecorded(const std::optional<CopyOutcomeRecord>& record) {
    if (!context_.isPopupOnScreen() || !record) return;
    switch (record->outcome.kind) {
    case CopyOutcome::Kind::failed:
        // The newest copy is itself the one that failed, so a count of earlier copies would not
        // fit this failure.
        copyFailureShown_ = record->outcome.failure;
        earlierCopiesNotSavedShown_.reset();
        // Told here, in front of the user: the icon's mark need not wait for them.
        context_.panes().list.history().notices().acknowledgeCopyFailure();
        break;
    case CopyOutcome::Kind::saved:
        // The ordinary case: a copy was saved and no failure is on show, so nothing changes and no
        // redraw is asked for.
        if (!copyFailureShown_) return;
        copyFailureShown_.reset();
        earlierCopiesNotSavedShown_.reset();
        break;
    case CopyOutcome::Kind::skipped:
        // A skipped copy says nothing about whether saving works, so a failure on show stays.
        return;
    }
    context_.notifyChanged();
}

// --- the banners' states ------------------------------------------------------------------

bool PopupRootNotices::autoPasteEnabled() const { return noticesDefaultOn(context_.userDefaults(), enableAutoPasteKey); }

bool PopupRootNotices::autoStartMonitoring() const {
    return noticesDefaultOn(context_.userDefaults(), autoStartMonitoringKey);
}

// Either reason is enough. When automatic start is off the pause is not even asked about, and with
// no pause hook only the setting decides.
bool PopupRootNotices::isSavingOff() const {
    const auto& env = context_.environment();
    return !autoStartMonitoring() || (env.isCapturePaused && env.isCapturePaused());
}

// The remaining time is told from referenceNow and not from the running clock, in step with the
// rows' relative times. With a resume at 10:30 and a reference of 10:10, the model is given those
// two moments even if it is already 10:15.
std::string PopupRootNotices::pausedTitle() const {
    const auto& env = context_.environment();
    std::optional<Date> resume;
    if (env.timedPauseResumeDate) {
        if (const auto date = env.timedPauseResumeDate()) resume = Date::fromTimePoint(*date);
    }
    return PopupBannerModel::pausedTitle(autoStartMonitoring(), resume, Date::fromTimePoint(context_.referenceNow()));
}

std::string PopupRootNotices::syncActionTitle() const {
    return PopupBannerModel::syncActionTitle(context_.environment().distributionChannel,
                                             pendingUpdateReminder_ ? std::optional(pendingUpdateReminder_->version)
                                                                    : std::nullopt);
}

// Asked afresh at each call and never cached, so the placement and the settings address follow the
// current state.
std::optional<PasteboardAccessPolicy::EmptyState> PopupRootNotices::pasteboardDeniedEmptyState() const {
    const auto& env = context_.environment();
    return env.pasteboardDeniedState ? env.pasteboardDeniedState() : std::nullopt;
}

// The notice takes the empty list's place only when the list is empty by itself. If a search for
// "abc" or a chosen category leaves no rows, the emptiness may come from the filter, so the notice
// goes to the banner slot instead.
std::optional<PasteboardDeniedPlacement> PopupRootNotices::pasteboardDeniedPlacement() const {
    if (!pasteboardDeniedEmptyState()) return std::nullopt;
    const PopupListPane& list = context_.panes().list;
    const bool listIsBare = list.displayList().displayItems().empty() && list.search().searchText.get().empty() &&
                            list.filters().categoryFilter.get() == PopupFilterCategory::all &&
                            !list.filters().aiCategoryFilter.get();
    return listIsBare ? PasteboardDeniedPlacement::emptyState : PasteboardDeniedPlacement::banner;
}

// The key, sync, deletion, permission, health and copy-failure values are the cached ones, as
// current as their last refresh. The denied clipboard, the pause, the settings and the history
// notices are read at this moment.
PopupBannerInputs PopupRootNotices::bannerInputs() const {
    const auto& env = context_.environment();
    const PopupPanes& panes = context_.panes();
    PopupBannerInputs inputs;
    inputs.isBeingObserved = panes.list.isBeingObserved().get();
    if (env.clipboardUnwatched) inputs.clipboardUnwatched = env.clipboardUnwatched();
    inputs.isEncryptionKeyUnavailable = isEncryptionKeyUnavailable_;
    if (scheduledAccountDeletionDate_) inputs.scheduledAccountDeletionDate = Date::fromTimePoint(*scheduledAccountDeletionDate_);
    inputs.pasteboardDeniedEmptyState = pasteboardDeniedEmptyState();
    inputs.pasteboardDeniedPlacement = pasteboardDeniedPlacement();
    inputs.captureHealth = captureHealth_;
    inputs.isSavingOff = isSavingOff();
    inputs.pausedTitle = pausedTitle();
    inputs.copyFailureShown = copyFailureShown_;
    inputs.earlierCopiesNotSaved = earlierCopiesNotSavedShown_;
    inputs.clipsPushedOutByAFlood = context_.panes().list.history().notices().clipsPushedOutByAFlood();
    inputs.isSyncUpgradeRequired = isSyncUpgradeRequired_;
    inputs.distributionChannel = env.distributionChannel;
    inputs.hasAccessibility = hasAccessibility_;
    inputs.autoPasteEnabled = autoPasteEnabled();
    // With no hook to ask, the shortcuts count as taken; the test also keeps an empty function
    // from being called.
    inputs.globalShortcutsTaken = !env.globalShortcutsTaken || env.globalShortcutsTaken();
    inputs.historyLimitNotice = panes.list.history().notices().historyLimitNotice().get();
    if (pendingUpdateReminder_) inputs.pendingUpdateVersion = pendingUpdateReminder_->version;
    return inputs;
}

// The actions hold a plain this, so a banner built from them must not be pressed after this object
// is destroyed.
std::optional<PopupBannerContent> PopupRootNotices::banner() {
    PopupBannerActions actions;
    actions.retryEncryptionKey = [this] { retryEncryptionKey(); };
    actions.openAccountSettings = [this] { openAccountSettingsFromScheduledDeletionBanner(); };
    actions.openPasteboardSettings = [this] { openPasteboardSettings(); };
    actions.restartCapture = [this] { restartCapture(); };
    actions.turnSavingBackOn = [this] { turnSavingBackOn(); };
    actions.syncUpgrade = [this] { openSyncUpgrade(); };
    actions.openStorageSettings = [this] { openHistoryLimitSettings(); };
    actions.installPendingUpdate = [this] { installPendingUpdate(); };
    return PopupBannerModel::choose(bannerInputs(), actions);
}

// --- the banners' actions -----------------------------------------------------------------

void PopupRootNotices::restartCapture() {
    const auto& env = context_.environment();
    if (!env.restartCapture) {
        context_.noteMissing("restarting capture");
        return;
    }
    env.restartCapture();
    // Read again at once so the banner reflects the restart without waiting for the next
    // one-second step.
    if (env.captureHealth) captureHealth_ = env.captureHealth();
    context_.notifyChanged();
}

// Nothing cached needs updating, because isSavingOff asks for the setting and the pause each time.
void PopupRootNotices::turnSavingBackOn() {
    const auto& env = context_.environment();
    if (env.turnSavingBackOn) {
        env.turnSavingBackOn();
    } else {
        context_.noteMissing("switching saving back on");
    }
}

// The state is read again at the press: if access is no longer denied, or the state names no
// address, the press does nothing.
void PopupRootNotices::openPasteboardSettings() {
    const auto state = pasteboardDeniedEmptyState();
    if (!state || state->settingsURLString.empty()) return;
    const auto& env = context_.environment();
    if (env.openURL) {
        env.openURL(state->settingsURLString);
    } else {
        context_.noteMissing("opening settings addresses");
    }
}

// The environment's handler replaces the notification; exactly one of the two happens.
// openSyncUpgrade and installPendingUpdate follow the same rule.
void PopupRootNotices::retryEncryptionKey() {
    const auto& env = context_.environment();
    if (env.onRetryEncryptionKey) {
        env.onRetryEncryptionKey();
        return;
    }
    context_.center().post(AppNotifications::retryEncryptionKeyRequested);
}

void PopupRootNotices::openAccountSettingsFromScheduledDeletionBanner() {
    context_.shellRequests().openSettingsRequested(RequestedSettingsTab::accountSync);
}

void PopupRootNotices::openSyncUpgrade() {
    const auto& env = context_.environment();
    if (env.onSyncUpgrade) {
        env.onSyncUpgrade();
        return;
    }
    context_.center().post(AppNotifications::openSyncUpgradeFromPopup);
}

// The reminder itself is left in place here; it changes when refreshPendingUpdate next runs.
void PopupRootNotices::installPendingUpdate() {
    const auto& env = context_.environment();
    if (env.onInstallPendingUpdate) {
        env.onInstallPendingUpdate();
        return;
    }
    context_.center().post(AppNotifications::openPendingUpdateFromPopup);
}

// Opening the storage settings counts as having seen the notice, so it is acknowledged first.
void PopupRootNotices::openHistoryLimitSettings() {
    context_.panes().list.history().notices().acknowledgeHistoryLimitNotice();
    context_.shellRequests().openSettingsRequested(RequestedSettingsTab::storage);
}

} // namespace velmora
