#pragma once

struct _XDisplay;

namespace velmora {

// Whether a compositing manager draws the desktop, so that the see-through parts of a window
// show what lies behind it. Without one (a bare X window manager such as openbox alone) they
// are black. On X11 a compositing manager owns the selection _NET_WM_CM_S<screen>; on any other
// platform (Wayland) the display server composites.
class DesktopCompositing {
public:
    // Asked of the application's own X connection; true off X11 and without a display.
    static bool isActive();
    // Asked of `display` for its default screen.
    static bool isActive(_XDisplay* display);
};

} // namespace velmora
