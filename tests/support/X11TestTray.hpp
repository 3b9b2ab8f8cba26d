#pragma once

// A system tray of a test's own (the host side of the XEmbed tray protocol): it owns the tray
// selection of the screen, announces itself, counts the icons that ask to be docked and, when
// asked to, takes them into its window in the screen's top-right corner, where a click reaches
// them. A file that includes this header includes the X11 headers too (it is compiled on its own).

#include "tests/support/PollUntil.hpp"

#include <X11/Xlib.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

namespace velmora::testing {

class X11TestTray {
public:
    enum class Icons { counted, docked };

    // `displayName` empty: the test's DISPLAY.
    explicit X11TestTray(const std::string& displayName = {}, Icons icons = Icons::counted)
        : display_(XOpenDisplay(displayName.empty() ? nullptr : displayName.c_str())), icons_(icons) {
        if (!display_) throw std::runtime_error("cannot open the display " + displayName);
        const Window root = DefaultRootWindow(display_);
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        attributes.background_pixel = 0x444444;
        const int screenWidth = DisplayWidth(display_, DefaultScreen(display_));
        window_ = XCreateWindow(display_, root, screenWidth - 64, 0, 64, 32, 0, CopyFromParent, InputOutput,
                                CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
        if (icons_ == Icons::docked) XMapRaised(display_, window_);
        const Atom selection =
            XInternAtom(display_, ("_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(display_))).c_str(), False);
        opcode_ = XInternAtom(display_, "_NET_SYSTEM_TRAY_OPCODE", False);
        XSetSelectionOwner(display_, selection, window_, CurrentTime);
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = root;
        event.xclient.message_type = XInternAtom(display_, "MANAGER", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = CurrentTime;
        event.xclient.data.l[1] = static_cast<long>(selection);
        event.xclient.data.l[2] = static_cast<long>(window_);
        XSendEvent(display_, root, False, StructureNotifyMask, &event);
        XSync(display_, False);
    }
    ~X11TestTray() {
        XDestroyWindow(display_, window_);
        XCloseDisplay(display_);
    }
    X11TestTray(const X11TestTray&) = delete;
    X11TestTray& operator=(const X11TestTray&) = delete;

    // Handles the dock requests that arrived; how many there were so far.
    int dockRequests() {
        while (XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
            if (event.type != ClientMessage || event.xclient.message_type != opcode_ || event.xclient.data.l[1] != 0) {
                continue;
            }
            ++requests_;
            if (icons_ == Icons::docked) {
                icon_ = static_cast<Window>(event.xclient.data.l[2]);
                XReparentWindow(display_, icon_, window_, 0, 0);
                XResizeWindow(display_, icon_, 32, 32);
                XMapRaised(display_, icon_);
                XSync(display_, False);
            }
        }
        return requests_;
    }

    // Waits until an icon asked to be docked (and, when docking, is shown).
    bool waitForIcon(std::chrono::milliseconds timeout) {
        return pollUntil([this] { return dockRequests() > 0; }, timeout, std::chrono::milliseconds(20));
    }

    // The docked icon's centre on the screen.
    std::pair<int, int> iconCentre() const {
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates(display_, icon_, DefaultRootWindow(display_), 16, 16, &x, &y, &child);
        return {x, y};
    }

private:
    Display* display_;
    Icons icons_;
    Window window_ = 0;
    Window icon_ = 0;
    Atom opcode_ = 0;
    int requests_ = 0;
};

} // namespace velmora::testing
