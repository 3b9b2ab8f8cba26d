/*
 * Refuses to start an edit or a rename, returning false each time, while refuse logs the first
 * attempt on this object and stays silent afterwards.
 */
#include "app/popup/UnavailablePopupInlineEditing.hpp"

namespace velmora {

void UnavailablePopupInlineEditing::refuse(const char* operation) {
    if (logged_) return;
    logged_ = true;
    logger_.notice("Inline editing is unavailable; refused %{public}s", {pub(operation)});
}

bool UnavailablePopupInlineEditing::editSelectedItem() {
    refuse("edit");
    return false;
}

bool UnavailablePopupInlineEditing::renameSelectedItem() {
    refuse("rename");
    return false;
}

} // namespace velmora
