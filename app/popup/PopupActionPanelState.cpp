/*
 * Derives two views of an open action panel without changing it: the filtered list that
 * selectedIndex points into, and a copy stripped of its highlight for comparing states.
 */
#include "app/popup/PopupActionPanelState.hpp"

#include "app/popup/PopupItemActionCatalogue.hpp"
#include "app/search/SearchText.hpp"
#include "platform/foundation/Text.hpp"

namespace velmora {

std::vector<PopupItemAction> PopupActionPanelState::actions() const {
    const std::string needle = Text::trimmingSpaces(filter);
    if (needle.empty()) return allActions;
    std::vector<PopupItemAction> matches;
    // Palette order is kept; a needle no title contains gives an empty list, so callers must check
    // selectedIndex against this result.
    for (const PopupItemAction& action : allActions) {
        if (SearchText::localizedCaseInsensitiveContains(PopupItemActionCatalogue::title(action), needle)) {
            matches.push_back(action);
        }
    }
    return matches;
}

PopupActionPanelState PopupActionPanelState::withoutHighlight() const {
    PopupActionPanelState bare = *this;
    bare.highlightFirstFromKeyboard();
    bare.pointerHasTakenHighlight = false;
    if (bare.pointerMenu) {
        // A reference into the copy, so these resets never reach the live menu.
        PopupContextMenuState& menu = *bare.pointerMenu;
        menu.highlighted.reset();
        menu.highlightCameFromKeyboard = true;
        menu.hoverPolicy = {};
        menu.hitGeometry.reset();
        menu.hasMovedDuringSpringDrag = false;
        menu.hasEnteredMenuDuringSpringDrag = false;
    }
    return bare;
}

} // namespace velmora
