#include "app/popup/list/ClipboardItemsList.hpp"

#include "app/popup/ClipboardPopupViewModel.hpp"
#include "app/popup/PopupItemAction.hpp"
#include "app/popup/root/PopupHoverPreviewPayload.hpp"

namespace velmora {

ClipboardItemsList::PinnedBand ClipboardItemsList::pinnedBand(int count, bool isCollapsed) {
    PinnedBand band;
    band.isCollapsed = isCollapsed;
    band.count = count;
    band.chevronSymbol = isCollapsed ? "chevron.forward" : "chevron.down";
    band.title = "Pinned";
    if (isCollapsed) band.badge = std::to_string(count);
    band.help = isCollapsed ? "Expand pinned items (Ctrl+Alt+P)" : "Collapse pinned items (Ctrl+Alt+P)";
    band.accessibilityLabel = "Pinned, " + std::to_string(count) + (count == 1 ? " item" : " items");
    band.accessibilityValue = isCollapsed ? "Collapsed" : "Expanded";
    band.identifier = pinnedHeaderIdentifier;
    return band;
}

ClipboardItemsList::ClipboardItemsList(ClipboardPopupViewModel& viewModel, PasteStackOrdinals pasteStackOrdinals,
                                       std::function<void(const VelmoraItem&)> onItemSelected,
                                       HoverCallback onHoverPreviewChange, Date now)
    : viewModel_(viewModel),
      pasteStackOrdinals_(std::move(pasteStackOrdinals)),
      onItemSelected_(std::move(onItemSelected)),
      onHoverPreviewChange_(std::move(onHoverPreviewChange)),
      now_(now) {}

int ClipboardItemsList::count() const { return static_cast<int>(viewModel_.displayList().displayItems().size()); }

const VelmoraItem* ClipboardItemsList::itemAt(int index) const {
    const auto& items = viewModel_.displayList().displayItems();
    if (index < 0 || index >= static_cast<int>(items.size())) return nullptr;
    return &items[static_cast<std::size_t>(index)];
}

PopupItemRowInputs ClipboardItemsList::rowInputs(int index) {
    PopupItemRowInputs inputs;
    inputs.index = index;
    inputs.now = now_;
    inputs.relativeTimes = &relativeTimes_;
    const VelmoraItem* item = itemAt(index);
    inputs.item = item;
    if (item == nullptr) return inputs;
    ClipboardPopupViewModel& model = viewModel_;
    inputs.isSelected = index == model.selection().selectedIndex();
    if (const auto result = model.displayList().searchResult(*item)) {
        inputs.searchResultID = result->id;
        inputs.searchScore = result->score;
    }
    // No verdict yet: the scan has not finished, and until it has the row is covered.
    const std::optional<bool> verdict = model.displayList().rowCaches().rowSecretVerdict(*item);
    inputs.isAwaitingScan = !verdict.has_value();
    inputs.isSecret = verdict.value_or(false);
    inputs.isRedacted = !verdict.has_value() || model.itemActions().shouldRedactPreview(*item);
    inputs.isScreenObscured = model.isBeingObserved.get();
    inputs.secretMaskedPreview = model.displayList().rowCaches().maskedSecretPreview(*item);
    if (!inputs.isRedacted) inputs.classifiedContent = model.displayList().rowCaches().classifiedRowContent(*item);
    inputs.slot = model.displayList().slot(*item);
    inputs.quickSelectPosition = model.displayList().quickSelectPosition(*item);
    inputs.pinToggleTrigger = model.itemActions().lastPinToggle.get();
    inputs.isMultiSelected = model.selection().multiSelectedItemIDs.get().count(item->id) > 0;
    if (const auto found = pasteStackOrdinals_.ordinalByItemID.find(item->id);
        found != pasteStackOrdinals_.ordinalByItemID.end()) {
        inputs.pasteStackOrdinal = found->second;
    }
    inputs.isRenaming = isRenameTarget(index);
    inputs.pressPastes = model.pressPastes.get();
    inputs.itemsGeneration = model.displayList().displayItemsGeneration.get();
    return inputs;
}

std::string ClipboardItemsList::rowIdentifier(int index) { return rowIdentifierPrefix + std::to_string(index); }

void ClipboardItemsList::select(int index) {
    const VelmoraItem* item = itemAt(index);
    if (item == nullptr) return;
    // The selection's observers may replace the display list: keep the clip.
    const VelmoraItem chosen = *item;
    viewModel_.selection().setSelectedIndex(index);
    if (onItemSelected_) onItemSelected_(chosen);
}

void ClipboardItemsList::togglePin(int index) {
    if (const VelmoraItem* item = itemAt(index)) viewModel_.itemActions().togglePinForItem(VelmoraItem(*item));
}

void ClipboardItemsList::rightClick(int index, PopupPoint point) {
    if (const VelmoraItem* item = itemAt(index)) (void)viewModel_.openActionPanel(VelmoraItem(*item), point);
}

void ClipboardItemsList::showActions(int index) {
    if (const VelmoraItem* item = itemAt(index)) (void)viewModel_.openActionPanel(VelmoraItem(*item), std::nullopt);
}

void ClipboardItemsList::toggleSelection(int index) {
    if (const VelmoraItem* item = itemAt(index)) viewModel_.selection().toggleMultiSelection(VelmoraItem(*item));
}

void ClipboardItemsList::extendSelection(int index) {
    if (const VelmoraItem* item = itemAt(index)) viewModel_.selection().extendMultiSelection(VelmoraItem(*item));
}

void ClipboardItemsList::clearSelection() { viewModel_.selection().clearMultiSelection(); }

void ClipboardItemsList::performAction(int index, const PopupItemAction& action) {
    const VelmoraItem* item = itemAt(index);
    if (item == nullptr) return;
    const VelmoraItem chosen = *item;
    viewModel_.selection().setSelectedIndex(index);
    viewModel_.itemActions().perform(action, chosen);
}

bool ClipboardItemsList::isRenameTarget(int index) const {
    const VelmoraItem* item = itemAt(index);
    const auto& target = viewModel_.rename.get().itemID;
    return item != nullptr && target && *target == item->id;
}

std::optional<int> ClipboardItemsList::renameIndex() const {
    const auto& target = viewModel_.rename.get().itemID;
    if (!target) return std::nullopt;
    const auto& items = viewModel_.displayList().displayItems();
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].id == *target) return static_cast<int>(i);
    }
    return std::nullopt;
}

void ClipboardItemsList::commitRename(int index, const std::string& name) {
    if (!isRenameTarget(index)) return;
    const std::string id = itemAt(index)->id;
    viewModel_.endRename();
    viewModel_.saveName(name, id);
}

void ClipboardItemsList::cancelRename() {
    if (viewModel_.rename.get().itemID) viewModel_.endRename();
}

void ClipboardItemsList::renameFieldInWindow(int index, bool inWindow) {
    if (!isRenameTarget(index)) return;
    viewModel_.renameFieldInWindowChanged(inWindow);
}

void ClipboardItemsList::renameKeyboardRefused(int index) {
    if (isRenameTarget(index)) viewModel_.endRename();
}

void ClipboardItemsList::togglePinnedSection() {
    viewModel_.displayList().setPinnedSectionCollapsed(!viewModel_.displayList().isPinnedSectionCollapsed.get());
}

bool ClipboardItemsList::isContentVisible() const {
    return count() > 0 || viewModel_.displayList().collapsedPinnedCount.get() > 0;
}

std::optional<PopupActionConfirmation> ClipboardItemsList::banner() const {
    return viewModel_.itemActions().actionConfirmationBanner.get();
}

ClipboardItemsList::ListIdentity ClipboardItemsList::identity() const {
    return {count(), viewModel_.displayList().displayRevision.get()};
}

ClipboardItemsList::SelectionSnapshot ClipboardItemsList::currentSnapshot() const {
    return {viewModel_.selection().selectedIndex(), viewModel_.popupOpenScrollRevision(),
            viewModel_.popupHideScrollRevision()};
}

void ClipboardItemsList::appeared(bool reduceMotion) {
    scrolling_.appeared();
    viewModel_.setReduceMotion(reduceMotion);
}

void ClipboardItemsList::reduceMotionChanged(bool reduceMotion) { viewModel_.setReduceMotion(reduceMotion); }

bool ClipboardItemsList::isMenuOpen() const {
    return viewModel_.actionPanel().has_value() && viewModel_.actionPanel()->pointerMenu.has_value();
}

std::vector<ClipboardItemsListScrolling::Target> ClipboardItemsList::selectionRendered() {
    const SelectionSnapshot snapshot = currentSnapshot();
    const auto outcome = scrolling_.render({snapshot, count(), isMenuOpen()});
    if (outcome.selectionChanged) announceKeyboardHighlight(snapshot.selectedIndex);
    return outcome.scrolls;
}

std::optional<ClipboardItemsListScrolling::Target> ClipboardItemsList::renameChanged() {
    return scrolling_.renameTargetChanged(renameIndex());
}

void ClipboardItemsList::announceKeyboardHighlight(int index) {
    const auto target = viewModel_.selection().takeKeyboardHighlightTarget();
    if (!target || *target != index) return;
    const bool screenReaderRunning = viewModel_.isVoiceOverRunning && viewModel_.isVoiceOverRunning();
    if (!screenReaderRunning) return;
    if (const auto label = spokenLabel(index); label && viewModel_.announceHighlight) viewModel_.announceHighlight(*label);
}

} // namespace velmora
