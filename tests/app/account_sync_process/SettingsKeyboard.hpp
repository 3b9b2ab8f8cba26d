#pragma once

// The keyboard of a person at an instance's settings window (and the windows over it): typing with
// Shift where a character needs it, and moving the focus by Tab to a named control, as the window
// logs each move at debug level ("Settings focus on <name>").
// Google Test comes before the X11 headers, whose macros it would trip over.

#include <gtest/gtest.h>

#include "tests/app/shell_peer_process/PeerInstance.hpp"

#include <string>
#include <thread>

namespace velmora::testing {

inline constexpr const char* settingsFocusMarker = "Settings focus on ";

// Types `text` as a person would, with Shift for the characters that need it ("@", capitals).
inline void typeShifted(Display* display, const std::string& text) {
    const KeyCode shift = XKeysymToKeycode(display, XK_Shift_L);
    for (const char c : text) {
        const auto symbol = static_cast<KeySym>(static_cast<unsigned char>(c));
        const KeyCode code = XKeysymToKeycode(display, symbol);
        int perCode = 0;
        KeySym* mapped = XGetKeyboardMapping(display, code, 1, &perCode);
        const bool shifted = perCode > 1 && mapped[0] != symbol && mapped[1] == symbol;
        XFree(mapped);
        if (shifted) XTestFakeKeyEvent(display, shift, True, CurrentTime);
        XTestFakeKeyEvent(display, code, True, CurrentTime);
        XTestFakeKeyEvent(display, code, False, CurrentTime);
        if (shifted) XTestFakeKeyEvent(display, shift, False, CurrentTime);
        // The server hands the keys to the window with the keyboard in the order they were made.
        XSync(display, False);
    }
}

// The control the instance's settings window last said has the keyboard focus.
inline std::string focusedControl(const PeerInstance& instance) {
    const std::string marker = settingsFocusMarker;
    const std::string line = instance.lastLineContaining(marker);
    const auto at = line.find(marker);
    return at == std::string::npos ? std::string() : line.substr(at + marker.size());
}

// Presses `key` (Tab unless told) in the settings window and the sheets over it until `name` has
// the focus and keeps it: a match counts only once no further move follows it within 400 ms (on a
// loaded machine the line of one press can come after the wait for it gave up).
inline bool focusOn(PeerInstance& instance, const std::string& name, KeySym key = XK_Tab) {
    const std::string marker = settingsFocusMarker;
    if (focusedControl(instance) == name) return true;
    auto seen = instance.count(marker);
    for (int press = 0; press < 80; ++press) {
        pressKeys(instance.display(), {key});
        if (!instance.waitForLine(marker, 5s, seen + 1)) continue;
        seen = instance.count(marker);
        if (focusedControl(instance) != name) continue;
        if (!instance.waitForLine(marker, 400ms, seen + 1) && focusedControl(instance) == name) return true;
        seen = instance.count(marker);
    }
    return false;
}

// From the Account & Sync tab's "Sign In": the account window's address step, `email` typed into
// its field, then on to the credentials step's master password.
inline void typeTheAddressFromTheTab(PeerInstance& instance, const std::string& email) {
    ASSERT_TRUE(focusOn(instance, "Sign In")) << instance.output();
    pressKeys(instance.display(), {XK_space});
    ASSERT_TRUE(focusOn(instance, "Email")) << instance.output();
    typeShifted(instance.display(), email);
    pressKeys(instance.display(), {XK_Return});
    ASSERT_TRUE(focusOn(instance, "Master password")) << instance.output();
}

// The credentials step, its master password field focused: `password`, then `secretKey` in the
// Secret Key field, sent with Return.
inline void typeTheCredentials(PeerInstance& instance, const std::string& password, const std::string& secretKey) {
    typeShifted(instance.display(), password);
    ASSERT_TRUE(focusOn(instance, "Secret Key")) << instance.output();
    typeShifted(instance.display(), secretKey);
    pressKeys(instance.display(), {XK_Return});
}

} // namespace velmora::testing
