#pragma once

#include "app/security/audit/AuditExportAuthorizing.hpp"
#include "app/security/audit/AuditExportPolicy.hpp"

#include <functional>
#include <memory>
#include <string>

namespace velmora {

class SecurityAuditLogger;
class SecurityManager;

// Decides before an audit export whether it may run: the administrator policy
// can forbid audit exports and can require the device owner to authenticate
// afresh. Every refusal is recorded with its reason and the asking export's
// name, and thrown as an AuditError. Decides afresh at each call.
class AuditExportAuthorizer final : public AuditExportAuthorizing {
public:
    struct Operations {
        std::function<Task<bool>()> isPolicyAllowed;
        std::function<Task<bool>()> isBiometricRequired;
        std::function<Task<bool>()> performBiometricAuth;
        std::function<void(const std::string& reason, const std::string& source)> logDenial;
    };

    static constexpr const char* policyDeniedMessage = "Audit export is disabled by admin policy.";
    static constexpr const char* authenticationRequiredMessage = "Authentication required to export audit logs.";

    // Throws std::invalid_argument when an operation is missing.
    explicit AuditExportAuthorizer(Operations operations);

    // The standard operations: `policy` reads the administrator policy in
    // force (on the main executor), the owner authenticates afresh through the
    // security manager, and refusals go to the audit log.
    static std::shared_ptr<AuditExportAuthorizer> standard(std::function<AdminAuditExportPolicy()> policy,
                                                           std::shared_ptr<SecurityManager> securityManager,
                                                           std::shared_ptr<SecurityAuditLogger> auditLogger,
                                                           Executor& main);

    Task<void> authorize(std::string source) override;

private:
    Operations operations_;
};

} // namespace velmora
