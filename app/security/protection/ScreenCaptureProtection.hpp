#pragma once

namespace velmora {

// Keeping the program's windows out of screenshots, recordings and screen
// sharing. X11 and Wayland have no per-window exclusion from capture, so on
// these desktops every request is refused; the first of the process says so in
// the log, and nothing is claimed to the user.
struct ScreenCaptureProtection {
    // Asks for a window to be kept out of captures. Returns whether it was;
    // the first request of the process that cannot be met logs a notice.
    static bool excludeFromScreenCapture();
};

} // namespace velmora
