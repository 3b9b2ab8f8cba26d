#pragma once

#include "app/popup/PopupActionPanelState.hpp"

#include <optional>
#include <string>

namespace velmora {

struct PopupItemAction;

// The action panel and the category picker as the parts over the list reach them: whether they
// are open, the open panel's highlighted action and shortcuts, and closing the panel to make
// room. The actions pane answers it.
class PopupListOverlays {
public:
    virtual ~PopupListOverlays() = default;

    // The open action panel; none when no panel is open.
    virtual const std::optional<PopupActionPanelState>& actionPanel() const = 0;
    virtual bool isCustomCategoryPickerShown() const = 0;
    virtual void closeActionPanel(bool animated) = 0;
    // Runs the highlighted row of the panel, or of its pointer menu.
    virtual void runSelectedAction() = 0;
    // Performs the action on the clip the panel is open for, then closes the panel.
    virtual void runPanelAction(const PopupItemAction& action) = 0;
    // The panel action whose shortcut is Ctrl+Shift and this one character.
    virtual std::optional<PopupItemAction> panelActionPrintingCommandShift(
        const std::optional<std::string>& characters) const = 0;
};

} // namespace velmora
