#pragma once

#include <string>

namespace velmora {

// The popup's confirmation banner: what happened, the clip or detail it
// concerns, the symbol drawn beside it, and whether it stays until replaced.
struct PopupActionConfirmation {
    std::string message;
    std::string preview;
    std::string symbolName;
    bool persists = false;

    bool operator==(const PopupActionConfirmation&) const = default;
};

} // namespace velmora
