#pragma once

#include <chrono>

namespace velmora {

// Monotonic seconds, the clock of the popup's keyboard rules.
inline double popupUptime() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace velmora
