#pragma once

#include <string>
#include <utility>

namespace velmora {

// The guarded action waiting for re-authentication. revokeDevice and signOutOtherDevices need a
// "sessions" window, regenerateEmergencyKit a "keys" window.
struct ReauthAction {
    enum class Kind { revokeDevice, signOutOtherDevices, regenerateEmergencyKit };
    Kind kind = Kind::signOutOtherDevices;
    std::string deviceID{}; // revokeDevice only
    static ReauthAction revokeDevice(std::string id) { return {Kind::revokeDevice, std::move(id)}; }
    static ReauthAction signOutOtherDevices() { return {Kind::signOutOtherDevices, {}}; }
    static ReauthAction regenerateEmergencyKit() { return {Kind::regenerateEmergencyKit, {}}; }
    friend bool operator==(const ReauthAction&, const ReauthAction&) = default;
};

} // namespace velmora
