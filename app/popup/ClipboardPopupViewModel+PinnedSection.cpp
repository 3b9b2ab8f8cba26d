/*
 * Folds pinned clips out of the popup's list and unfolds them again. The fold flag is stored in
 * the defaults, and applyPinnedCollapse uses it to choose the rows on show. After a folded list is
 * assigned, whatever was attached to a row that is gone gets closed.
 */
#include "app/popup/ClipboardPopupViewModel.hpp"

#include "app/popup/PopupInlineEditing.hpp"
#include "platform/foundation/UserDefaults.hpp"

#include <algorithm>
#include <unordered_set>

namespace velmora {

bool ClipboardPopupViewModel::canTogglePinnedSection() const {
    if (rename.get().itemID || inlineEditing_->isEditingInline() || !searchText.get().empty()) return false;
    return pinnedItemCount.get() > 0 || collapsedPinnedCount.get() > 0;
}

void ClipboardPopupViewModel::setPinnedSectionCollapsed(bool collapsed) {
    // An unchanged value stops here, so nothing is saved, rebuilt or announced twice.
    if (collapsed == isPinnedSectionCollapsed.get()) return;
    isPinnedSectionCollapsed.set(collapsed);
    if (defaults_ != nullptr) defaults_->set(pinnedSectionCollapsedKey, DefaultsValue(collapsed));
    if (collapsed) {
        if (actionPanel_) closeActionPanel(true);
        if (rename.get().itemID) endRename();
    }
    updateFilteredItems();
    // Read after the rebuild. One clip gives "Pinned collapsed, 1 item", three give "3 items", and
    // none stays silent.
    const std::int64_t count = pinnedItemCount.get();
    if (count > 0) {
        announce(std::string("Pinned ") + (collapsed ? "collapsed" : "expanded") + ", " + std::to_string(count) +
                 (count == 1 ? " item" : " items"));
    }
}

void ClipboardPopupViewModel::applyPinnedCollapse(std::vector<VelmoraItem> items) {
    const auto pinned = std::count_if(items.begin(), items.end(), [](const VelmoraItem& item) { return item.isPinned; });
    pinnedItemCount.set(pinned);
    // A search suspends the fold. With 4 pinned clips folded, collapsedPinnedCount is 4; while
    // searching it is 0 and pinned matches are listed.
    const bool folds = isPinnedSectionCollapsed.get() && searchText.get().empty();
    collapsedPinnedCount.set(folds ? pinned : 0);
    if (!folds) {
        assignDisplayItems(std::move(items));
        return;
    }
    std::vector<VelmoraItem> unpinned;
    // Clamped at 0 because a negative size would turn into a huge unsigned limit. Pinned clips
    // don't use it up: with limit 2, pinned, A, pinned, B, C yields A and B.
    const auto limit = static_cast<std::size_t>(std::max(renderWindow.get().size, 0));
    for (VelmoraItem& item : items) {
        if (item.isPinned) continue;
        if (unpinned.size() >= limit) break;
        unpinned.push_back(std::move(item));
    }
    assignDisplayItems(std::move(unpinned));
    reconcileCollapsedPinnedOverlays();
}

// Must run after displayItems_ is assigned, as those rows decide what stays open.
void ClipboardPopupViewModel::reconcileCollapsedPinnedOverlays() {
    std::unordered_set<std::string> shown;
    for (const VelmoraItem& item : displayItems_) shown.insert(item.id);
    if (actionPanel_ && !shown.contains(actionPanel_->itemID)) closeActionPanel(false);
    if (const auto& renaming = rename.get().itemID; renaming && !shown.contains(*renaming)) endRename();
    std::optional<std::string> newSnippetID;
    if (const auto editing = inlineEditing_->inlineEditItemID()) {
        // A new snippet's draft has no row of its own, so a missing row is no reason to cancel it.
        // Its ID is passed on below alongside the shown ones.
        if (inlineEditing_->inlineEditIsNewSnippet()) {
            newSnippetID = editing;
        } else if (!shown.contains(*editing)) {
            inlineEditing_->cancelInlineEdit();
        }
    }
    itemActions_->hideRevealedSecretsNotShown(shown, newSnippetID);
}

} // namespace velmora
