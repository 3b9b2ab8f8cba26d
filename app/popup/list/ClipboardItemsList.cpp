/*
 * Supplies the inputs for each row and for the pinned band, and forwards what the user does on a
 * row to the selection, item actions, action panel or edits. Rows are looked up in the current
 * display list on each call, so an index or item pointer holds only until that list changes.
 * Pointer gestures therefore arrive with a clip id, which is turned into an index first, and clips
 * are copied before calls that may change the list. After a redraw, selectionRendered compares the
 * new selection state with the last one, announces a keyboard highlight and returns the scroll
 * targets.
 */
#include "app/popup/list/ClipboardItemsList.hpp"

#include "app/popup/PopupActionsPane.hpp"
#include "app/popup/PopupDetailEdits.hpp"
#include "app/popup/PopupDisplayList.hpp"
#include "app/popup/PopupItemAction.hpp"
#include "app/popup/PopupItemActions.hpp"
#include "app/popup/PopupListPane.hpp"
#include "app/popup/PopupListSearch.hpp"
#include "app/popup/PopupPanes.hpp"
#include "app/popup/PopupRowCaches.hpp"
#include "app/popup/PopupRowSlots.hpp"
#include "app/popup/hover/PopupHoverPreviewPayload.hpp"

namespace velmora {

ClipboardItemsList::PinnedBand ClipboardItemsList::pinnedBand(int count, bool isCollapsed) {
    PinnedBand band;
    band.isCollapsed = isCollapsed;
    band.count = count;
    band.chevronSymbol = isCollapsed ? "chevron.forward" : "chevron.down";
    band.title = "Pinned";
    // The badge is set only while collapsed; the accessibility label carries the count in both
    // states, as in "Pinned, 1 item" or "Pinned, 3 items".
    if (isCollapsed) band.badge = std::to_string(count);
    band.help = isCollapsed ? "Expand pinned items (Ctrl+Alt+P)" : "Collapse pinned items (Ctrl+Alt+P)";
    band.accessibilityLabel = "Pinned, " + std::to_string(count) + (count == 1 ? " item" : " items");
    band.accessibilityValue = isCollapsed ? "Collapsed" : "Expanded";
    band.identifier = pinnedHeaderIdentifier;
    return band;
}

// `now` is fixed for the life of the list, so its rows measure their copy times from one moment.
// relativeTimes_ is built from now_ and has to stay declared after it.
ClipboardItemsList::ClipboardItemsList(PopupPanes panes, PasteStackOrdinals pasteStackOrdinals,
                                       std::function<void(const VelmoraItem&)> onItemSelected,
                                       HoverCallback onHoverPreviewChange, Date now)
    : panes_(panes),
      pasteStackOrdinals_(std::move(pasteStackOrdinals)),
      onItemSelected_(std::move(onItemSelected)),
      onHoverPreviewChange_(std::move(onHoverPreviewChange)),
      now_(now) {}

int ClipboardItemsList::count() const { return static_cast<int>(panes_.list.displayList().displayItems().size()); }

// The pointer reaches into the display list: copy the clip before calling anything that may
// replace that list.
const VelmoraItem* ClipboardItemsList::itemAt(int index) const {
    const auto& items = panes_.list.displayList().displayItems();
    if (index < 0 || index >= static_cast<int>(items.size())) return nullptr;
    return &items[static_cast<std::size_t>(index)];
}

std::optional<int> ClipboardItemsList::indexOf(const std::string& itemID) const {
    const auto& items = panes_.list.displayList().displayItems();
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].id == itemID) return static_cast<int>(i);
    }
    return std::nullopt;
}

PopupItemRowInputs ClipboardItemsList::rowInputs(int index) {
    PopupItemRowInputs inputs;
    inputs.index = index;
    inputs.now = now_;
    inputs.relativeTimes = &relativeTimes_;
    const VelmoraItem* item = itemAt(index);
    inputs.item = item;
    // Outside the list the row gets just its index, the time and a null item; the lookups below
    // need a clip.
    if (item == nullptr) return inputs;
    inputs.isSelected = index == panes_.list.selection().selectedIndex();
    if (const auto result = panes_.list.search().searchResult(*item)) {
        inputs.searchResultID = result->id;
        inputs.searchScore = result->score;
    }
    // No verdict yet: the scan has not finished, and until it has the row is covered.
    const std::optional<bool> verdict = panes_.list.rowCaches().rowSecretVerdict(*item);
    // No verdict gives awaiting and redacted, but not secret. A verdict of false still leaves the
    // row redacted if shouldRedactPreview says so, and that is asked only once a verdict exists.
    inputs.isAwaitingScan = !verdict.has_value();
    inputs.isSecret = verdict.value_or(false);
    inputs.isRedacted = !verdict.has_value() || panes_.itemActions.shouldRedactPreview(*item);
    inputs.isScreenObscured = panes_.list.isBeingObserved().get();
    inputs.secretMaskedPreview = panes_.list.rowCaches().maskedSecretPreview(*item);
    // Has to come after isRedacted is settled: a covered row is given no classified content.
    if (!inputs.isRedacted) inputs.classifiedContent = panes_.list.rowCaches().classifiedRowContent(*item);
    inputs.slot = panes_.list.rowSlots().slot(*item);
    inputs.quickSelectPosition = panes_.list.rowSlots().quickSelectPosition(*item);
    inputs.pinToggleTrigger = panes_.itemActions.lastPinToggle.get();
    inputs.isMultiSelected = panes_.list.selection().multiSelectedItemIDs.get().count(item->id) > 0;
    if (const auto found = pasteStackOrdinals_.ordinalByItemID.find(item->id);
        found != pasteStackOrdinals_.ordinalByItemID.end()) {
        inputs.pasteStackOrdinal = found->second;
    }
    inputs.isRenaming = isRenameTarget(index);
    inputs.pressPastes = panes_.list.pressPastes().get();
    inputs.itemsGeneration = panes_.list.displayList().displayItemsGeneration.get();
    return inputs;
}

std::string ClipboardItemsList::rowIdentifier(int index) { return rowIdentifierPrefix + std::to_string(index); }

void ClipboardItemsList::select(const std::string& itemID) {
    const auto index = panes_.itemActions.shownIndexOfPointedClip(itemID);
    if (!index) return;
    // The selection's observers may replace the display list: keep the clip.
    const VelmoraItem chosen = *itemAt(*index);
    panes_.list.selection().setSelectedIndex(*index);
    // The callback may be empty, in which case choosing a row just moves the selection.
    if (onItemSelected_) onItemSelected_(chosen);
}

void ClipboardItemsList::togglePin(const std::string& itemID) {
    if (const auto index = panes_.itemActions.shownIndexOfPointedClip(itemID)) {
        // The temporary copy keeps the clip alive through the call even if the display list
        // changes under it. The other gestures below pass copies for the same reason.
        panes_.itemActions.togglePinForItem(VelmoraItem(*itemAt(*index)));
    }
}

void ClipboardItemsList::rightClick(const std::string& itemID, PopupPoint point) {
    if (const auto index = panes_.itemActions.shownIndexOfPointedClip(itemID)) {
        (void)panes_.actions.openActionPanel(VelmoraItem(*itemAt(*index)), point);
    }
}

void ClipboardItemsList::showActions(int index) {
    // Works from a display index and passes no point, unlike rightClick. An index outside the list
    // does nothing.
    if (const VelmoraItem* item = itemAt(index)) (void)panes_.actions.openActionPanel(VelmoraItem(*item), std::nullopt);
}

void ClipboardItemsList::toggleSelection(const std::string& itemID) {
    if (const auto index = panes_.itemActions.shownIndexOfPointedClip(itemID)) {
        panes_.list.selection().toggleMultiSelection(VelmoraItem(*itemAt(*index)));
    }
}

void ClipboardItemsList::extendSelection(const std::string& itemID) {
    if (const auto index = panes_.itemActions.shownIndexOfPointedClip(itemID)) {
        panes_.list.selection().extendMultiSelection(VelmoraItem(*itemAt(*index)));
    }
}

void ClipboardItemsList::clearSelection() { panes_.list.selection().clearMultiSelection(); }

void ClipboardItemsList::performAction(int index, const PopupItemAction& action) {
    const VelmoraItem* item = itemAt(index);
    if (item == nullptr) return;
    // Copied before the selection moves, since its observers may replace the list and leave `item`
    // dangling. The action then runs on the clip the index named at the start.
    const VelmoraItem chosen = *item;
    panes_.list.selection().setSelectedIndex(index);
    panes_.itemActions.perform(action, chosen);
}

// With no rename under way the target is empty and the answer is false for every row, which is how
// the rename callbacks below ignore a late call from another row.
bool ClipboardItemsList::isRenameTarget(int index) const {
    const VelmoraItem* item = itemAt(index);
    const auto& target = panes_.edits.rename().get().itemID;
    return item != nullptr && target && *target == item->id;
}

// None has two meanings here: nothing is being renamed, or the clip being renamed is not in the
// display list.
std::optional<int> ClipboardItemsList::renameIndex() const {
    const auto& target = panes_.edits.rename().get().itemID;
    if (!target) return std::nullopt;
    const auto& items = panes_.list.displayList().displayItems();
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].id == *target) return static_cast<int>(i);
    }
    return std::nullopt;
}

void ClipboardItemsList::commitRename(int index, const std::string& name) {
    if (!isRenameTarget(index)) return;
    // The check above has shown that the item exists, so the pointer needs no test. The id is
    // copied out because the item belongs to the list, which may change once the rename ends.
    const std::string id = itemAt(index)->id;
    panes_.edits.endRename();
    panes_.edits.saveName(name, id);
}

void ClipboardItemsList::cancelRename() {
    // Takes no index, so a rename can be cancelled even when its row is no longer shown.
    if (panes_.edits.rename().get().itemID) panes_.edits.endRename();
}

void ClipboardItemsList::renameFieldInWindow(int index, bool inWindow) {
    if (!isRenameTarget(index)) return;
    panes_.edits.renameFieldInWindowChanged(inWindow);
}

void ClipboardItemsList::renameKeyboardRefused(int index) {
    if (isRenameTarget(index)) panes_.edits.endRename();
}

void ClipboardItemsList::togglePinnedSection() {
    panes_.list.displayList().setPinnedSectionCollapsed(!panes_.list.displayList().isPinnedSectionCollapsed.get());
}

bool ClipboardItemsList::isContentVisible() const {
    // If all clips are pinned and collapsed, count() is 0, yet the band has to stay visible so
    // that it can be expanded again.
    return count() > 0 || panes_.list.displayList().collapsedPinnedCount.get() > 0;
}

std::optional<PopupActionConfirmation> ClipboardItemsList::banner() const {
    return panes_.itemActions.actionConfirmationBanner.get();
}

ClipboardItemsList::ListIdentity ClipboardItemsList::identity() const {
    return {count(), panes_.list.displayList().displayRevision.get()};
}

ClipboardItemsList::SelectionSnapshot ClipboardItemsList::currentSnapshot() const {
    return {panes_.list.selection().selectedIndex(), panes_.list.popupOpenScrollRevision(),
            panes_.list.popupHideScrollRevision()};
}

void ClipboardItemsList::appeared(bool reduceMotion) {
    scrolling_.appeared();
    panes_.list.setReduceMotion(reduceMotion);
}

void ClipboardItemsList::reduceMotionChanged(bool reduceMotion) { panes_.list.setReduceMotion(reduceMotion); }

bool ClipboardItemsList::isMenuOpen() const {
    // An open action panel is not enough: it must also carry a pointer menu.
    return panes_.actions.actionPanel().has_value() && panes_.actions.actionPanel()->pointerMenu.has_value();
}

std::vector<ClipboardItemsListScrolling::Target> ClipboardItemsList::selectionRendered() {
    // Taken once, so that the scroll decision and the announcement speak of the same selected
    // index.
    const SelectionSnapshot snapshot = currentSnapshot();
    const auto outcome = scrolling_.render({snapshot, count(), isMenuOpen()});
    if (outcome.selectionChanged) announceKeyboardHighlight(snapshot.selectedIndex);
    return outcome.scrolls;
}

std::optional<ClipboardItemsListScrolling::Target> ClipboardItemsList::renameChanged() {
    return scrolling_.renameTargetChanged(renameIndex());
}

void ClipboardItemsList::announceKeyboardHighlight(int index) {
    // Fetched before the other checks, so the target is taken even when no screen reader is
    // running.
    const auto target = panes_.list.selection().takeKeyboardHighlightTarget();
    // Speaks only for the row just drawn: a target of 4 stays silent when the selection is at 5.
    if (!target || *target != index) return;
    // The first call returns the hook, which may be unset; the second pair of parentheses runs it.
    const bool screenReaderRunning = panes_.list.isVoiceOverRunning() && panes_.list.isVoiceOverRunning()();
    if (!screenReaderRunning) return;
    // The label is built only once a screen reader is known to run, because it takes a full set of
    // row inputs.
    if (const auto label = spokenLabel(index); label && panes_.list.announceHighlight()) panes_.list.announceHighlight()(*label);
}

} // namespace velmora
