#pragma once

#include <optional>
#include <string>

namespace velmora {

// The part of the open action panel that the popup's key handling reads and
// changes: the clip it is open for, its typed filter, its highlight and where
// the highlight came from, the pointer's hover anchor, and whether its
// right-click (pointer) menu is showing. The panel's catalogue of actions and
// the pointer menu's own state belong to the action panel's operations.
struct PopupActionPanelState {
    enum class SelectionSource { keyboard, pointer };
    struct HoverPolicy {
        std::optional<std::pair<double, double>> anchor;
        bool hasMoved = false;
        bool operator==(const HoverPolicy&) const = default;
    };

    std::string itemID;
    std::string filter;
    int selectedIndex = 0;
    SelectionSource selectionSource = SelectionSource::keyboard;
    HoverPolicy hoverPolicy;
    bool pointerHasTakenHighlight = false;
    bool showsPointerMenu = false;

    // The highlight back on the first action, from the keyboard, with no hover anchor.
    void highlightFirstFromKeyboard() {
        selectedIndex = 0;
        selectionSource = SelectionSource::keyboard;
        hoverPolicy = {};
    }

    bool operator==(const PopupActionPanelState&) const = default;
};

} // namespace velmora
