#include "app/popup/ClipboardPopupViewModel.hpp"

#include "app/history/ClipboardManager.hpp"
#include "app/popup/PopupInlineEditing.hpp"
#include "app/popup/PopupItemActionCatalogue.hpp"
#include "platform/foundation/Text.hpp"

#include <algorithm>
#include <utility>

namespace velmora {

void ClipboardPopupViewModel::setSelectionDrawnByPane(bool drawnByPane) { onlyTheListDrawsTheSelection_ = !drawnByPane; }

void ClipboardPopupViewModel::setMultiSelection(std::set<std::string> ids) { multiSelectedItemIDs.set(std::move(ids)); }

std::optional<int> ClipboardPopupViewModel::takeKeyboardHighlightTarget() {
    return std::exchange(keyboardHighlightTarget_, std::nullopt);
}

bool ClipboardPopupViewModel::canSelectCurrent() const {
    return !displayItems_.empty() && selectedIndex_ >= 0 && selectedIndex_ < static_cast<int>(displayItems_.size());
}

void ClipboardPopupViewModel::announceSelectionChange() {
    selectionChanges.announce();
    if (!onlyTheListDrawsTheSelection_) selectionAnnouncementRevision.set(selectionAnnouncementRevision.get() + 1);
}

void ClipboardPopupViewModel::setSelectedIndex(int index) {
    const int old = selectedIndex_;
    announceSelectionChange();
    selectedIndex_ = index;
    selectedIndexDidChange(old);
}

void ClipboardPopupViewModel::selectedIndexDidChange(int oldIndex) {
    if (selectedIndex_ == oldIndex) return;
    if (selectedIndex_ < 0 || selectedIndex_ >= static_cast<int>(displayItems_.size())) return;
    const std::optional<std::string> previous = selectedItemID_;
    announceSelectionChange();
    selectedItemID_ = displayItems_[static_cast<std::size_t>(selectedIndex_)].id;
    rehideRevealedSecretsOnSelectionChange(previous);
}

void ClipboardPopupViewModel::setSelectedItemIDAnnounced(std::optional<std::string> id) {
    if (id == selectedItemID_) return;
    const std::optional<std::string> previous = selectedItemID_;
    announceSelectionChange();
    selectedItemID_ = std::move(id);
    rehideRevealedSecretsOnSelectionChange(previous);
}

void ClipboardPopupViewModel::moveSelectionUp() {
    if (displayItems_.empty()) return;
    const int last = static_cast<int>(displayItems_.size()) - 1;
    const int next = selectedIndex_ > 0 ? std::min(selectedIndex_ - 1, last) : last;
    keyboardHighlightTarget_ = next != selectedIndex_ ? std::optional<int>(next) : std::nullopt;
    setSelectedIndex(next);
}

// On an empty list the move still lands on row 0 and announces one change.
void ClipboardPopupViewModel::moveSelectionDown() {
    const int count = static_cast<int>(displayItems_.size());
    const int next = selectedIndex_ < count - 1 ? std::max(selectedIndex_ + 1, 0) : 0;
    keyboardHighlightTarget_ = next != selectedIndex_ ? std::optional<int>(next) : std::nullopt;
    setSelectedIndex(next);
}

void ClipboardPopupViewModel::extendSelectionUp() {
    if (actionPanel_ || (customCategoryPicker.get() && !isBeingObserved.get()) || rename.get().itemID ||
        inlineEditing_->isEditingInline()) {
        return;
    }
    seedMultiSelectionWithFocusIfNeeded();
    moveSelectionUp();
    addFocusedItemToMultiSelection();
}

void ClipboardPopupViewModel::extendSelectionDown() {
    if (actionPanel_ || (customCategoryPicker.get() && !isBeingObserved.get()) || rename.get().itemID ||
        inlineEditing_->isEditingInline()) {
        return;
    }
    seedMultiSelectionWithFocusIfNeeded();
    moveSelectionDown();
    addFocusedItemToMultiSelection();
}

void ClipboardPopupViewModel::clearMultiSelection() {
    if (!multiSelectedItemIDs.get().empty()) multiSelectedItemIDs.set({});
}

void ClipboardPopupViewModel::seedMultiSelectionWithFocusIfNeeded() {
    if (multiSelectedItemIDs.get().empty() && selectedItemID_) multiSelectedItemIDs.set({*selectedItemID_});
}

void ClipboardPopupViewModel::addFocusedItemToMultiSelection() {
    if (!selectedItemID_) return;
    auto selected = multiSelectedItemIDs.get();
    selected.insert(*selectedItemID_);
    multiSelectedItemIDs.set(std::move(selected));
}

void ClipboardPopupViewModel::toggleMultiSelection(const VelmoraItem& item) {
    auto selected = multiSelectedItemIDs.get();
    if (!selected.erase(item.id)) selected.insert(item.id);
    multiSelectedItemIDs.set(std::move(selected));
    focusItem(item);
}

void ClipboardPopupViewModel::focusItem(const VelmoraItem& item) {
    const auto found = std::find_if(displayItems_.begin(), displayItems_.end(),
                                    [&item](const VelmoraItem& row) { return row.id == item.id; });
    if (found == displayItems_.end()) return;
    setSelectedIndex(static_cast<int>(found - displayItems_.begin()));
}

void ClipboardPopupViewModel::extendMultiSelection(const VelmoraItem& item) {
    auto rowOf = [this](const std::string& id) -> std::optional<std::size_t> {
        for (std::size_t i = 0; i < displayItems_.size(); ++i) {
            if (displayItems_[i].id == id) return i;
        }
        return std::nullopt;
    };
    const auto from = selectedItemID_ ? rowOf(*selectedItemID_) : std::nullopt;
    const auto to = rowOf(item.id);
    if (!from || !to) {
        toggleMultiSelection(item);
        return;
    }
    auto selected = multiSelectedItemIDs.get();
    for (std::size_t i = std::min(*from, *to); i <= std::max(*from, *to); ++i) selected.insert(displayItems_[i].id);
    multiSelectedItemIDs.set(std::move(selected));
    focusItem(item);
}

void ClipboardPopupViewModel::applyPopupOpenSelection(std::optional<int> index) {
    const int count = static_cast<int>(displayItems_.size());
    if (!index || *index < 0 || *index >= count) {
        setSelectedIndex(0);
        setSelectedItemIDAnnounced(std::nullopt);
        return;
    }
    if (*index != selectedIndex_) {
        setSelectedIndex(*index);
        return;
    }
    setSelectedItemIDAnnounced(displayItems_[static_cast<std::size_t>(*index)].id);
}

bool ClipboardPopupViewModel::handleDeleteChord() {
    const std::size_t selected = multiSelectedItemIDs.get().size();
    if (selected >= 2 && !actionPanel_) return offerBulkDelete();
    if (selected < 2) return deleteSelectedItem().has_value();
    return !deleteMultiSelection().empty();
}

// --- the multi-selection as a whole ------------------------------------------------------

std::vector<VelmoraItem> ClipboardPopupViewModel::selectedItemsInDisplayOrder() const {
    const std::set<std::string>& ids = multiSelectedItemIDs.get();
    std::vector<VelmoraItem> selected;
    if (ids.empty()) return selected;
    for (const VelmoraItem& item : displayItems_) {
        if (ids.contains(item.id)) selected.push_back(item);
    }
    return selected;
}

PopupItemActionCatalogue::MultiSelectionCapabilities ClipboardPopupViewModel::multiSelectionCapabilities() {
    const std::vector<VelmoraItem> selected = selectedItemsInDisplayOrder();
    if (selected.empty()) return {};
    bool hasSecret = false;
    for (const VelmoraItem& item : selected) {
        if (isSecret(item) || ClipboardManager::detectedSecretReason(item)) {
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

void ClipboardPopupViewModel::reconcileSelection() {
    const auto rowCount = static_cast<int>(displayItems_.size());
    if (selectedItemID_) {
        for (int i = 0; i < rowCount; ++i) {
            if (displayItems_[static_cast<std::size_t>(i)].id == *selectedItemID_) {
                if (i != selectedIndex_) setSelectedIndex(i);
                return;
            }
        }
    }
    if (selectedIndex_ >= rowCount) setSelectedIndex(std::max(rowCount - 1, 0));
    if (selectedIndex_ < 0 || selectedIndex_ >= rowCount) {
        setSelectedItemIDAnnounced(std::nullopt);
    } else {
        setSelectedItemIDAnnounced(displayItems_[static_cast<std::size_t>(selectedIndex_)].id);
    }
}

void ClipboardPopupViewModel::pruneMultiSelectionToVisibleItems() {
    const std::set<std::string> selected = multiSelectedItemIDs.get();
    if (selected.empty()) return;
    std::set<std::string> shown;
    for (const VelmoraItem& item : displayItems_) {
        if (selected.contains(item.id)) shown.insert(item.id);
    }
    multiSelectedItemIDs.set(std::move(shown));
}

} // namespace velmora
