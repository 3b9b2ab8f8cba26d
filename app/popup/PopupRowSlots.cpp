/*
 * Numbers the popup's clips in two separate ways, each worked out afresh by its own pass. One pass
 * orders the loaded clips by the policy and keeps slot and id pairs; the other walks the shown
 * rows as they stand and notes where the unpinned ones are. Lookups answer by id from what the
 * last pass left, so a change of clips or rows shows here once the matching pass has run again.
 */
#include "app/popup/PopupRowSlots.hpp"

#include "app/history/ClipboardHistoryPolicy.hpp"
#include "app/model/VelmoraItem.hpp"

#include <algorithm>
#include <cstdint>

namespace velmora {

// The history policy's quick-paste slots: 1 to 9 to the pinned clips in pin
// order, then to the unpinned ones in the history's order. Only the first
// nine of each group are ordered; the clips themselves are not copied.
void PopupRowSlots::assignSlots(const std::vector<VelmoraItem>& clips, const ClipboardHistoryPolicy& policy) {
    constexpr std::size_t slotCount = 9;
    std::vector<const VelmoraItem*> pinned;
    std::vector<const VelmoraItem*> unpinned;
    unpinned.reserve(clips.size());
    for (const VelmoraItem& item : clips) (item.isPinned ? pinned : unpinned).push_back(&item);
    auto before = [&policy](const VelmoraItem* a, const VelmoraItem* b) { return policy.precedes(*a, *b); };
    const std::size_t pinnedTaken = std::min(pinned.size(), slotCount);
    std::partial_sort(pinned.begin(), pinned.begin() + static_cast<std::ptrdiff_t>(pinnedTaken), pinned.end(), before);
    // Pinned clips use up the nine first: 7 pinned leave at most 2 unpinned ones, in slots 8 and
    // 9, while 9 or more leave none.
    const std::size_t unpinnedTaken = std::min(unpinned.size(), slotCount - pinnedTaken);
    std::partial_sort(unpinned.begin(), unpinned.begin() + static_cast<std::ptrdiff_t>(unpinnedTaken), unpinned.end(),
                      before);
    currentSlotAssignments_.clear();
    int slot = 1;
    for (std::size_t i = 0; i < pinnedTaken; ++i) currentSlotAssignments_.push_back({slot++, pinned[i]->id});
    for (std::size_t i = 0; i < unpinnedTaken; ++i) currentSlotAssignments_.push_back({slot++, unpinned[i]->id});
}

void PopupRowSlots::indexShownRows(const std::vector<VelmoraItem>& rows) {
    constexpr int quickSelectCount = 9;
    unpinnedIndexes_.clear();
    quickSelectPositions_.clear();
    for (std::size_t index = 0; index < rows.size(); ++index) {
        const VelmoraItem& item = rows[index];
        if (item.isPinned) continue;
        unpinnedIndexes_.push_back(index);
        // Taken after the push, so it counts from 1: the rows pinned, A, pinned, B store indexes 1
        // and 3 and give A position 1 and B position 2.
        const auto position = static_cast<std::int64_t>(unpinnedIndexes_.size());
        if (position <= quickSelectCount) {
            quickSelectPositions_[item.id] = static_cast<int>(position);
        } else if (!quickSelectPositions_.empty()) {
            // A repeated id loses its earlier number here: shown at positions 3 and 12, it ends
            // with none.
            quickSelectPositions_.erase(item.id);
        }
    }
}

std::optional<int> PopupRowSlots::slot(const VelmoraItem& item) const {
    for (const SlotAssignment& assignment : currentSlotAssignments_) {
        if (assignment.itemID == item.id) return assignment.slot;
    }
    return std::nullopt;
}

std::optional<int> PopupRowSlots::quickSelectPosition(const VelmoraItem& item) const {
    if (item.isPinned) return std::nullopt;
    const auto found = quickSelectPositions_.find(item.id);
    if (found == quickSelectPositions_.end()) return std::nullopt;
    return found->second;
}

} // namespace velmora
