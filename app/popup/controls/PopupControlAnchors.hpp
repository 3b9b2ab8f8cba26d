#pragma once

#include "app/popup/PopupFocusOrder.hpp"

#include <map>
#include <memory>

namespace velmora {

// A toolbar control the keyboard can press: a menu that opens, a choice that
// moves on. The views layer gives each control one of these.
class PopupPressableControl {
public:
    virtual ~PopupPressableControl() = default;
    // Shown in a window that is itself shown (hidden controls are never pressed).
    virtual bool isOnScreen() const = 0;
    virtual bool isEnabled() const = 0;
    // Opens the menu (or moves the choice on); false when the control refused.
    virtual bool press() = 0;
};

// The popup's registry of pressable toolbar controls, by focus target: Space on
// a focused control presses the real control through it. The registry holds
// no control alive; a control that went away simply answers none. A later mark
// for the same target replaces the earlier one. Main thread only.
class PopupControlAnchors {
public:
    using Target = PopupFocusOrder::Target;

    void mark(Target target, std::weak_ptr<PopupPressableControl> control);
    // The control marked for the target while it is alive and on screen.
    std::shared_ptr<PopupPressableControl> control(Target target) const;
    // Whether a control is found for the target and takes presses.
    bool isEnabled(Target target) const;
    // Presses it; false when nothing was found or the control refused.
    bool press(Target target) const;

private:
    std::map<Target, std::weak_ptr<PopupPressableControl>> slots_;
};

} // namespace velmora
