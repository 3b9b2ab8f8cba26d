#pragma once

#include "app/model/color/RGBAColor.hpp"

#include <functional>

namespace velmora {

// The desktop's shared colour picker panel, as the colour manager drives it.
// There is one panel per process; all calls and callbacks happen on the main thread.
class ColorPanelPresenting {
public:
    using ColorChangedHandler = std::function<void(const RGBAColor&)>;
    using WillCloseHandler = std::function<void()>;

    virtual ~ColorPanelPresenting() = default;

    virtual void setColor(const RGBAColor& color) = 0;
    virtual RGBAColor color() const = 0;
    // Called with the new colour on every change, also while the user drags (continuous).
    virtual void setColorChangedHandler(ColorChangedHandler handler) = 0;
    // Called when the user closes the panel itself (its close button or Escape);
    // not called by orderOut().
    virtual void setWillCloseHandler(WillCloseHandler handler) = 0;
    // Shows the panel with its alpha control and colour-wheel mode and brings it to the front.
    virtual void makeKeyAndOrderFront() = 0;
    // Hides the panel.
    virtual void orderOut() = 0;
};

} // namespace velmora
