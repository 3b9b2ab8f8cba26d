#pragma once

// Key presses made through the X server's XTEST extension, as a person makes them.

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <initializer_list>
#include <iterator>
#include <string>

namespace velmora::testing {

// Presses the keys down in order and lets them go in reverse, as a person does a chord.
inline void pressChord(Display* display, std::initializer_list<KeySym> keys) {
    for (const auto key : keys) XTestFakeKeyEvent(display, XKeysymToKeycode(display, key), True, CurrentTime);
    for (auto it = std::rbegin(keys); it != std::rend(keys); ++it) {
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, *it), False, CurrentTime);
    }
    XSync(display, False);
}

// The server hands the keys to the window with the keyboard in the order they were made.
inline void typeText(Display* display, const std::string& text) {
    for (const char c : text) pressChord(display, {static_cast<KeySym>(static_cast<unsigned char>(c))});
}

} // namespace velmora::testing
