#include "app/popup/ClipboardPopupViewModel.hpp"

#include "app/history/ClipboardManager.hpp"
#include "app/popup/PopupAIWriting.hpp"
#include "app/popup/PopupInlineEditing.hpp"
#include "app/security/RevealTimeoutPolicy.hpp"
#include "platform/foundation/Notification.hpp"

namespace velmora {

namespace {

bool presentationAlreadyVisible(const Notification& notification) {
    const auto found = notification.userInfo.find(ClipboardPopupViewModel::alreadyVisibleKey);
    return found != notification.userInfo.end() && found->is_boolean() && found->get<bool>();
}

} // namespace

void ClipboardPopupViewModel::endRename() {
    PopupRenameState state = rename.get();
    state.itemID.reset();
    ++state.searchFocusRequest;
    rename.set(std::move(state));
}

// The list is rebuilt once, after every facet is back at its default.
void ClipboardPopupViewModel::resetSessionFacetsForPopupOpen() {
    PopupRenderWindow window = renderWindow.get();
    window.size = window.base;
    window.query.clear();
    renderWindow.set(window);
    ++rebuildDeferrals_;
    setSearchText(std::string());
    setCategoryFilter(PopupFilterCategory::all);
    setAICategoryFilter(std::nullopt);
    setSortOrder(SortOrder::dateDescending);
    --rebuildDeferrals_;
    rebuildDeferred_ = false;
    updateFilteredItems();
}

void ClipboardPopupViewModel::handlePopupHideNotification() {
    aiWriting_->stopStreamingDraft();
    if (actionPanel) closeActionPanel(true);
    closeCustomCategoryPicker();
    if (rename.get().itemID) endRename();
    clearMultiSelection();
    keyboardHighlightTarget.reset();
    searchUsageReportedThisShow = false;
    PopupRenderWindow window = renderWindow.get();
    const bool shrank = window.size != window.base;
    if (shrank) {
        window.size = window.base;
        renderWindow.set(window);
    }
    if (sortOrder.get() != SortOrder::dateDescending) {
        setSortOrder(SortOrder::dateDescending);
    } else if (shrank) {
        updateFilteredItems();
    }
    clearRevealedSecrets();
    pressPastes.set(canAutoPaste());
    selectionChanges.announce();
    ++popupHideScrollRevision;
    highlightTiming_.popupHid();
}

void ClipboardPopupViewModel::handlePopupDidHideNotification() {
    aiWriting_->stopStreamingDraft();
    if (rename.get().itemID) endRename();
    if (actionPanel) closeActionPanel(true);
    closeCustomCategoryPicker();
    clearMultiSelection();
    keyboardHighlightTarget.reset();
    clearRevealedSecrets();
    inlineEditing_->reassessInlineEditSecrecy();
    actionConfirmationBanner.set(std::nullopt);
    selectionChanges.announce();
    ++popupHideScrollRevision;
}

void ClipboardPopupViewModel::handlePopupWillShowNotification(const Notification& notification) {
    pressPastes.set(canAutoPaste());
    if (defaults_ != nullptr) {
        const auto seconds = RevealTimeoutPolicy::currentSeconds(*defaults_);
        revealTimeoutInterval = seconds >= 1 ? std::optional<double>(static_cast<double>(seconds)) : std::nullopt;
    }
    if (presentationAlreadyVisible(notification)) return;
    if (actionPanel) closeActionPanel(false);
    closeCustomCategoryPicker();
    if (rename.get().itemID) endRename();
    clearMultiSelection();
    keyboardHighlightTarget.reset();
    searchUsageReportedThisShow = false;
    resetSessionFacetsForPopupOpen();
    clearRevealedSecrets();
    std::optional<int> openRow;
    if (const auto& last = manager_.lastCopiedItemID()) {
        for (std::size_t i = 0; i < displayItems_.size(); ++i) {
            if (displayItems_[i].id == *last) {
                openRow = static_cast<int>(i);
                break;
            }
        }
    }
    applyPopupOpenSelection(openRow);
    // An open edit comes back once this showing's selection is made and reveals are cleared.
    inlineEditing_->popupWillShow();
    aiWriting_->reconcileAIWritingSources();
    selectionChanges.announce();
    ++popupOpenScrollRevision;
}

} // namespace velmora
