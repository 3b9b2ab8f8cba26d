/*
 * Decides what the delete chord does to one or several clips, and which actions the
 * multi-selection may offer.
 */
#include "app/popup/ClipboardPopupViewModel.hpp"

#include "app/history/PopupClipRules.hpp"
#include "app/popup/PopupHistory.hpp"
#include "app/popup/PopupItemActionCatalogue.hpp"
#include "platform/foundation/Text.hpp"

namespace velmora {

bool ClipboardPopupViewModel::handleDeleteChord() {
    const std::size_t selected = selection_->multiSelectedItemIDs.get().size();
    // Two or more clips are offered for bulk deletion first; with the action panel already open
    // they are deleted straight away.
    if (selected >= 2 && !actionsPane_->actionPanel()) return offerBulkDelete();
    if (selected < 2) return deleteSelectedItem().has_value();
    return !deleteMultiSelection().empty();
}

// --- the multi-selection as a whole ------------------------------------------------------

PopupItemActionCatalogue::MultiSelectionCapabilities ClipboardPopupViewModel::multiSelectionCapabilities() {
    const std::vector<VelmoraItem> selected = selection_->selectedItemsInDisplayOrder();
    if (selected.empty()) return {};
    bool hasSecret = false;
    for (const VelmoraItem& item : selected) {
        if (isSecret(item) || PopupClipRules::detectedSecretReason(item)) {
            hasSecret = true;
            // One secret is enough: it rules out all three capabilities, whatever the other clips
            // hold.
            break;
        }
    }
    bool hasNonText = false;
    bool allHaveText = true;
    for (const VelmoraItem& item : selected) {
        if (!PopupItemActionCatalogue::bearsText(item.contentTypes)) hasNonText = true;
        // Blank text blocks only the merge: two text clips, one of them just spaces, can be pasted
        // and stacked but not merged.
        if (Text::trimmingSpacesAndNewlines(item.content).empty()) allHaveText = false;
    }
    const bool canPaste = !hasSecret && !hasNonText;
    return {.canPasteAndCopy = canPaste, .canAddToPasteStack = !hasSecret, .canMergeWithAI = canPaste && allHaveText};
}

} // namespace velmora
