#pragma once

#include "core/account/profile/AccountDevice.hpp"
#include "core/account/profile/DeviceRevokeOutcome.hpp"
#include "platform/runtime/Task.hpp"

#include <atomic>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

class EnrollmentContext;

// The account's list of computers, as the account facade runs it: this computer's registration
// in the background after a sign-in, an unlock or a sync pass, the list, the removal of one
// computer and the sign-out of the others. Owned by the facade and run on its queue; the only
// state it keeps is when this computer last registered.
class AccountDevicesFlow {
public:
    explicit AccountDevicesFlow(EnrollmentContext& context) : context_(context) {}
    AccountDevicesFlow(const AccountDevicesFlow&) = delete;
    AccountDevicesFlow& operator=(const AccountDevicesFlow&) = delete;

    // The platform this computer registers as, and the name used when it has none.
    static constexpr const char* devicePlatform = "Linux";
    static constexpr const char* fallbackDeviceName = "Linux";

    Task<std::vector<AccountDevice>> listDevices();
    Task<void> signOutOtherDevices();
    Task<DeviceRevokeOutcome> revokeDevice(std::string id);
    // Starts the background registration of this computer (cancelling one still running); the
    // caller does not wait. Every failure is silent.
    void scheduleDeviceRegistration(std::optional<std::string> expectedUserID);
    // A sync pass of the account completed: registers this computer again when its last
    // registration started `deviceSeenInterval` or longer ago, so the account's device list says
    // it was seen when it last synced rather than when it last signed in or unlocked.
    void noteSyncPassCompleted();
    static constexpr double deviceSeenInterval = 60.0; // seconds
    static std::optional<std::string> posixHostName();
    // The name this computer registers under, from the computer name and the host name.
    static std::string deviceName(const std::optional<std::string>& computerName,
                                  const std::optional<std::string>& hostName);

private:
    EnrollmentContext& context_;
    // When the last registration was scheduled, in seconds since the reference date; NaN: never.
    std::atomic<double> lastDeviceRegistrationAt_{std::numeric_limits<double>::quiet_NaN()};
};

} // namespace velmora
