/*
 * Builds the toolbar menu's fixed entries; the third holds no sheet, and that missing value, not
 * its empty title, makes isDivider() true.
 */
#include "app/collaboration/PinboardToolbarEntry.hpp"

namespace velmora {

std::vector<PinboardToolbarEntry> PinboardToolbarEntry::menu() {
    return {{"Create Pinboard", "plus.rectangle.on.folder", PinboardBrowserSheet::createPinboard},
            {"Join by Invitation", "person.badge.plus", PinboardBrowserSheet::joinPinboard},
            {"", "", std::nullopt},
            {"Collaboration Settings", "gearshape", PinboardBrowserSheet::collaborationSettings}};
}

} // namespace velmora
