#pragma once

#include "platform/foundation/Logger.hpp"
#include "platform/runtime/Task.hpp"

#include <string>

namespace velmora {

// Asks the person at the computer to prove they own the account (their own
// password) before something protected is shown. `reason` is the text the
// prompt shows. The answer is true only when the owner was confirmed; a
// cancelled, failed or unavailable check answers false (it fails closed).
class DeviceOwnerAuthenticator {
public:
    virtual ~DeviceOwnerAuthenticator() = default;
    virtual Task<bool> authenticate(std::string reason) = 0;
};

// The authenticator until the desktop's password check is built: it never
// confirms anyone, and says so in the log the first time it is asked.
class DenyingDeviceOwnerAuthenticator final : public DeviceOwnerAuthenticator {
public:
    Task<bool> authenticate(std::string reason) override;

    int refusals() const { return refusals_; }

private:
    const Logger logger_{"DeviceOwnerAuthenticator"};
    bool logged_ = false;
    int refusals_ = 0;
};

} // namespace velmora
