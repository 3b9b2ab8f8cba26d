#pragma once

namespace velmora {

// What the application delegate asks of security while the application starts and quits: the
// sensitive-program list's retired switch migrated, the security manager made, the monitor of
// screen recording and sharing started and stopped, the security manager's clean-up and the audit
// log's last writes. The real implementation is the container's SecurityParts.
class ShellSecurityServices {
public:
    virtual ~ShellSecurityServices() = default;

    virtual void migrateSensitiveAppListSwitch() = 0;
    // True when the security services started; false (logged) when this build has none.
    virtual bool initializeSecurity() = 0;
    // True when the monitor started.
    virtual bool startScreenObservation() = 0;
    virtual void stopScreenObservation() = 0;
    // The security manager's clean-up at quit.
    virtual void performSecureCleanup() = 0;
    // Returns once the audit log has written everything queued so far.
    virtual void drainAuditQueue() = 0;
};

} // namespace velmora
