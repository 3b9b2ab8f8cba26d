/*
 * Turns one paste key event, down or up, into fake key events on a lazily opened X11 connection.
 * Each post first makes sure of the connection and of XTEST, then looks up all keycodes, and only
 * then sends. The down half also clears other held modifiers, and the up half undoes the presses
 * in reverse order.
 */
#include "app/shell/views/X11PasteKeystrokePoster.hpp"

#include "app/desktop/hotkeys/KeyCombination.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/qt/X11Display.hpp"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace velmora {

std::unique_ptr<X11PasteKeystrokePoster> X11PasteKeystrokePoster::forDisplay(const char* displayName) {
    std::optional<std::string> name;
    if (displayName != nullptr) name = displayName;
    // The name is copied into the opener, which may run long after the caller's pointer is gone.
    return std::make_unique<X11PasteKeystrokePoster>([name = std::move(name)] {
        return std::make_unique<X11Display>(name ? name->c_str() : nullptr);
    });
}

X11PasteKeystrokePoster::X11PasteKeystrokePoster(Opener opener) : opener_(std::move(opener)) {}

X11Display* X11PasteKeystrokePoster::display() {
    if (display_) return display_.get();
    try {
        auto opened = opener_();
        int event = 0, error = 0, major = 0, minor = 0;
        hasXTest_ = XTestQueryExtension(opened->get(), &event, &error, &major, &minor) != 0;
        // Stored only after a successful open; when the opener throws, display_ stays null and the
        // next call tries again.
        display_ = std::move(opened);
    } catch (const std::runtime_error& error) {
        Logger("PasteHelper").error("The paste keystroke cannot be sent: {}", {pub(error.what())});
    }
    return display_.get();
}

// display() has to run first, since it is what fills in hasXTest_.
bool X11PasteKeystrokePoster::hasXTest() { return display() != nullptr && hasXTest_; }

X11PasteKeystrokePoster::~X11PasteKeystrokePoster() = default;

// Modifiers the user still holds (the shortcut that asked for the paste, say)
// would turn Ctrl+V into another chord: they are let go first.
void X11PasteKeystrokePoster::releaseHeldModifiersExcept(const unsigned char* wanted, int count) {
    Display* display = display_->get(); // open: post() opened it
    char keys[32] = {};
    XQueryKeymap(display, keys);
    XModifierKeymap* map = XGetModifierMapping(display);
    if (map == nullptr) return;
    // The map is eight rows, one per modifier, of max_keypermod keycodes each, with 0 for an empty
    // slot.
    for (int i = 0; i < 8 * map->max_keypermod; ++i) {
        const KeyCode code = map->modifiermap[i];
        // The keymap holds one bit per keycode: code 37 is byte 4, bit 5.
        if (code == 0 || (keys[code / 8] & (1 << (code % 8))) == 0) continue;
        if (std::find(wanted, wanted + count, code) != wanted + count) continue;
        XTestFakeKeyEvent(display, code, False, CurrentTime);
    }
    XFreeModifiermap(map);
}

bool X11PasteKeystrokePoster::post(const PasteKeyEvent& event) {
    if (!hasXTest()) return false;
    Display* display = display_->get();
    const KeyCode v = XKeysymToKeycode(display, XK_v);
    if (v == 0) return false;
    std::vector<unsigned char> modifiers;
    const std::pair<unsigned, KeySym> table[] = {{KeyCombination::control, XK_Control_L},
                                                 {KeyCombination::shift, XK_Shift_L},
                                                 {KeyCombination::alt, XK_Alt_L},
                                                 {KeyCombination::super, XK_Super_L}};
    // A modifier without a keycode ends the call here, before anything is sent, so no half chord
    // is left pressed.
    for (const auto& [bit, symbol] : table) {
        if ((event.modifiers & bit) == 0) continue;
        const KeyCode code = XKeysymToKeycode(display, symbol);
        if (code == 0) return false;
        modifiers.push_back(code);
    }
    bool sent = true;
    if (event.down) {
        releaseHeldModifiersExcept(modifiers.data(), static_cast<int>(modifiers.size()));
        // The call stands before "&& sent" so that a failure does not skip the remaining
        // modifiers; V is pressed only if all went through.
        for (const auto code : modifiers) sent = XTestFakeKeyEvent(display, code, True, CurrentTime) != 0 && sent;
        sent = sent && XTestFakeKeyEvent(display, v, True, CurrentTime) != 0;
    } else {
        sent = XTestFakeKeyEvent(display, v, False, CurrentTime) != 0;
        // Control+Shift goes down as Control, Shift, V and comes up as V, Shift, Control. Each
        // release is tried even after a failed one, lest a modifier stay down.
        for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it) {
            sent = XTestFakeKeyEvent(display, *it, False, CurrentTime) != 0 && sent;
        }
    }
    // Flushes the buffered events and waits until the server has processed them.
    XSync(display, False);
    return sent;
}

} // namespace velmora
