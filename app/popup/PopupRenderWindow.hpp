#pragma once

#include <string>

namespace velmora {

// The rows the popup renders for one query: `base` is where the window
// starts, `size` how many rows it holds now, `query` the query key it was
// sized for (a new key brings the size back to `base`).
struct PopupRenderWindow {
    int base = 0;
    int size = 0;
    std::string query;

    bool operator==(const PopupRenderWindow&) const = default;
};

} // namespace velmora
