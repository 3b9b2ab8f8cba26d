#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// One Xlib connection of our own. Protocol errors on it (a requestor window
// that vanished, a property that went away) are swallowed instead of ending
// the process as Xlib's default handler does; errors of other connections in
// the process still reach the handler that was installed before.
//
// Or another's connection, borrowed (the application's, which Qt opened):
// the same calls on it, which leave it open, its errors to its owner's handler.
class X11Display {
public:
    // nullptr: $DISPLAY. Throws std::runtime_error when the display cannot be opened.
    explicit X11Display(const char* name);
    struct Borrowed {};
    // `display` stays open, and must, as long as this lives.
    X11Display(Display* display, Borrowed);
    ~X11Display();
    X11Display(const X11Display&) = delete;
    X11Display& operator=(const X11Display&) = delete;

    Display* get() const { return display_; }
    Window root() const { return DefaultRootWindow(display_); }
    int fd() const { return ConnectionNumber(display_); }

    Atom atom(std::string_view name) const;
    // An unmapped 1×1 window of ours that reports property changes.
    Window createHelperWindow() const;
    // Names of atoms; an atom the server does not know gives an empty name.
    std::vector<std::string> atomNames(const std::vector<Atom>& atoms) const;

    // Waits until an event that `matches` arrives (other events are handed to
    // `other`, when given, or dropped), the deadline passes or `wake` (a descriptor,
    // when not -1) turns readable; false but for the event.
    bool waitForEvent(const std::function<bool(const XEvent&)>& matches, std::chrono::steady_clock::time_point deadline,
                      XEvent& event, const std::function<void(XEvent&)>& other = {}, int wake = -1) const;

    // A property of a window, read whole (at most `maxBytes`); nullopt when it
    // is missing or larger. Items are bytes for format 8 and 32-bit values,
    // held in longs, for format 32 (Xlib's convention).
    struct Property {
        Atom type = None;
        int format = 0;
        std::vector<unsigned char> bytes;
        std::vector<unsigned long> longs;
    };
    std::optional<Property> readProperty(Window window, Atom property, bool remove, std::size_t maxBytes) const;

private:
    Display* display_;
    bool owned_ = true;
};

} // namespace velmora
