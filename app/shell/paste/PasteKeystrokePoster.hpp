#pragma once

namespace velmora {

// One half of the paste keystroke: the V key pressed or released while
// exactly `modifiers` (KeyCombination's bits) are held.
struct PasteKeyEvent {
    bool down = true;
    unsigned modifiers = 0;
    bool operator==(const PasteKeyEvent&) const = default;
};

// Sends synthetic key events to the window in front (XTEST on X11). Main
// thread only.
class PasteKeystrokePoster {
public:
    virtual ~PasteKeystrokePoster() = default;
    // Posts the event with exactly its modifiers held (others the user still
    // holds are let go first). False when nothing could be posted: no display,
    // no XTEST, or the server refused the event.
    virtual bool post(const PasteKeyEvent& event) = 0;
};

} // namespace velmora
