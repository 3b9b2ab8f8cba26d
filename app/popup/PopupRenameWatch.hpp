#pragma once

namespace velmora {

// The watch for the rename field to appear in the window.
struct PopupRenameWatch {
    bool fieldIsInWindow = false;
    int armed = 0;
    double grace = 2.0;

    bool operator==(const PopupRenameWatch&) const = default;
};

} // namespace velmora
