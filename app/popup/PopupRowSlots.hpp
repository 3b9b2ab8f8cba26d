#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace velmora {

class ClipboardHistoryPolicy;
struct VelmoraItem;

// The numbers the popup's rows answer to: the history policy's quick-paste slots (1 to 9 to the
// pinned clips in pin order, then to the unpinned ones in the history's order) and the
// quick-select positions of the rows shown (1 to 9 among those not pinned). Worked out again by
// the rows at each build; read by the row drawing and the numbered pastes.
class PopupRowSlots {
public:
    struct SlotAssignment {
        int slot = 0;
        std::string itemID;
        bool operator==(const SlotAssignment&) const = default;
    };

    // The slots of the loaded clips, under the policy's order.
    void assignSlots(const std::vector<VelmoraItem>& clips, const ClipboardHistoryPolicy& policy);
    // The quick-select positions of the rows shown, and where the unpinned ones stand.
    void indexShownRows(const std::vector<VelmoraItem>& rows);

    const std::vector<SlotAssignment>& currentSlotAssignments() const { return currentSlotAssignments_; }
    std::optional<int> slot(const VelmoraItem& item) const;
    std::optional<int> quickSelectPosition(const VelmoraItem& item) const;
    // Where the shown clip at `position` (from 1) among those not pinned stands in the rows
    // shown, or none past their number.
    std::optional<std::size_t> unpinnedDisplayIndex(int position) const {
        if (position < 1 || static_cast<std::size_t>(position) > unpinnedIndexes_.size()) return std::nullopt;
        return unpinnedIndexes_[static_cast<std::size_t>(position - 1)];
    }

private:
    // The places in the rows shown of the clips not pinned, in order: the clips are not copied
    // again.
    std::vector<std::size_t> unpinnedIndexes_;
    // The quick-select positions (1 to 9) by id; an id shown again further down takes the later
    // place, and none past 9.
    std::unordered_map<std::string, int> quickSelectPositions_;
    std::vector<SlotAssignment> currentSlotAssignments_;
};

} // namespace velmora
