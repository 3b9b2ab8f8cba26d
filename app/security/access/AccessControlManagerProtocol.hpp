#pragma once

#include "app/security/auth/AuthenticationFrequency.hpp"

namespace velmora {

// The two authentication settings that the view models mirror into the access
// control manager.
class AccessControlManagerProtocol {
public:
    virtual ~AccessControlManagerProtocol() = default;

    virtual bool requiresAuthenticationSetting() const = 0;
    virtual void setRequiresAuthentication(bool value) = 0;
    virtual AuthenticationFrequency authenticationFrequencySetting() const = 0;
    virtual void setAuthenticationFrequency(AuthenticationFrequency value) = 0;
};

} // namespace velmora
