/*
 * Fills the trailing column with at most one quick-paste indicator plus the pin button, and lets
 * hover or selection decide which of the two is shown.
 */
#include "app/popup/list/ClipboardPopupItemRow.hpp"

#include "app/design/VLColors.hpp"
#include "app/popup/chrome/PopupStyles.hpp"

namespace velmora {

PopupRowTrailing ClipboardPopupItemRow::trailing(const PopupItemRowState& state) const {
    PopupRowTrailing column;
    const std::string index = std::to_string(inputs_.index);
    // The slot chip wins over the number badge: a pinned clip with slot 2 and quick-select
    // position 5 shows slot 2. An unpinned clip ignores its slot and can still get the badge.
    if (item().isPinned && inputs_.slot) {
        column.indicator = PopupRowTrailing::Indicator::slotChip;
        column.number = *inputs_.slot;
        column.indicatorText = PopupStyles::pinSlotChipText(*inputs_.slot);
        column.indicatorIdentifier = "popup-item-row.pin-slot-" + index;
        column.indicatorAccessibilityLabel = "Pinned, quick-paste slot Ctrl Alt " + std::to_string(*inputs_.slot);
    } else if (inputs_.quickSelectPosition) {
        column.indicator = PopupRowTrailing::Indicator::numberBadge;
        column.number = *inputs_.quickSelectPosition;
        column.indicatorText = "Ctrl+" + std::to_string(*inputs_.quickSelectPosition);
        column.indicatorIdentifier = "popup-item-row.number-" + index;
        column.indicatorAccessibilityLabel = "Quick-paste Ctrl " + std::to_string(*inputs_.quickSelectPosition);
    }
    const bool engaged = state.isHovering || inputs_.isSelected;
    // Visibility and pinButtonActive use opposite values of the same flag, so the two never share
    // the column.
    column.indicatorVisible = column.indicator != PopupRowTrailing::Indicator::none && !engaged;
    column.pinSymbol = item().isPinned ? "pin.slash" : "pin";
    column.pinInk = item().isPinned ? PopupRowInk::of(VLAccent::pinned) : PopupRowInk::secondary();
    column.pinTooltip = item().isPinned ? "Unpin item" : "Pin item";
    column.pinButtonActive = engaged;
    return column;
}

} // namespace velmora
