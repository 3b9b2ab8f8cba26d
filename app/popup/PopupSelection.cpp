/*
 * Moves the highlight over rows owned elsewhere, keeping a row index and a clip id side by side. A
 * move writes the index first and then takes the id from that row, with an announcement before
 * each write and the host told afterwards. Moves through setSelectedIndex drop a held opening
 * highlight, while the rebuild path goes through selectIndex, which leaves the hold in place.
 * After the rows change, followRows must run to bring index, id and multi-selection back in line
 * with them.
 */
#include "app/popup/PopupSelection.hpp"

#include <algorithm>
#include <utility>

namespace velmora {

PopupSelection::PopupSelection(const std::vector<VelmoraItem>& rows, Host host) : rows_(rows), host_(std::move(host)) {}

void PopupSelection::followRows() {
    // The hold is asked again at each rebuild and survives it, because applyPopupOpenSelection
    // moves through selectIndex.
    if (openingIndex_) {
        applyPopupOpenSelection(openingIndex_());
    } else {
        reconcileSelection();
    }
    pruneMultiSelectionToVisibleItems();
}

void PopupSelection::holdOpeningSelection(std::function<std::optional<int>()> openingIndex) {
    openingIndex_ = std::move(openingIndex);
}

void PopupSelection::setSelectionDrawnByPane(bool drawnByPane) { onlyTheListDrawsTheSelection_ = !drawnByPane; }

void PopupSelection::setMultiSelection(std::set<std::string> ids) { multiSelectedItemIDs.set(std::move(ids)); }

std::optional<int> PopupSelection::takeKeyboardHighlightTarget() {
    return std::exchange(keyboardHighlightTarget_, std::nullopt);
}

bool PopupSelection::canSelectCurrent() const {
    return !rows_.empty() && selectedIndex_ >= 0 && selectedIndex_ < static_cast<int>(rows_.size());
}

const VelmoraItem* PopupSelection::selectedShownItem() const {
    // Looked up by id, not by index: between a row change and followRows the index may already
    // point at another clip.
    if (!canSelectCurrent() || !selectedItemID_) return nullptr;
    const auto found = std::find_if(rows_.begin(), rows_.end(),
                                    [this](const VelmoraItem& row) { return row.id == *selectedItemID_; });
    return found == rows_.end() ? nullptr : &*found;
}

void PopupSelection::announceSelectionChange() {
    selectionChanges.announce();
    if (!onlyTheListDrawsTheSelection_) selectionAnnouncementRevision.set(selectionAnnouncementRevision.get() + 1);
}

void PopupSelection::setSelectedIndex(int index) {
    openingIndex_ = nullptr;
    selectIndex(index);
}

// Announces before writing, so listeners still read the old row. The announcement goes out even
// when the index stays the same; a move to another valid row announces twice, once for the index
// and once for the id.
void PopupSelection::selectIndex(int index) {
    const int old = selectedIndex_;
    announceSelectionChange();
    selectedIndex_ = index;
    selectedIndexDidChange(old);
}

void PopupSelection::selectedIndexDidChange(int oldIndex) {
    if (selectedIndex_ == oldIndex) return;
    // An index outside the rows is kept, but the id stays on the former clip and the host hears
    // nothing.
    if (selectedIndex_ < 0 || selectedIndex_ >= static_cast<int>(rows_.size())) return;
    const std::optional<std::string> previous = selectedItemID_;
    announceSelectionChange();
    selectedItemID_ = rows_[static_cast<std::size_t>(selectedIndex_)].id;
    // Runs also when a rebuild merely shifted the row under the same clip; `previous` then equals
    // the current id.
    host_.selectedClipChanged(previous);
}

void PopupSelection::setSelectedItemIDAnnounced(std::optional<std::string> id) {
    if (id == selectedItemID_) return;
    const std::optional<std::string> previous = selectedItemID_;
    announceSelectionChange();
    selectedItemID_ = std::move(id);
    host_.selectedClipChanged(previous);
}

void PopupSelection::moveSelectionUp() {
    if (rows_.empty()) return;
    const int last = static_cast<int>(rows_.size()) - 1;
    // The min matters when the rows shrank: index 9 over 4 rows goes to 3, not 8. Row 0 wraps to
    // the last row.
    const int next = selectedIndex_ > 0 ? std::min(selectedIndex_ - 1, last) : last;
    // Set before the move, so listeners to its announcement already find the target. On a single
    // row the move wraps onto itself and leaves none.
    keyboardHighlightTarget_ = next != selectedIndex_ ? std::optional<int>(next) : std::nullopt;
    setSelectedIndex(next);
}

// On an empty list the move still lands on row 0 and announces one change.
void PopupSelection::moveSelectionDown() {
    const int count = static_cast<int>(rows_.size());
    const int next = selectedIndex_ < count - 1 ? std::max(selectedIndex_ + 1, 0) : 0;
    keyboardHighlightTarget_ = next != selectedIndex_ ? std::optional<int>(next) : std::nullopt;
    setSelectedIndex(next);
}

void PopupSelection::extendSelectionUp() {
    if (host_.extendingBlocked()) return;
    // Seeding comes before the move so that the starting clip is included: from row 3 the first
    // step up selects rows 3 and 2.
    seedMultiSelectionWithFocusIfNeeded();
    moveSelectionUp();
    addFocusedItemToMultiSelection();
}

void PopupSelection::extendSelectionDown() {
    if (host_.extendingBlocked()) return;
    seedMultiSelectionWithFocusIfNeeded();
    moveSelectionDown();
    addFocusedItemToMultiSelection();
}

void PopupSelection::clearMultiSelection() {
    if (!multiSelectedItemIDs.get().empty()) multiSelectedItemIDs.set({});
}

void PopupSelection::seedMultiSelectionWithFocusIfNeeded() {
    if (multiSelectedItemIDs.get().empty() && selectedItemID_) multiSelectedItemIDs.set({*selectedItemID_});
}

void PopupSelection::addFocusedItemToMultiSelection() {
    if (!selectedItemID_) return;
    auto selected = multiSelectedItemIDs.get();
    selected.insert(*selectedItemID_);
    multiSelectedItemIDs.set(std::move(selected));
}

void PopupSelection::toggleMultiSelection(const VelmoraItem& item) {
    auto selected = multiSelectedItemIDs.get();
    // erase returns 0 when the id was absent, which makes the insert the adding half of the
    // toggle.
    if (!selected.erase(item.id)) selected.insert(item.id);
    multiSelectedItemIDs.set(std::move(selected));
    focusItem(item);
}

void PopupSelection::focusItem(const VelmoraItem& item) {
    const auto found =
        std::find_if(rows_.begin(), rows_.end(), [&item](const VelmoraItem& row) { return row.id == item.id; });
    if (found == rows_.end()) return;
    setSelectedIndex(static_cast<int>(found - rows_.begin()));
}

void PopupSelection::extendMultiSelection(const VelmoraItem& item) {
    auto rowOf = [this](const std::string& id) -> std::optional<std::size_t> {
        for (std::size_t i = 0; i < rows_.size(); ++i) {
            if (rows_[i].id == id) return i;
        }
        return std::nullopt;
    };
    // The range starts at the highlighted clip, and focusItem then makes `item` the next start.
    // Ids are added, not removed: extending from row 2 to 5 and then back to 3 leaves rows 2 to 5
    // selected.
    const auto from = selectedItemID_ ? rowOf(*selectedItemID_) : std::nullopt;
    const auto to = rowOf(item.id);
    if (!from || !to) {
        toggleMultiSelection(item);
        return;
    }
    auto selected = multiSelectedItemIDs.get();
    for (std::size_t i = std::min(*from, *to); i <= std::max(*from, *to); ++i) selected.insert(rows_[i].id);
    multiSelectedItemIDs.set(std::move(selected));
    focusItem(item);
}

void PopupSelection::applyPopupOpenSelection(std::optional<int> index) {
    const int count = static_cast<int>(rows_.size());
    if (!index || *index < 0 || *index >= count) {
        // Leaves row 0 current without a clip: an id that selectIndex may have taken from row 0 is
        // cleared again.
        selectIndex(0);
        setSelectedItemIDAnnounced(std::nullopt);
        return;
    }
    if (*index != selectedIndex_) {
        selectIndex(*index);
        return;
    }
    // selectIndex would stop at the unchanged index without setting the id, as on a first showing
    // at row 0 with no clip yet.
    setSelectedItemIDAnnounced(rows_[static_cast<std::size_t>(*index)].id);
}

std::vector<VelmoraItem> PopupSelection::selectedItemsInDisplayOrder() const {
    const std::set<std::string>& ids = multiSelectedItemIDs.get();
    std::vector<VelmoraItem> selected;
    if (ids.empty()) return selected;
    for (const VelmoraItem& item : rows_) {
        if (ids.contains(item.id)) selected.push_back(item);
    }
    return selected;
}

void PopupSelection::reconcileSelection() {
    const auto rowCount = static_cast<int>(rows_.size());
    if (selectedItemID_) {
        for (int i = 0; i < rowCount; ++i) {
            if (rows_[static_cast<std::size_t>(i)].id == *selectedItemID_) {
                if (i != selectedIndex_) selectIndex(i);
                return;
            }
        }
    }
    // No listed clip to follow, so the row counts: index 4 with 3 rows left becomes 2, and with
    // none left 0, which the next test turns into no clip.
    if (selectedIndex_ >= rowCount) selectIndex(std::max(rowCount - 1, 0));
    if (selectedIndex_ < 0 || selectedIndex_ >= rowCount) {
        setSelectedItemIDAnnounced(std::nullopt);
    } else {
        setSelectedItemIDAnnounced(rows_[static_cast<std::size_t>(selectedIndex_)].id);
    }
}

void PopupSelection::pruneMultiSelectionToVisibleItems() {
    const std::set<std::string> selected = multiSelectedItemIDs.get();
    if (selected.empty()) return;
    std::set<std::string> shown;
    for (const VelmoraItem& item : rows_) {
        if (selected.contains(item.id)) shown.insert(item.id);
    }
    multiSelectedItemIDs.set(std::move(shown));
}

std::optional<int> PopupSelection::openSelectionIndex(const std::vector<VelmoraItem>& items,
                                                      const std::optional<std::string>& lastCopiedItemID) {
    if (items.empty()) return std::nullopt;
    if (lastCopiedItemID) {
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (items[i].id == *lastCopiedItemID) return static_cast<int>(i);
        }
    }
    std::optional<std::size_t> newest;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].isAuthored()) continue;
        // Only a strictly later copy replaces the best so far: the higher row wins a tie.
        if (!newest || items[*newest].timestamp < items[i].timestamp) newest = i;
    }
    // With authored clips only, nothing was picked and row 0 is the answer.
    return newest ? static_cast<int>(*newest) : 0;
}

} // namespace velmora
