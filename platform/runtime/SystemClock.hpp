#pragma once

#include "platform/runtime/Clock.hpp"

namespace velmora {

// The real clocks of this computer.
class SystemClock final : public Clock {
public:
    std::chrono::system_clock::time_point wallNow() const override;
    std::chrono::steady_clock::time_point monotonicNow() const override;
    std::chrono::nanoseconds uptime() const override;
};

} // namespace velmora
