#include "app/popup/PopupHistory.hpp"

#include "app/popup/PopupInlineEditor.hpp"
#include "app/popup/PopupInlineEditing.hpp"
#include "app/popup/root/PopupRootModel.hpp"
#include "app/popup/ClipboardPopupViewModel.hpp"
#include "app/popup/root/PopupRootContext.hpp"
#include "app/popup/root/PopupRootDetailPane.hpp"
#include "app/popup/root/PopupRootHover.hpp"
#include "app/popup/root/PopupRootListZone.hpp"
#include "app/popup/root/PopupRootNotices.hpp"
#include "app/popup/window/PopupSizeStep.hpp"
#include "app/desktop/AppNotifications.hpp"
#include "app/desktop/WebURLOpenPolicy.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/runtime/Executor.hpp"

namespace velmora {

namespace {

using KeysTarget = PopupFocusOrder::Target;

// Controls that can vanish while they hold focus: the banners, the empty
// state's action and the detail pane's actions.
bool keysTargetIsTransient(KeysTarget target) {
    switch (target) {
    case KeysTarget::encryptionKeyUnavailableBanner:
    case KeysTarget::scheduledDeletionBanner:
    case KeysTarget::pasteboardDeniedBanner:
    case KeysTarget::captureStallBanner:
    case KeysTarget::savingOffBanner:
    case KeysTarget::syncUpgradeRequiredBanner:
    case KeysTarget::accessibilityBanner:
    case KeysTarget::historyLimitBanner:
    case KeysTarget::updateAvailableBanner:
    case KeysTarget::emptyStateAction:
    case KeysTarget::detailRevealSecret:
    case KeysTarget::detailOpenURL:
    case KeysTarget::detailQuickLook:
    case KeysTarget::detailShowInFinder:
        return true;
    default:
        return false;
    }
}

bool keysIsSpace(const PopupKeyEvent& event) {
    return event.key == PopupKey::other &&
           (event.characters == std::optional<std::string>(" ") || (!event.characters && event.keyCharacter == " "));
}

bool keysIsBackTab(const PopupKeyEvent& event) { return event.characters == std::optional<std::string>("\x19"); }

} // namespace

// --- presence -----------------------------------------------------------------------------

PopupFocusOrder::Presence PopupRootModel::presence() const {
    PopupHistory& manager = viewModel_.listPane().history();
    const auto& env = context_->environment();
    // The banners as the banner slot orders them.
    PopupFocusOrder::Presence presence = PopupBannerModel::presence(notices_->bannerInputs());
    const auto placement = notices_->pasteboardDeniedPlacement();
    presence.emptyStateAction = placement == PasteboardDeniedPlacement::emptyState;
    const bool hasNote = listZone_->reachabilityNote().has_value();
    presence.showMore = hasNote && viewModel_.displayList().canShowMore();
    presence.olderClips = hasNote && listZone_->olderClipsControl().offersButton();
    const auto selected = detailPane_->selectedItem();
    if (selected && detailPane_->isDetailVisible() && !viewModel_.listPane().isBeingObserved().get()) {
        presence.detailRevealSecret = viewModel_.itemActions().canToggleSecretReveal(*selected);
        presence.detailOpenURL =
            !viewModel_.listPane().isSecret(*selected) && WebURLOpenPolicy::openableURL(selected->content).has_value();
        const bool hasFiles = env.detailFileTargets && !env.detailFileTargets(*selected).empty();
        presence.detailQuickLook = hasFiles;
        presence.detailShowInFinder = hasFiles;
    }
    presence.snippetsToggle = manager.clips().snippetCount().get() > 0;
    return presence;
}

std::set<PopupFocusOrder::Target> PopupRootModel::presentFocusTargets() const {
    return PopupFocusOrder::presentTargets(presence());
}

// --- focus --------------------------------------------------------------------------------

void PopupRootModel::setFocusTarget(std::optional<Target> target) {
    focusTarget_ = target;
    if (!target) {
        const auto settled = requestedFocus_.lastSettledTarget;
        const auto present = presentFocusTargets();
        if (settled && keysTargetIsTransient(*settled) && !present.contains(*settled) &&
            present.contains(Target::searchField)) {
            handFocusToSearchField();
        } else {
            requestedFocus_.lastSettledTarget.reset();
        }
    } else {
        if (requestedFocus_.target == target) requestedFocus_.target.reset();
        requestedFocus_.lastSettledTarget = target;
    }
    notifyChanged();
}

void PopupRootModel::handFocusToSearchField() {
    requestedFocus_.target = Target::searchField;
    requestedFocus_.lastSettledTarget = Target::searchField;
    focusTarget_ = Target::searchField;
    viewModel_.listPane().requestSearchFocus();
}

void PopupRootModel::reconcilePresentTargets() {
    auto present = presentFocusTargets();
    if (present == lastPresentTargets_) return;
    lastPresentTargets_ = present;
    const auto current = focusTarget_ ? focusTarget_ : requestedFocus_.lastSettledTarget;
    if (current && keysTargetIsTransient(*current) && !present.contains(*current) &&
        present.contains(Target::searchField)) {
        handFocusToSearchField();
    }
}

void PopupRootModel::advanceFocus(PopupFocusOrder::Direction direction) {
    const auto next = PopupFocusOrder::next(focusTarget_, direction, presentFocusTargets());
    requestedFocus_.target = next;
    focusTarget_ = next;
    if (next == Target::searchField) {
        viewModel_.listPane().requestSearchFocus();
    }
    notifyChanged();
}

PopupFocusOrder::SpaceHandlers PopupRootModel::spaceHandlers() {
    PopupHistory& manager = viewModel_.listPane().history();
    PopupFocusOrder::SpaceHandlers handlers;
    handlers.toggleSearchOperatorHint = [this] {
        ++operatorHintToggleToken_;
        notifyChanged();
    };
    handlers.newSnippet = [this] { detailPane_->beginNewSnippetDraft(); };
    handlers.toggleSnippets = [this] { viewModel_.displayList().toggleSnippetsFilter(); };
    handlers.retryEncryptionKey = [this] { notices_->retryEncryptionKey(); };
    handlers.openAccountSettings = [this] { notices_->openAccountSettingsFromScheduledDeletionBanner(); };
    if (const auto state = notices_->pasteboardDeniedEmptyState()) handlers.pasteboardSettingsURL = state->settingsURLString;
    handlers.openURL = [this](const std::string& url) {
        const auto& env = context_->environment();
        if (env.openURL) {
            env.openURL(url);
        } else {
            context_->noteMissing("opening settings addresses");
        }
    };
    handlers.restartCapture = [this] { notices_->restartCapture(); };
    handlers.turnSavingBackOn = [this] { notices_->turnSavingBackOn(); };
    handlers.openSyncUpgrade = [this] { notices_->openSyncUpgrade(); };
    handlers.openHistoryLimitSettings = [this] { notices_->openHistoryLimitSettings(); };
    handlers.openPendingUpdate = [this] { notices_->installPendingUpdate(); };
    handlers.openSettings = [this] { context_->center().post(AppNotifications::openSettingsFromPopup); };
    handlers.showMore = [this] { viewModel_.displayList().showMore(); };
    handlers.isLoadingOlderClips = manager.store().olderClipsRemaining().get().has_value();
    handlers.loadOlderClips = [&manager] { manager.store().loadOlderClips(std::nullopt); };
    handlers.stopLoadingOlderClips = [&manager] { manager.store().stopLoadingOlderClips(); };
    handlers.isControlEnabled = [this](Target target) {
        const auto& env = context_->environment();
        return env.isControlEnabled && env.isControlEnabled(target);
    };
    // The menu opens on a later turn, so the key press that asked for it finishes first.
    handlers.pressControl = [this](Target target) {
        if (!context_->environment().pressControl) {
            context_->noteMissing("opening the toolbar menus");
            return;
        }
        context_->postWhileAlive([this, target] {
            const auto& env = context_->environment();
            if (env.pressControl) env.pressControl(target);
        });
    };
    handlers.detailRevealSecret = [this] {
        const auto item = detailPane_->selectedItem();
        if (item && viewModel_.itemActions().canToggleSecretReveal(*item)) viewModel_.itemActions().toggleSecretReveal(*item);
    };
    handlers.detailOpenURL = [this] {
        const auto item = detailPane_->selectedItem();
        if (!item || viewModel_.listPane().isSecret(*item)) return;
        if (const auto url = WebURLOpenPolicy::openableURL(item->content)) viewModel_.itemActions().openWebURL(*url);
    };
    auto fileAction = [this](bool quickLook) {
        const auto item = detailPane_->selectedItem();
        const auto& env = context_->environment();
        if (!item || !env.detailFileTargets) return;
        const auto files = env.detailFileTargets(*item);
        if (viewModel_.listPane().isBeingObserved().get() || files.empty()) return;
        const auto& present = quickLook ? env.quickLookPresenter : env.finderRevealer;
        if (present) {
            present(files);
        } else {
            context_->noteMissing(quickLook ? "the file preview" : "the file manager");
        }
    };
    handlers.detailQuickLook = [fileAction] { fileAction(true); };
    handlers.detailShowInFinder = [fileAction] { fileAction(false); };
    return handlers;
}

void PopupRootModel::performSpace(PopupFocusOrder::SpaceAction action, Target target) {
    PopupFocusOrder::performSpace(action, target, spaceHandlers());
}

// --- keys ---------------------------------------------------------------------------------

bool PopupRootModel::forwardToViewModel(const PopupKeyEvent& event) { return viewModel_.listPane().handleKeyPress(event); }

bool PopupRootModel::handleEscape() {
    if (viewModel_.inlineEditing().keepEditingNewSnippetDraft()) return true;
    const auto& env = context_->environment();
    if (env.stopAIWritingIfStreaming && env.stopAIWritingIfStreaming()) return true;
    if (viewModel_.actionsPane().customCategoryPicker().get()) {
        viewModel_.actionsPane().closeCustomCategoryPicker();
        return true;
    }
    if (viewModel_.detailPane().dismissHoverPreviewIfShowing()) {
        hover_->syncHoverSidePanel(hover_->currentHoverPayload());
        return true;
    }
    if (viewModel_.actionsPane().closeActionPanelIfPresented()) return true;
    if (detailPane_->isDetailVisible() && !viewModel_.detailEdits().isEditingInline()) {
        detailPane_->setDetailVisible(false);
        return true;
    }
    context_->closePopup();
    return true;
}

bool PopupRootModel::handleKeyPress(const PopupKeyEvent& event, KeyPhase phase) {
    if (viewModel_.detailEdits().rename().get().itemID) return false;
    if (viewModel_.detailEdits().inlineEditorHoldsKeys()) return false;
    if (event.key == PopupKey::escape) return handleEscape();

    if (const auto growing = PopupSizeStep::growing(event)) {
        resize(*growing);
        return true;
    }
    if (viewModel_.actionsPane().isActionPanelPresented()) return forwardToViewModel(event);
    if (viewModel_.actionsPane().customCategoryPicker().get() && !viewModel_.listPane().isBeingObserved().get()) return forwardToViewModel(event);

    if (focusTarget_ && *focusTarget_ != Target::searchField) {
        if (keysIsBackTab(event)) {
            advanceFocus(PopupFocusOrder::Direction::backward);
            return true;
        }
        if (event.key == PopupKey::tab) {
            advanceFocus(event.modifiers.shift ? PopupFocusOrder::Direction::backward
                                               : PopupFocusOrder::Direction::forward);
            return true;
        }
    }
    if (focusTarget_ && keysIsSpace(event)) {
        if (const auto action = PopupFocusOrder::spaceAction(focusTarget_)) {
            // Holding Space never repeats the action.
            if (phase == KeyPhase::down) performSpace(*action, *focusTarget_);
            return true;
        }
    }
    if (event.key == PopupKey::rightArrow && !detailPane_->isDetailVisible()) {
        detailPane_->setDetailVisible(true);
        return true;
    }
    if (event.key == PopupKey::leftArrow && detailPane_->isDetailVisible() && !viewModel_.detailEdits().isEditingInline()) {
        detailPane_->setDetailVisible(false);
        return true;
    }
    return forwardToViewModel(event);
}

void PopupRootModel::setControlPressing(std::function<bool(Target)> isEnabled, std::function<void(Target)> press) {
    auto& env = context_->environment();
    env.isControlEnabled = std::move(isEnabled);
    env.pressControl = std::move(press);
}

// --- search row ---------------------------------------------------------------------------

bool PopupRootModel::isSearchTextLocked() const {
    return viewModel_.detailEdits().rename().get().itemID.has_value() || viewModel_.detailEdits().isEditingInline();
}

void PopupRootModel::searchCancel() {
    if (viewModel_.detailEdits().rename().get().itemID) {
        viewModel_.detailEdits().endRename();
        return;
    }
    if (viewModel_.inlineEditing().keepEditingNewSnippetDraft()) return;
    if (viewModel_.actionsPane().customCategoryPicker().get()) {
        viewModel_.actionsPane().closeCustomCategoryPicker();
        return;
    }
    if (viewModel_.detailEdits().isEditingInline()) {
        const auto& env = context_->environment();
        if (env.stopAIWritingIfStreaming && env.stopAIWritingIfStreaming()) return;
        const bool aiDraft = env.isAIWritingDraft && env.isAIWritingDraft();
        if (aiDraft && !viewModel_.listPane().isBeingObserved().get() && !viewModel_.inlineEditor().isConcealed()) {
            viewModel_.inlineEditing().cancelInlineEdit();
            return;
        }
        context_->closePopup();
        return;
    }
    if (viewModel_.detailPane().dismissHoverPreviewIfShowing()) {
        hover_->syncHoverSidePanel(hover_->currentHoverPayload());
        return;
    }
    if (viewModel_.actionsPane().closeActionPanelIfPresented()) return;
    if (detailPane_->isDetailVisible()) {
        detailPane_->setDetailVisible(false);
        return;
    }
    context_->closePopup();
}

void PopupRootModel::searchTab(PopupFocusOrder::Direction direction) {
    if (viewModel_.actionsPane().isActionPanelPresented()) return;
    if (listZone_->isCustomCategoryPickerShown()) return;
    advanceFocus(direction);
}

void PopupRootModel::searchFieldFocusChanged(bool hasFocus) {
    if (hasFocus) {
        requestedFocus_.target.reset();
        setFocusTarget(Target::searchField);
        return;
    }
    const bool editorOwnsKeys =
        viewModel_.detailEdits().rename().get().itemID.has_value() || viewModel_.detailPane().paneTextHoldsKeyboard() || viewModel_.detailEdits().isEditingInline();
    if (PopupFocusOrder::searchFieldLossClearsTarget(focusTarget_, requestedFocus_.target, editorOwnsKeys)) {
        setFocusTarget(std::nullopt);
    }
}

bool PopupRootModel::canSaveSearch() const {
    return !Text::trimmingSpacesAndNewlines(viewModel_.displayList().searchText.get()).empty() &&
           !viewModel_.listPane().isBeingObserved().get();
}

void PopupRootModel::saveSearch() { viewModel_.displayList().requestSaveSearchAsSmartCategory(); }

} // namespace velmora
