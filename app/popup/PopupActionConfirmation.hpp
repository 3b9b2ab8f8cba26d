#pragma once

#include <cstdint>
#include <string>

namespace velmora {

// The short message the popup shows after an action ("Copied", "Pinned",
// "Image saved", a warning). One that does not persist goes away by itself
// after a moment; one that persists stays until another banner replaces it,
// the popup hides or the window clears it.
struct PopupActionConfirmation {
    std::string message;
    // A second line, often the clip's preview or a file name; may be empty.
    std::string preview;
    // The symbol drawn beside the message.
    std::string symbolName;
    bool persists = false;

    bool operator==(const PopupActionConfirmation&) const = default;
};

// The last pin toggle, which the rows use to animate the pin. The generation
// makes two toggles of the same clip two different events.
struct PopupPinToggleEvent {
    std::string itemID;
    std::int64_t generation = 0;

    bool operator==(const PopupPinToggleEvent&) const = default;
};

} // namespace velmora
