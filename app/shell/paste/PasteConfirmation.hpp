#pragma once

namespace velmora {

class NotificationCenter;

// The notice that tells whether a paste was performed: "pasteConfirmationRequested"
// with "success". The shell shows it.
struct PasteConfirmation {
    static void post(bool success, NotificationCenter& center);
    // On the default centre.
    static void post(bool success);
};

} // namespace velmora
