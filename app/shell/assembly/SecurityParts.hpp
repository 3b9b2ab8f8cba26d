#pragma once

#include "app/security/audit/AuditExportPolicy.hpp"
#include "app/security/protection/ScreenWindowList.hpp"
#include "app/shell/ShellSecurityServices.hpp"
#include "app/shell/assembly/ShellPartsBasics.hpp"
#include "platform/foundation/Logger.hpp"

#include <functional>
#include <memory>

namespace velmora {

class AuditExportAuthorizing;
class DeviceOwnerPasswordPrompt;
class ExcludedBundleIDFilter;
class ImageCodec;
class ScreenObservationMonitor;
class SecurityAuditLogger;
class SecurityManager;
class SensitiveAppList;
class SerialQueue;

// Security, as the container holds it: the audit log on its own queue (made with the parts) and
// the standard authorisation of its exports, the one security manager of the process (level,
// device-owner checks over PAM, disk encryption, content validation), the privacy lists the
// capture reads (sensitive and excluded programs) and the one monitor of screen recording and
// sharing, each made on first use. Lives on the main executor.
class SecurityParts final : public ShellSecurityServices {
public:
    // Everything here outlives the parts; the administrator's policy is asked for when an audit
    // export is authorised.
    struct Inputs : ShellPartsBasics {
        // Asks the owner for their login password; none: no device-owner check can be shown
        // (guarded things stay closed).
        std::shared_ptr<DeviceOwnerPasswordPrompt> passwordPrompt;
        // The desktop's on-screen windows and running programs; empty where the window system
        // lists none (Wayland).
        ScreenWindowList screenWindows;
        // The image decoding the content validation reads pictures with; may be null.
        const ImageCodec* imageCodec = nullptr;
        // What the audit export's authorisation reads of the administrator's policy.
        std::function<AdminAuditExportPolicy()> adminAuditExportPolicy;
    };
    static std::unique_ptr<SecurityParts> build(Inputs inputs);
    ~SecurityParts() override;
    SecurityParts(const SecurityParts&) = delete;
    SecurityParts& operator=(const SecurityParts&) = delete;

    // The audit log; the master key's events reach it from the moment it is made.
    SecurityAuditLogger& auditLogger();
    std::shared_ptr<SecurityAuditLogger> sharedAuditLogger();
    // Audit exports: the standard authorisation (administrator policy, a fresh device-owner check).
    std::shared_ptr<AuditExportAuthorizing> auditExportAuthorizer();
    SecurityManager& securityManager();
    std::shared_ptr<SecurityManager> sharedSecurityManager();
    SensitiveAppList& sensitiveAppList();
    ExcludedBundleIDFilter& excludedApplications();
    ScreenObservationMonitor& screenObservationMonitor();

    // --- ShellSecurityServices ---
    // The retired switch of the sensitive-program list, moved into the list's settings.
    void migrateSensitiveAppListSwitch() override;
    // Makes the security manager; always true here.
    bool initializeSecurity() override;
    // Starts the monitor (made first), and stops it when it was made; the start is always true.
    bool startScreenObservation() override;
    void stopScreenObservation() override;
    // The security manager's clean-up at quit, when it was made.
    void performSecureCleanup() override;
    // Waits for the audit log's queued writes, when the log was made.
    void drainAuditQueue() override;

    // Quit, in the container's order: first the audit queue takes no more work, later the export
    // authorisation and the security manager go before the audit log they record to.
    void shutDownAuditQueue();
    void release();

private:
    explicit SecurityParts(Inputs inputs);

    Inputs inputs_;
    const Logger logger_{"AppDependencies"};
    std::unique_ptr<SerialQueue> auditQueue_;
    std::shared_ptr<SecurityAuditLogger> audit_;
    std::shared_ptr<AuditExportAuthorizing> auditExportAuthorizer_;
    std::shared_ptr<SecurityManager> security_;
    std::unique_ptr<SensitiveAppList> sensitiveApps_;
    std::unique_ptr<ExcludedBundleIDFilter> excludedApps_;
    std::unique_ptr<SerialQueue> screenObservationQueue_;
    std::unique_ptr<ScreenObservationMonitor> screenObservation_;
};

} // namespace velmora
