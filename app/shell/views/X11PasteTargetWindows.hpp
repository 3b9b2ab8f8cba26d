#pragma once

#include "app/capture/views/DesktopEntryResolver.hpp"
#include "app/shell/paste/PasteTargetWindows.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct xcb_connection_t;

namespace velmora {

// The paste target on X11: the window the window manager names in the root
// window's _NET_ACTIVE_WINDOW, with its WM_CLASS and _NET_WM_PID, its type (a
// desktop or a dock) and whether it is shown (mapped, not _NET_WM_STATE_HIDDEN), and its
// re-activation by a _NET_ACTIVE_WINDOW request (from a pager, so the window
// manager does not refuse it as focus stealing).
//
// The popup's shortcut reads the window in front before the popup is shown, so
// that read is one round trip to the X server: the facts of the window read
// last are asked for together with the active window, and a window's
// application is worked out once for the same window, process and WM_CLASS.
//
// The application's own connection (Qt's) serves it as well as one of its own:
// it selects no events, and only its requests with replies can fail (the
// activation request goes to the root window), so nothing of it reaches the
// events Qt reads there.
class X11PasteTargetWindows final : public PasteTargetWindows {
public:
    // None when the display cannot be opened.
    static std::unique_ptr<X11PasteTargetWindows> open(DesktopEntryResolver resolver, const char* displayName = nullptr);
    // On the application's connection to its display, kept open by Qt; none without one.
    static std::unique_ptr<X11PasteTargetWindows> forApplication(DesktopEntryResolver resolver);
    ~X11PasteTargetWindows() override;
    X11PasteTargetWindows(const X11PasteTargetWindows&) = delete;
    X11PasteTargetWindows& operator=(const X11PasteTargetWindows&) = delete;

    std::optional<PasteTargetWindow> activeWindow() override;
    bool isAlive(const PasteTargetWindow& window) override;
    bool isPutAway(const PasteTargetWindow& window) override;
    bool activate(const PasteTargetWindow& window) override;

private:
    struct Atoms {
        std::uint32_t activeWindow = 0;
        std::uint32_t wmPid = 0;
        std::uint32_t windowType = 0;
        std::uint32_t typeDesktop = 0;
        std::uint32_t typeDock = 0;
        std::uint32_t windowState = 0;
        std::uint32_t stateHidden = 0;
    };
    // Closes the connection when done with it if `owned`.
    static std::unique_ptr<X11PasteTargetWindows> onConnection(DesktopEntryResolver resolver,
                                                               xcb_connection_t* connection, int screenNumber,
                                                               bool owned);
    X11PasteTargetWindows(DesktopEntryResolver resolver, xcb_connection_t* connection, bool owned, std::uint32_t root,
                          Atoms atoms);

    // The replies to requests that have none (a window gone before its event
    // was sent) arrive as events; nothing else is selected here. Left alone
    // on the application's connection.
    void dropQueuedEvents();
    std::optional<std::string> bundleIDOf(const PasteTargetWindow& window);

    DesktopEntryResolver resolver_;
    xcb_connection_t* connection_;
    bool ownsConnection_;
    std::uint32_t root_;
    Atoms atoms_;
    // The window the last read found in front: the next read asks for its facts beside the active window.
    std::uint32_t lastWindow_ = 0;
    // The applications worked out lately, newest last: the desktop entry is looked for again only
    // for another window, process or WM_CLASS.
    struct Resolved {
        PasteTargetWindow facts;
        std::optional<std::string> bundleID;
    };
    std::vector<Resolved> resolved_;
};

} // namespace velmora
