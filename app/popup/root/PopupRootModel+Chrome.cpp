/*
 * Gathers the model's state into plain inputs and lets `PopupBannerModel` and `PopupEmptyState`
 * choose what to show. The chosen content carries actions that call back into this model, which
 * passes them to the environment's hooks or notes in the log that a hook is missing. Nothing is
 * cached here, so each call reflects the state at that moment.
 */
#include "app/popup/PopupHistory.hpp"
#include "app/popup/root/PopupRootModel.hpp"

#include "app/popup/ClipboardPopupViewModel.hpp"

namespace velmora {

PopupBannerInputs PopupRootModel::bannerInputs() const {
    PopupBannerInputs inputs;
    inputs.isBeingObserved = viewModel_.listPane().isBeingObserved().get();
    // Optional inputs are filled only when there is something to report. A missing hook therefore
    // leaves the field at its default, just as a hook with no notice does.
    if (env_.clipboardUnwatched) inputs.clipboardUnwatched = env_.clipboardUnwatched();
    inputs.isEncryptionKeyUnavailable = isEncryptionKeyUnavailable_;
    if (scheduledAccountDeletionDate_) inputs.scheduledAccountDeletionDate = Date::fromTimePoint(*scheduledAccountDeletionDate_);
    inputs.pasteboardDeniedEmptyState = pasteboardDeniedEmptyState();
    inputs.pasteboardDeniedPlacement = pasteboardDeniedPlacement();
    inputs.captureHealth = captureHealth_;
    inputs.isSavingOff = isSavingOff();
    inputs.pausedTitle = pausedTitle();
    inputs.copyFailureShown = copyFailureShown_;
    inputs.earlierCopiesNotSaved = earlierCopiesNotSavedShown_;
    inputs.isSyncUpgradeRequired = isSyncUpgradeRequired_;
    inputs.distributionChannel = env_.distributionChannel;
    inputs.hasAccessibility = hasAccessibility_;
    inputs.autoPasteEnabled = autoPasteEnabled();
    // A missing hook reads as true, so shortcuts count as taken unless the environment says
    // otherwise.
    inputs.globalShortcutsTaken = !env_.globalShortcutsTaken || env_.globalShortcutsTaken();
    inputs.historyLimitNotice = viewModel_.history().notices().historyLimitNotice().get();
    if (pendingUpdateReminder_) inputs.pendingUpdateVersion = pendingUpdateReminder_->version;
    return inputs;
}

void PopupRootModel::turnSavingBackOn() {
    if (env_.turnSavingBackOn) {
        env_.turnSavingBackOn();
    } else {
        noteMissing("switching saving back on");
    }
}

void PopupRootModel::openPasteboardSettings() {
    // The state is read again when the action runs, since access may have changed after the banner
    // was built. With no notice or no settings address, nothing happens and nothing is logged.
    const auto state = pasteboardDeniedEmptyState();
    if (!state || state->settingsURLString.empty()) return;
    if (env_.openURL) {
        env_.openURL(state->settingsURLString);
    } else {
        noteMissing("opening settings addresses");
    }
}

std::optional<PopupBannerContent> PopupRootModel::banner() {
    // The whole set of actions is supplied whichever banner wins. They capture `this`, so the
    // content must not outlive the model.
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

std::optional<PopupEmptyStateContent> PopupRootModel::emptyStateContent() {
    if (!emptyState()) return std::nullopt;
    // Positional values, in the field order of `PopupEmptyStateInputs`.
    PopupEmptyStateInputs inputs{viewModel_.displayList().searchText.get(),
                                 viewModel_.displayList().categoryFilter.get(),
                                 viewModel_.displayList().aiCategoryFilter.get(),
                                 emptyFilterTitle(),
                                 emptyFilterMessage(),
                                 pasteboardDeniedPlacement(),
                                 pasteboardDeniedEmptyState(),
                                 viewModel_.history().notices().historyStoreAttention().get()};
    return PopupEmptyState::choose(inputs, [this] { openPasteboardSettings(); });
}

} // namespace velmora
