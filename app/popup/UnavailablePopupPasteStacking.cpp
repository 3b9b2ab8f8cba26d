/*
 * Refuses the multi-clip paste, the paste-stack chord and the paste-stack banners without doing
 * any work. Each override hands a label to one shared helper, which logs only the first refusal in
 * this object's life.
 */
#include "app/popup/UnavailablePopupPasteStacking.hpp"

namespace velmora {

void UnavailablePopupPasteStacking::refuse(const char* operation) {
    // One flag covers all operations: after a refused chord, a refused banner logs nothing.
    if (logged_) return;
    logged_ = true;
    logger_.notice("The popup's paste stack is unavailable; dropped {}", {pub(operation)});
}

void UnavailablePopupPasteStacking::submitShiftReturn() { refuse("multi-clip paste"); }
bool UnavailablePopupPasteStacking::handlePasteStackChord() {
    refuse("paste-stack chord");
    return false;
}
void UnavailablePopupPasteStacking::confirmPasteStackAppend(std::optional<long long>, std::optional<std::string>) {
    refuse("paste-stack banner");
}
void UnavailablePopupPasteStacking::confirmPasteStackEmpty() { refuse("paste-stack banner"); }
void UnavailablePopupPasteStacking::confirmPasteStackRefusedSecret(bool) { refuse("paste-stack banner"); }
void UnavailablePopupPasteStacking::confirmPasteStackEntryMissing() { refuse("paste-stack banner"); }

} // namespace velmora
