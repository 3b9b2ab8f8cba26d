#pragma once

#include "platform/foundation/Dates.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// One computer in the account's device registry.
struct AccountDevice {
    // As the server returned it. Compare device ids only through sameDevice:
    // the server may hand back another letter case than the one registered.
    std::string id;
    // The computer name sent at registration.
    std::string name;
    // The platform word sent at registration.
    std::string platform;
    // When the device last registered; absent when the server gave none or it did not read.
    std::optional<Date> lastSeen;

    friend bool operator==(const AccountDevice&, const AccountDevice&) = default;

    // The one form of a device id: trimmed of white space and line breaks, in
    // upper case, the form this computer's own id is made in. Registration and
    // revocation send this form.
    static std::string normalizedID(std::string_view id);
    // Whether `other` names this device: the normalised forms are equal.
    bool sameDevice(std::string_view other) const;
};

} // namespace velmora
