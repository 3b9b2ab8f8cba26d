#pragma once

namespace velmora {

// The login-item control the settings and onboarding screens use.
class LaunchAtLoginManaging {
public:
    virtual ~LaunchAtLoginManaging() = default;

    virtual bool isEnabled() const = 0;
    virtual bool requiresApproval() const = 0;
    // Both throw when the change could not be made; callers show the error
    // and read the state again.
    virtual void enable() = 0;
    virtual void disable() = 0;
    virtual void openSystemSettingsLoginItems() = 0;
};

} // namespace velmora
