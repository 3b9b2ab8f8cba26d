/*
 * Decides where a key press goes and which control holds the keyboard focus in the popup.
 * presence() works out which controls exist now, and the focus code moves among them, handing
 * focus to the search field when a control that can vanish is gone. handleKeyPress offers a key to
 * its takers in a fixed order and passes what is left to the list pane. The search field has its
 * own entries, searchCancel, searchTab and searchFieldFocusChanged, beside that route. Focus is
 * kept in focusTarget_, with requestedFocus_ holding a target still asked for and the last one
 * settled on.
 */
#include "app/popup/PopupHistory.hpp"

#include "app/desktop/WebURLOpenPolicy.hpp"
#include "app/popup/PopupActionsPane.hpp"
#include "app/popup/PopupDetailEdits.hpp"
#include "app/popup/PopupDetailPane.hpp"
#include "app/popup/PopupDisplayList.hpp"
#include "app/popup/PopupInlineEditing.hpp"
#include "app/popup/PopupInlineEditor.hpp"
#include "app/popup/PopupItemActions.hpp"
#include "app/popup/PopupListFilters.hpp"
#include "app/popup/PopupListPane.hpp"
#include "app/popup/PopupListSearch.hpp"
#include "app/popup/PopupPanes.hpp"
#include "app/popup/root/PopupRootContext.hpp"
#include "app/popup/root/PopupRootDetailPane.hpp"
#include "app/popup/root/PopupRootHover.hpp"
#include "app/popup/root/PopupRootListZone.hpp"
#include "app/popup/root/PopupRootModel.hpp"
#include "app/popup/root/PopupRootNotices.hpp"
#include "app/popup/window/PopupSizeStep.hpp"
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

// The typed characters decide when they are given; the key's own character counts only when there
// are none. A press whose keyCharacter is a space but whose characters are something else is
// therefore not Space.
bool keysIsSpace(const PopupKeyEvent& event) {
    return event.key == PopupKey::other &&
           (event.characters == std::optional<std::string>(" ") || (!event.characters && event.keyCharacter == " "));
}

bool keysIsBackTab(const PopupKeyEvent& event) { return event.characters == std::optional<std::string>("\x19"); }

} // namespace

// --- presence -----------------------------------------------------------------------------

PopupFocusOrder::Presence PopupRootModel::presence() const {
    PopupHistory& manager = panes_.list.history();
    const auto& env = context_->environment();
    // The banners as the banner slot orders them.
    PopupFocusOrder::Presence presence = PopupBannerModel::presence(notices_->bannerInputs());
    const auto placement = notices_->pasteboardDeniedPlacement();
    presence.emptyStateAction = placement == PasteboardDeniedPlacement::emptyState;
    const bool hasNote = listZone_->reachabilityNote().has_value();
    presence.showMore = hasNote && panes_.list.displayList().canShowMore();
    presence.olderClips = hasNote && listZone_->olderClipsControl().offersButton();
    const VelmoraItem* selected = detailPane_->selectedListItem();
    // The detail controls are looked at only with a clip selected, the pane visible and
    // isBeingObserved false. The secret test comes before the address test, so a secret clip does
    // not offer its address as a target.
    if (selected && detailPane_->isDetailVisible() && !panes_.list.isBeingObserved().get()) {
        presence.detailRevealSecret = panes_.itemActions.canToggleSecretReveal(*selected);
        presence.detailOpenURL =
            !panes_.list.isSecret(*selected) && WebURLOpenPolicy::openableURL(selected->content).has_value();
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

// Sets the request, the settled target and the focus together, so the next check finds the search
// field and does not hand over again. It does not call notifyChanged itself, since
// reconcilePresentTargets uses it from inside notifyChanged.
void PopupRootModel::handFocusToSearchField() {
    requestedFocus_.target = Target::searchField;
    requestedFocus_.lastSettledTarget = Target::searchField;
    focusTarget_ = Target::searchField;
    panes_.list.requestSearchFocus();
}

// Catches a control that vanishes before its loss of focus is reported. An unchanged set ends the
// work at once, which keeps this cheap enough to run on every notifyChanged. With no focus target,
// the last settled one is judged in its place.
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
    // Focus is moved at once as well as requested, so a second Tab counts from the new control
    // even if the view has not caught up.
    requestedFocus_.target = next;
    focusTarget_ = next;
    if (next == Target::searchField) {
        panes_.list.requestSearchFocus();
    }
    notifyChanged();
}

// Built afresh for each performSpace. The pasteboard settings address and isLoadingOlderClips are
// read while building, so they describe that moment; the control and detail entries look up their
// state when called.
PopupFocusOrder::SpaceHandlers PopupRootModel::spaceHandlers() {
    PopupHistory& manager = panes_.list.history();
    PopupFocusOrder::SpaceHandlers handlers;
    handlers.toggleSearchOperatorHint = [this] {
        ++operatorHintToggleToken_;
        notifyChanged();
    };
    handlers.newSnippet = [this] { detailPane_->beginNewSnippetDraft(); };
    handlers.toggleSnippets = [this] { panes_.list.filters().toggleSnippetsFilter(); };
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
    handlers.openSettings = [this] { context_->shellRequests().openSettingsRequested(RequestedSettingsTab::lastShown); };
    handlers.showMore = [this] { panes_.list.displayList().showMore(); };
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
            // Read again here, since setControlPressing may have replaced or cleared the hook
            // between the press and this turn.
            const auto& env = context_->environment();
            if (env.pressControl) env.pressControl(target);
        });
    };
    handlers.detailRevealSecret = [this] {
        // The reveal condition from presence() is asked again on the item selected now, since the
        // selection may have changed after the focus targets were worked out.
        const auto item = detailPane_->selectedItem();
        if (item && panes_.itemActions.canToggleSecretReveal(*item)) panes_.itemActions.toggleSecretReveal(*item);
    };
    handlers.detailOpenURL = [this] {
        const auto item = detailPane_->selectedItem();
        if (!item || panes_.list.isSecret(*item)) return;
        if (const auto url = WebURLOpenPolicy::openableURL(item->content)) panes_.itemActions.openWebURL(*url);
    };
    // Shared by the two file handlers, which each keep a copy, so it outlives this call. No clip,
    // no target hook or no files ends quietly; files without a presenter are noted as missing.
    auto fileAction = [this](bool quickLook) {
        const auto item = detailPane_->selectedItem();
        const auto& env = context_->environment();
        if (!item || !env.detailFileTargets) return;
        const auto files = env.detailFileTargets(*item);
        if (panes_.list.isBeingObserved().get() || files.empty()) return;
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

bool PopupRootModel::forwardToViewModel(const PopupKeyEvent& event) { return panes_.list.handleKeyPress(event); }

// Each press deals with one layer and stops, and the key is taken in every case. With only the
// detail pane open, the first press hides it and the second closes the popup.
bool PopupRootModel::handleEscape() {
    if (panes_.edits.inlineEditing().keepEditingNewSnippetDraft()) return true;
    const auto& env = context_->environment();
    if (env.stopAIWritingIfStreaming && env.stopAIWritingIfStreaming()) return true;
    if (panes_.actions.customCategoryPicker().get()) {
        panes_.actions.closeCustomCategoryPicker();
        return true;
    }
    if (panes_.detail.dismissHoverPreviewIfShowing()) {
        hover_->syncHoverSidePanel(hover_->currentHoverPayload());
        return true;
    }
    if (panes_.actions.closeActionPanelIfPresented()) return true;
    // During an inline edit the visible pane is not hidden, so an Escape that gets this far goes
    // on to close the popup.
    if (detailPane_->isDetailVisible() && !panes_.edits.isEditingInline()) {
        detailPane_->setDetailVisible(false);
        return true;
    }
    context_->closePopup();
    return true;
}

// The order matters. A rename or an editor holding the keys is asked first and keeps even Escape;
// then come Escape and the size keys, which work over the action panel; the panel and the category
// picker get what is left before focus moves or Space acts. False leaves the key unhandled.
bool PopupRootModel::handleKeyPress(const PopupKeyEvent& event, KeyPhase phase) {
    if (panes_.edits.rename().get().itemID) return false;
    if (panes_.edits.inlineEditorHoldsKeys()) return false;
    if (event.key == PopupKey::escape) return handleEscape();

    // The optional itself is tested, not the value in it: a key for shrinking holds false and must
    // still resize.
    if (const auto growing = PopupSizeStep::growing(event)) {
        resize(*growing);
        return true;
    }
    if (panes_.actions.isActionPanelPresented()) return forwardToViewModel(event);
    if (panes_.actions.customCategoryPicker().get() && !panes_.list.isBeingObserved().get()) return forwardToViewModel(event);

    // The search field is left out, since Tab there has its own entry, searchTab.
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
        // The pane opens on the highlighted clip of the rows of what the field holds, once they are in.
        PopupRootDetailPane* detail = detailPane_.get();
        // The callback may run after this model has gone, so it checks the alive token before
        // using the plain pointer to the pane. When the search holds nothing back, the pane opens
        // at once below.
        const auto held = panes_.list.search().holdUntilSearchSettles([detail, alive = context_->aliveToken()] {
            if (const auto living = alive.lock(); living && *living) detail->setDetailVisible(true);
        });
        if (!held) detail->setDetailVisible(true);
        return true;
    }
    if (event.key == PopupKey::leftArrow && detailPane_->isDetailVisible() && !panes_.edits.isEditingInline()) {
        detailPane_->setDetailVisible(false);
        return true;
    }
    return forwardToViewModel(event);
}

// Either function may be empty: without isEnabled the controls count as disabled, and without
// press the hook is noted as missing when Space asks for it.
void PopupRootModel::setControlPressing(std::function<bool(Target)> isEnabled, std::function<void(Target)> press) {
    auto& env = context_->environment();
    env.isControlEnabled = std::move(isEnabled);
    env.pressControl = std::move(press);
}

// --- search row ---------------------------------------------------------------------------

bool PopupRootModel::isSearchTextLocked() const {
    return panes_.edits.rename().get().itemID.has_value() || panes_.edits.isEditingInline();
}

// Like handleEscape, this deals with one layer for each call, but it must also handle a rename and
// an inline edit, because handleKeyPress returns before handleEscape while a rename is open or the
// editor holds the keys.
void PopupRootModel::searchCancel() {
    if (panes_.edits.rename().get().itemID) {
        panes_.edits.endRename();
        return;
    }
    if (panes_.edits.inlineEditing().keepEditingNewSnippetDraft()) return;
    if (panes_.actions.customCategoryPicker().get()) {
        panes_.actions.closeCustomCategoryPicker();
        return;
    }
    if (panes_.edits.isEditingInline()) {
        const auto& env = context_->environment();
        if (env.stopAIWritingIfStreaming && env.stopAIWritingIfStreaming()) return;
        const bool aiDraft = env.isAIWritingDraft && env.isAIWritingDraft();
        // An AI draft that is neither observed nor concealed is cancelled and the popup stays
        // open. With any other inline edit the popup closes, and the edit is not cancelled here.
        if (aiDraft && !panes_.list.isBeingObserved().get() && !panes_.edits.inlineEditor().isConcealed()) {
            panes_.edits.inlineEditing().cancelInlineEdit();
            return;
        }
        context_->closePopup();
        return;
    }
    if (panes_.detail.dismissHoverPreviewIfShowing()) {
        hover_->syncHoverSidePanel(hover_->currentHoverPayload());
        return;
    }
    if (panes_.actions.closeActionPanelIfPresented()) return;
    if (detailPane_->isDetailVisible()) {
        detailPane_->setDetailVisible(false);
        return;
    }
    context_->closePopup();
}

void PopupRootModel::searchTab(PopupFocusOrder::Direction direction) {
    if (panes_.actions.isActionPanelPresented()) return;
    if (listZone_->isCustomCategoryPickerShown()) return;
    advanceFocus(direction);
}

void PopupRootModel::searchFieldFocusChanged(bool hasFocus) {
    if (hasFocus) {
        // Dropped whatever it names: setFocusTarget would clear only a request for the search
        // field, and one for another control would stay pending.
        requestedFocus_.target.reset();
        setFocusTarget(Target::searchField);
        return;
    }
    const bool editorOwnsKeys =
        panes_.edits.rename().get().itemID.has_value() || panes_.detail.paneTextHoldsKeyboard() || panes_.edits.isEditingInline();
    // Losing focus does not by itself clear the target. PopupFocusOrder weighs the current target,
    // the pending request and whether a rename, the detail text or an inline edit has the keys.
    if (PopupFocusOrder::searchFieldLossClearsTarget(focusTarget_, requestedFocus_.target, editorOwnsKeys)) {
        setFocusTarget(std::nullopt);
    }
}

bool PopupRootModel::canSaveSearch() const {
    // A search of blanks alone trims to nothing and cannot be saved.
    return !Text::trimmingSpacesAndNewlines(panes_.list.search().searchText.get()).empty() &&
           !panes_.list.isBeingObserved().get();
}

void PopupRootModel::saveSearch() { panes_.list.requestSaveSearchAsSmartCategory(); }

} // namespace velmora
