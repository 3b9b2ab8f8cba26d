#pragma once

namespace velmora {

// Markers a write adds after its flavours, each with the data the convention gives it.
struct PasteboardWriteOptions {
    // Adds the concealed marker (empty data) and KDE's password-manager hint ("secret").
    bool concealed = false;
    // Adds the transient marker (empty data).
    bool transient = false;
};

} // namespace velmora
