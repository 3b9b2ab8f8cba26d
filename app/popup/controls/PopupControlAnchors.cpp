/*
 * Finds a toolbar control by focus target and forwards presses to it; isEnabled and press both go
 * through control(), so a destroyed or hidden control counts as absent.
 */
#include "app/popup/controls/PopupControlAnchors.hpp"

namespace velmora {

void PopupControlAnchors::mark(Target target, std::weak_ptr<PopupPressableControl> control) {
    slots_[target] = std::move(control);
}

std::shared_ptr<PopupPressableControl> PopupControlAnchors::control(Target target) const {
    const auto found = slots_.find(target);
    if (found == slots_.end()) return nullptr;
    // Locking gives the caller shared ownership, so the control cannot be destroyed midway through
    // a press.
    auto control = found->second.lock();
    if (!control || !control->isOnScreen()) return nullptr;
    return control;
}

bool PopupControlAnchors::isEnabled(Target target) const {
    const auto found = control(target);
    return found && found->isEnabled();
}

bool PopupControlAnchors::press(Target target) const {
    const auto found = control(target);
    if (!found || !found->isEnabled()) return false;
    return found->press();
}

} // namespace velmora
