#pragma once

#include <optional>
#include <string>

namespace velmora {

// The row whose title is being edited in place, if any, and the counter the
// search field watches to take the keyboard back.
struct PopupRenameState {
    std::optional<std::string> itemID;
    int searchFocusRequest = 0;

    bool operator==(const PopupRenameState&) const = default;
};

} // namespace velmora
