#pragma once

#include "core/account/profile/AccountDevice.hpp"
#include "core/account/profile/DeviceRevokeOutcome.hpp"
#include "platform/runtime/Task.hpp"

#include <string>
#include <vector>

namespace velmora {

// The account's registry of computers. Failures are AccountProfileError, the
// re-authentication refusal of a revoke is AccountAuthError reauthRequired, and
// the executor's own failures pass through unchanged. Implementations may be
// called from several tasks at once.
class AccountDeviceStore {
public:
    virtual ~AccountDeviceStore() = default;

    // Adds this device, or updates the row with the same id.
    virtual Task<void> registerDevice(std::string id, std::string name, std::string platform,
                                      std::string accessToken) = 0;
    // The account's devices, newest first, in the server's order.
    virtual Task<std::vector<AccountDevice>> list(std::string accessToken) = 0;
    // Asks the server to sign the device out.
    virtual Task<DeviceRevokeOutcome> revoke(std::string id, std::string accessToken) = 0;
};

} // namespace velmora
