#pragma once

#include <string>

namespace velmora {

// One statistic tile of a pinboard's header: a symbol, the figure already formatted, and what
// it counts. Drawn as given.
struct PinboardStatItem {
    std::string icon;
    std::string value;
    std::string label;

    bool operator==(const PinboardStatItem&) const = default;
};

} // namespace velmora
