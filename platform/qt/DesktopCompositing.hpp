#pragma once

#include <cstdint>

struct _XDisplay;
struct xcb_connection_t;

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
    // The manager's selection of the default screen of `display` (0 without a display).
    static std::uint32_t selection(_XDisplay* display);

    // The same question sent without waiting for its answer: answer() waits only for what has not
    // come back by then. Sent as a window is about to be mapped, the answer is in by the time the
    // window is first exposed (the server answers in order), and the map is not held up by it.
    class Pending {
    public:
        // Sent on the application's own X connection; answers true off X11 and without a display.
        Pending();
        // Sent on `connection` for the manager's `selection` (0: answers false).
        Pending(xcb_connection_t* connection, std::uint32_t selection);
        ~Pending();
        Pending(const Pending&) = delete;
        Pending& operator=(const Pending&) = delete;

        // Whether a manager owned the selection when the question was sent; read once, then kept.
        bool answer();

    private:
        void send(xcb_connection_t* connection, std::uint32_t selection);

        xcb_connection_t* connection_ = nullptr;
        unsigned int sequence_ = 0;
        bool waiting_ = false;
        bool answer_ = true;
    };
};

} // namespace velmora
