#include "app/popup/PopupHistory.hpp"

#include "app/popup/PopupInlineEditor.hpp"
#include "app/popup/PopupInlineEditing.hpp"
#include "app/popup/root/PopupRootModel.hpp"

#include "app/popup/ClipboardPopupViewModel.hpp"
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
    PopupHistory& manager = viewModel_.history();
    // The banners as the banner slot orders them.
    PopupFocusOrder::Presence presence = PopupBannerModel::presence(bannerInputs());
    const auto placement = pasteboardDeniedPlacement();
    presence.emptyStateAction = placement == PasteboardDeniedPlacement::emptyState;
    const bool hasNote = reachabilityNote().has_value();
    presence.showMore = hasNote && viewModel_.displayList().canShowMore();
    presence.olderClips = hasNote && olderClipsControl().offersButton();
    const auto selected = selectedItem();
    if (selected && isDetailVisible_ && !viewModel_.listPane().isBeingObserved().get()) {
        presence.detailRevealSecret = viewModel_.itemActions().canToggleSecretReveal(*selected);
        presence.detailOpenURL =
            !viewModel_.listPane().isSecret(*selected) && WebURLOpenPolicy::openableURL(selected->content).has_value();
        const bool hasFiles = env_.detailFileTargets && !env_.detailFileTargets(*selected).empty();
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
    PopupHistory& manager = viewModel_.history();
    PopupFocusOrder::SpaceHandlers handlers;
    handlers.toggleSearchOperatorHint = [this] {
        ++operatorHintToggleToken_;
        notifyChanged();
    };
    handlers.newSnippet = [this] { beginNewSnippetDraft(); };
    handlers.toggleSnippets = [this] { viewModel_.displayList().toggleSnippetsFilter(); };
    handlers.retryEncryptionKey = [this] { retryEncryptionKey(); };
    handlers.openAccountSettings = [this] { openAccountSettingsFromScheduledDeletionBanner(); };
    if (const auto state = pasteboardDeniedEmptyState()) handlers.pasteboardSettingsURL = state->settingsURLString;
    handlers.openURL = [this](const std::string& url) {
        if (env_.openURL) {
            env_.openURL(url);
        } else {
            noteMissing("opening settings addresses");
        }
    };
    handlers.restartCapture = [this] { restartCapture(); };
    handlers.turnSavingBackOn = [this] { turnSavingBackOn(); };
    handlers.openSyncUpgrade = [this] { openSyncUpgrade(); };
    handlers.openHistoryLimitSettings = [this] { openHistoryLimitSettings(); };
    handlers.openPendingUpdate = [this] { installPendingUpdate(); };
    handlers.openSettings = [this] { center_.post(AppNotifications::openSettingsFromPopup); };
    handlers.showMore = [this] { viewModel_.displayList().showMore(); };
    handlers.isLoadingOlderClips = manager.store().olderClipsRemaining().get().has_value();
    handlers.loadOlderClips = [&manager] { manager.store().loadOlderClips(std::nullopt); };
    handlers.stopLoadingOlderClips = [&manager] { manager.store().stopLoadingOlderClips(); };
    handlers.isControlEnabled = [this](Target target) {
        return env_.isControlEnabled && env_.isControlEnabled(target);
    };
    // The menu opens on a later turn, so the key press that asked for it finishes first.
    handlers.pressControl = [this](Target target) {
        if (!env_.pressControl) {
            noteMissing("opening the toolbar menus");
            return;
        }
        main_.post([this, target, alive = std::weak_ptr<bool>(alive_)] {
            const auto held = alive.lock();
            if (held && *held && env_.pressControl) env_.pressControl(target);
        });
    };
    handlers.detailRevealSecret = [this] {
        const auto item = selectedItem();
        if (item && viewModel_.itemActions().canToggleSecretReveal(*item)) viewModel_.itemActions().toggleSecretReveal(*item);
    };
    handlers.detailOpenURL = [this] {
        const auto item = selectedItem();
        if (!item || viewModel_.listPane().isSecret(*item)) return;
        if (const auto url = WebURLOpenPolicy::openableURL(item->content)) viewModel_.itemActions().openWebURL(*url);
    };
    auto fileAction = [this](bool quickLook) {
        const auto item = selectedItem();
        if (!item || !env_.detailFileTargets) return;
        const auto files = env_.detailFileTargets(*item);
        if (viewModel_.listPane().isBeingObserved().get() || files.empty()) return;
        const auto& present = quickLook ? env_.quickLookPresenter : env_.finderRevealer;
        if (present) {
            present(files);
        } else {
            noteMissing(quickLook ? "the file preview" : "the file manager");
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
    if (env_.stopAIWritingIfStreaming && env_.stopAIWritingIfStreaming()) return true;
    if (viewModel_.actionsPane().customCategoryPicker().get()) {
        viewModel_.actionsPane().closeCustomCategoryPicker();
        return true;
    }
    if (viewModel_.detailPane().dismissHoverPreviewIfShowing()) {
        syncHoverSidePanel(currentHoverPayload());
        return true;
    }
    if (viewModel_.actionsPane().closeActionPanelIfPresented()) return true;
    if (isDetailVisible_ && !viewModel_.detailEdits().isEditingInline()) {
        setDetailVisible(false);
        return true;
    }
    closePopup();
    return true;
}

bool PopupRootModel::handleKeyPress(const PopupKeyEvent& event, KeyPhase phase) {
    if (viewModel_.detailEdits().rename().get().itemID) return false;
    if (viewModel_.detailEdits().inlineEditorHoldsKeys()) return false;
    if (event.key == PopupKey::escape) return handleEscape();

    if (const auto growing = PopupSizeStep::growing(event)) {
        if (env_.resizePopup) {
            env_.resizePopup(*growing);
        } else {
            noteMissing("resizing the popup");
        }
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
    if (event.key == PopupKey::rightArrow && !isDetailVisible_) {
        setDetailVisible(true);
        return true;
    }
    if (event.key == PopupKey::leftArrow && isDetailVisible_ && !viewModel_.detailEdits().isEditingInline()) {
        setDetailVisible(false);
        return true;
    }
    return forwardToViewModel(event);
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
        if (env_.stopAIWritingIfStreaming && env_.stopAIWritingIfStreaming()) return;
        const bool aiDraft = env_.isAIWritingDraft && env_.isAIWritingDraft();
        if (aiDraft && !viewModel_.listPane().isBeingObserved().get() && !viewModel_.inlineEditor().isConcealed()) {
            viewModel_.inlineEditing().cancelInlineEdit();
            return;
        }
        closePopup();
        return;
    }
    if (viewModel_.detailPane().dismissHoverPreviewIfShowing()) {
        syncHoverSidePanel(currentHoverPayload());
        return;
    }
    if (viewModel_.actionsPane().closeActionPanelIfPresented()) return;
    if (isDetailVisible_) {
        setDetailVisible(false);
        return;
    }
    closePopup();
}

void PopupRootModel::searchTab(PopupFocusOrder::Direction direction) {
    if (viewModel_.actionsPane().isActionPanelPresented()) return;
    if (isCustomCategoryPickerShown()) return;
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
