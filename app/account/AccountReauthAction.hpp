#pragma once

#include <string>
#include <utility>

namespace velmora {

// The guarded action waiting for re-authentication. revokeDevice and signOutOtherDevices need a
// "sessions" window, regenerateEmergencyKit a "keys" window.
struct AccountReauthAction {
    enum class Kind { revokeDevice, signOutOtherDevices, regenerateEmergencyKit };
    Kind kind = Kind::signOutOtherDevices;
    std::string deviceID{}; // revokeDevice only
    static AccountReauthAction revokeDevice(std::string id) { return {Kind::revokeDevice, std::move(id)}; }
    static AccountReauthAction signOutOtherDevices() { return {Kind::signOutOtherDevices, {}}; }
    static AccountReauthAction regenerateEmergencyKit() { return {Kind::regenerateEmergencyKit, {}}; }
    friend bool operator==(const AccountReauthAction&, const AccountReauthAction&) = default;
};

} // namespace velmora
