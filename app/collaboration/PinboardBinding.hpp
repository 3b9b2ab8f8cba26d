#pragma once

#include "app/collaboration/SharedPinboard.hpp"

#include <functional>

namespace velmora {

// The two-way binding a pinboard's windows edit their pinboard through. The browser makes it:
// `get` yields the pinboard it shows now, `set` takes an edited value (and hands it to the
// collaboration manager's local lists). Both are called on the main executor only.
struct PinboardBinding {
    std::function<SharedPinboard()> get;
    std::function<void(SharedPinboard)> set;
};

} // namespace velmora
