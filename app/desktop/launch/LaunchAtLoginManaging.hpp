#pragma once

namespace velmora {

// Starting the application when the user logs in: the control the settings and onboarding
// screens use, faked in their tests.
class LaunchAtLoginManaging {
public:
    // enabled: registered and switched on; notFound: it cannot be registered here (the program's
    // own location or the place for the registration is unknown). requiresApproval is a
    // registration the system still has to allow; a desktop session asks for no approval, but the
    // screens keep their rule for it.
    enum class Status { notRegistered, enabled, requiresApproval, notFound };

    virtual ~LaunchAtLoginManaging() = default;

    virtual Status status() const = 0;
    bool isEnabled() const { return status() == Status::enabled; }
    bool requiresApproval() const { return status() == Status::requiresApproval; }
    // Registers unless it is enabled already; disable removes the registration. Both throw
    // LaunchAtLoginError, whose what() is the text for the user, when the change could not be
    // made; callers show it and read the state again.
    virtual void enable() = 0;
    virtual void disable() = 0;
    virtual void openSystemSettingsLoginItems() = 0;
};

} // namespace velmora
