/*
 * Picks the tray tooltip; both variants open with the same product line, so keep them in step.
 */
#include "app/shell/AutoPastePermissionPane.hpp"

namespace velmora {

std::string AutoPastePermissionPane::statusItemTooltip(bool granted) {
    if (granted) return "Velmora — Secure Clipboard Manager";
    return "Velmora — Secure Clipboard Manager (grant Accessibility for optional auto-paste)";
}

} // namespace velmora
