#pragma once

#include <string>

namespace velmora {

// Texts about the permission auto-paste needs.
struct AutoPastePermissionPane {
    // The tray icon's tooltip when no status badge applies: the product line,
    // with a hint to grant the permission while it is missing.
    static std::string statusItemTooltip(bool granted);
};

} // namespace velmora
