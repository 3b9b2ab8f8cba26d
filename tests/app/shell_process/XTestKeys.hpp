#pragma once

// Key presses and clicks made through the X server's XTEST extension, as a person makes them.

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <initializer_list>
#include <iterator>
#include <string>
#include <thread>

namespace velmora::testing {

// Presses the keys down in order and lets them go in reverse, as a person does a chord.
inline void pressChord(Display* display, std::initializer_list<KeySym> keys) {
    for (const auto key : keys) XTestFakeKeyEvent(display, XKeysymToKeycode(display, key), True, CurrentTime);
    for (auto it = std::rbegin(keys); it != std::rend(keys); ++it) {
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, *it), False, CurrentTime);
    }
    XSync(display, False);
}

// True when the server counts no key as held down, by any program.
inline bool noKeyHeld(Display* display) {
    char keys[32] = {};
    XQueryKeymap(display, keys);
    for (const char bits : keys) {
        if (bits != 0) return false;
    }
    return true;
}

// The server hands the keys to the window with the keyboard in the order they were made.
inline void typeText(Display* display, const std::string& text) {
    for (const char c : text) pressChord(display, {static_cast<KeySym>(static_cast<unsigned char>(c))});
}

// Moves the pointer to a point of the screen and clicks `button` there: the server has taken the
// move before the click (XSync), and the window below hears of the move before the press.
inline void clickAt(Display* display, int x, int y, unsigned button) {
    XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
    XSync(display, False);
    XTestFakeButtonEvent(display, button, True, CurrentTime);
    XTestFakeButtonEvent(display, button, False, CurrentTime);
    XSync(display, False);
}

} // namespace velmora::testing
