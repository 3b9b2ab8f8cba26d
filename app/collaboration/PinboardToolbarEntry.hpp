#pragma once

#include "app/collaboration/PinboardBrowserSheet.hpp"

#include <optional>
#include <string>
#include <vector>

namespace velmora {

// One entry of the browser's toolbar menu (shown as "ellipsis.circle"); a
// divider has no title and opens nothing.
struct PinboardToolbarEntry {
    std::string title;
    std::string symbol;
    std::optional<PinboardBrowserSheet> opens;

    bool isDivider() const { return !opens; }
    bool operator==(const PinboardToolbarEntry&) const = default;

    static constexpr const char* menuSymbol = "ellipsis.circle";
    // "Create Pinboard", "Join by Invitation", a divider, "Collaboration Settings".
    static std::vector<PinboardToolbarEntry> menu();
};

} // namespace velmora
