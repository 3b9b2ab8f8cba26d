/*
 * Lets a keyboard press open a toolbar menu button it holds through a weak pointer; mark() creates
 * such a press and registers it for a focus target.
 */
#include "app/popup/views/PopupControlPress.hpp"

#include "app/popup/views/PopupMenuButton.hpp"

namespace velmora {

PopupControlPress::PopupControlPress(PopupMenuButton* button) : button_(button) {}

bool PopupControlPress::isOnScreen() const {
    return button_ && button_->isVisible() && button_->window() != nullptr && button_->window()->isVisible();
}

bool PopupControlPress::isEnabled() const { return button_ && button_->isEnabled(); }

bool PopupControlPress::press() {
    // A destroyed button reads as null here, so the press does nothing and reports false.
    if (!button_) return false;
    return button_->openMenu();
}

std::shared_ptr<PopupControlPress> PopupControlPress::mark(PopupControlAnchors& anchors,
                                                           PopupFocusOrder::Target target, PopupMenuButton* button) {
    auto press = std::make_shared<PopupControlPress>(button);
    anchors.mark(target, press);
    return press;
}

} // namespace velmora
