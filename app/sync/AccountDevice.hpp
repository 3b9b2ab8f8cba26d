#pragma once

#include "platform/foundation/Dates.hpp"

#include <optional>
#include <string>

namespace velmora {

// One device of the user's account, as the account's device list gives it.
struct AccountDevice {
    // A UUID, as the device reported it.
    std::string id{};
    // The name the device reported; outside input, sanitised before it is shown.
    std::string name{};
    std::string platform{};
    std::optional<Date> lastSeen{};
    bool operator==(const AccountDevice&) const = default;
};

} // namespace velmora
