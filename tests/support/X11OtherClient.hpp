#pragma once

// Another program on the test's display: it presses keys with XTEST and can hold a key grab, as a
// second client of the X server. A file that includes this header includes the X11 headers too
// (it is compiled on its own).

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <initializer_list>
#include <iterator>

namespace velmora::testing {

class X11OtherClient {
public:
    X11OtherClient() : display_(XOpenDisplay(nullptr)) {}
    ~X11OtherClient() {
        if (display_) XCloseDisplay(display_);
    }
    X11OtherClient(const X11OtherClient&) = delete;
    X11OtherClient& operator=(const X11OtherClient&) = delete;

    Display* get() const { return display_; }

    // Presses the keys down in order and lets them go in reverse, as a person does a chord.
    void press(std::initializer_list<KeySym> keys) {
        for (const auto key : keys) XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, key), True, CurrentTime);
        for (auto it = std::rbegin(keys); it != std::rend(keys); ++it) {
            XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, *it), False, CurrentTime);
        }
        XSync(display_, False);
    }
    void grab(KeySym key, unsigned modifiers) {
        XGrabKey(display_, XKeysymToKeycode(display_, key), modifiers, DefaultRootWindow(display_), True, GrabModeAsync,
                 GrabModeAsync);
        XSync(display_, False);
    }
    void ungrab(KeySym key, unsigned modifiers) {
        XUngrabKey(display_, XKeysymToKeycode(display_, key), modifiers, DefaultRootWindow(display_));
        XSync(display_, False);
    }
    // Whether no client holds the whole keyboard now: this client takes it and lets it go at once.
    // Only for a moment when nobody else is about to take it (it would be refused meanwhile).
    bool keyboardIsFree() {
        const int result = XGrabKeyboard(display_, DefaultRootWindow(display_), False, GrabModeAsync, GrabModeAsync,
                                         CurrentTime);
        if (result == GrabSuccess) XUngrabKeyboard(display_, CurrentTime);
        XSync(display_, False);
        return result == GrabSuccess;
    }
    void setNumLock(bool on) {
        const unsigned mask = XkbKeysymToModifiers(display_, XK_Num_Lock);
        XkbLockModifiers(display_, XkbUseCoreKbd, mask, on ? mask : 0);
        XSync(display_, False);
    }

private:
    Display* display_;
};

} // namespace velmora::testing
