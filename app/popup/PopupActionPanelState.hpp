#pragma once

#include "app/popup/PopupContextMenuState.hpp"
#include "app/popup/PopupGeometry.hpp"
#include "app/popup/PopupItemAction.hpp"

#include <optional>
#include <string>
#include <vector>

namespace velmora {

// The open action panel: the clip it is open for, every action it offers (in
// palette order), its typed filter, its highlight and where the highlight came
// from, the pointer's hover anchor, and the right-click (pointer) menu shown
// with it when it was opened at a point.
struct PopupActionPanelState {
    enum class SelectionSource { keyboard, pointer };
    using HoverPolicy = PopupActionHoverPolicy;

    std::string itemID;
    std::vector<PopupItemAction> allActions;
    std::string filter;
    // An index into actions(), not into allActions.
    int selectedIndex = 0;
    SelectionSource selectionSource = SelectionSource::keyboard;
    HoverPolicy hoverPolicy;
    bool pointerHasTakenHighlight = false;
    std::optional<PopupContextMenuState> pointerMenu;

    bool showsPointerMenu() const { return pointerMenu.has_value(); }

    // The actions the filter lets through: all of them for a filter that is
    // blank after trimming spaces and tabs, else those whose title contains
    // the trimmed filter, ignoring case.
    std::vector<PopupItemAction> actions() const;

    // The state with everything that only places the highlight reset (here
    // and in the pointer menu), for telling highlight moves from real changes.
    PopupActionPanelState withoutHighlight() const;

    // The highlight back on the first action, from the keyboard, with no hover anchor.
    void highlightFirstFromKeyboard() {
        selectedIndex = 0;
        selectionSource = SelectionSource::keyboard;
        hoverPolicy = {};
    }

    bool operator==(const PopupActionPanelState&) const = default;
};

} // namespace velmora
