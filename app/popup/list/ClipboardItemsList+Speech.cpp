/*
 * Reads a row's spoken title from a temporary row built on the same inputs as drawing.
 */
#include "app/popup/list/ClipboardItemsList.hpp"

#include "app/popup/list/ClipboardPopupItemRow.hpp"

namespace velmora {

std::optional<std::string> ClipboardItemsList::spokenLabel(int index) {
    if (itemAt(index) == nullptr) return std::nullopt;
    return ClipboardPopupItemRow(rowInputs(index)).accessibilityTitle();
}

} // namespace velmora
