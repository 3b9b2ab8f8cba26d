#pragma once

#include "app/security/protection/ScreenWindowList.hpp"
#include "platform/runtime/Mutex.hpp"

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace velmora {

class X11Display;

// The on-screen windows of an X11 desktop and the user's running programs,
// for the screen observers.
//
// Windows: the window manager's client list (_NET_CLIENT_LIST), or without a
// window manager the root's mapped children; only windows that are viewable
// count. A window's owner is its WM_CLASS class name, its name _NET_WM_NAME,
// else WM_NAME.
//
// Running applications: the process names (/proc/<pid>/comm) of this user's
// processes. Process names rather than window classes, because a recorder can
// record with no window on screen (OBS hidden in the tray, a command-line
// recorder in a terminal), and then no window class gives it away.
//
// Thread-safe: one connection, used under a lock; its own, or the
// application's (Qt's), on which it selects no events and whose errors Qt's
// handler takes (a window gone between the list and its attributes).
class X11WindowList {
public:
    // Nothing when the display cannot be opened (no X11 session, as on Wayland).
    static std::unique_ptr<X11WindowList> open(const char* displayName = nullptr);
    // On the application's connection to its display; nothing without one.
    static std::unique_ptr<X11WindowList> forApplication();
    ~X11WindowList();

    std::optional<std::vector<WindowDescription>> windows() const;
    static std::vector<RunningApplication> runningApplications();

    // The seams over this list; the list must outlive them.
    ScreenWindowList seams() const;

private:
    explicit X11WindowList(std::unique_ptr<X11Display> display);

    std::unique_ptr<X11Display> display_ PT_GUARDED_BY(mutex_);
    mutable Mutex mutex_;
};

} // namespace velmora
