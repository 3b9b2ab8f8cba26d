#pragma once

#include "app/desktop/hotkeys/KeyCombination.hpp"

#include <cstdint>
#include <functional>

namespace velmora {

// Takes key combinations for the whole desktop and reports their release.
// Implemented over the X server's passive key grabs; a combination another
// program already holds cannot be taken and is reported as such.
class HotkeyGrabber {
public:
    enum class GrabResult { grabbed, takenByAnotherProgram, unknownKey };

    virtual ~HotkeyGrabber() = default;
    virtual GrabResult grab(const KeyCombination& combination) = 0;
    virtual void ungrab(const KeyCombination& combination) = 0;
    // Called on the main thread when a grabbed combination's key is released.
    virtual void setReleaseHandler(std::function<void(const KeyCombination&)> handler) = 0;

    // The press of a combination `holds` says yes to takes the whole keyboard for the application:
    // keys typed after it are kept until `handHeldKeysTo` gives them to the window that now holds
    // the keyboard, or `releaseHeldKeyboard` drops them. A grabber that takes no keyboard has
    // nothing to keep.
    virtual void setKeyboardHold(std::function<bool(const KeyCombination&)> holds) { (void)holds; }
    virtual void handHeldKeysTo(std::uint64_t window) { (void)window; }
    virtual void releaseHeldKeyboard() {}
};

} // namespace velmora
