/*
 * Decides whether an audit export may go ahead: authorize returns normally to permit it and throws
 * to refuse it. It asks the admin policy first, then whether the owner must authenticate, and only
 * then runs the authentication. The decision works purely through four injected operations, which
 * standard binds to the policy reader, the security manager and the audit log.
 */
#include "app/security/auth/AuditExportAuthorizer.hpp"

#include "app/security/audit/AuditError.hpp"
#include "app/security/audit/SecurityAuditLogger.hpp"
#include "app/security/auth/SecurityManager.hpp"
#include "platform/runtime/ResumeOn.hpp"

#include <stdexcept>

namespace velmora {

namespace {

// Hops to the main executor before calling policy, so the callback runs there whichever thread the
// export began on.
Task<AdminAuditExportPolicy> readExportPolicy(std::function<AdminAuditExportPolicy()> policy, Executor& main) {
    co_await resumeOn(main);
    co_return policy();
}

// A disabled policy restricts nothing: isEnabled false with allowAuditExport false still gives
// true. The flag counts only once the policy is enabled.
Task<bool> exportPolicyAllows(std::function<AdminAuditExportPolicy()> policy, Executor& main) {
    auto read = readExportPolicy(std::move(policy), main);
    const AdminAuditExportPolicy current = co_await std::move(read);
    co_return current.isEnabled ? current.allowAuditExport : true;
}

// Reads the policy anew instead of reusing the permission check's copy, so a change between the
// two reads takes effect here.
Task<bool> exportPolicyRequiresOwner(std::function<AdminAuditExportPolicy()> policy, Executor& main) {
    auto read = readExportPolicy(std::move(policy), main);
    const AdminAuditExportPolicy current = co_await std::move(read);
    co_return current.isEnabled&& current.requireBiometricForExport;
}

} // namespace

AuditExportAuthorizer::AuditExportAuthorizer(Operations operations) : operations_(std::move(operations)) {
    // An empty std::function would otherwise throw std::bad_function_call in the middle of an
    // authorisation.
    if (!operations_.isPolicyAllowed || !operations_.isBiometricRequired || !operations_.performBiometricAuth ||
        !operations_.logDenial) {
        throw std::invalid_argument("An audit export authoriser needs all four of its operations");
    }
}

Task<void> AuditExportAuthorizer::authorize(std::string source) {
    auto allowed = operations_.isPolicyAllowed();
    if (!co_await std::move(allowed)) {
        operations_.logDenial("admin_policy_denied", source);
        throw AuditError::exportFailed(policyDeniedMessage);
    }
    auto required = operations_.isBiometricRequired();
    // Finishing without an exception is the permission, so no prompt appears when authentication
    // isn't required.
    if (!co_await std::move(required)) co_return;

    bool authenticated = false;
    bool failedWithError = false;
    try {
        auto authentication = operations_.performBiometricAuth();
        authenticated = co_await std::move(authentication);
    } catch (const AuditError&) {
        // An AuditError keeps its own message for the caller and writes no denial entry; this
        // handler must stay ahead of the broader one.
        throw;
    } catch (const std::exception&) {
        failedWithError = true;
    }
    if (failedWithError) {
        operations_.logDenial("biometric_auth_error", source);
        throw AuditError::exportFailed(authenticationRequiredMessage);
    }
    // A false result means authentication ended without an error but did not succeed. The caller
    // gets the same message as for an error; only the logged reason differs.
    if (!authenticated) {
        operations_.logDenial("biometric_auth_declined", source);
        throw AuditError::exportFailed(authenticationRequiredMessage);
    }
}

// The lambdas share ownership of the manager and the log but hold main by reference, so the
// executor must outlive the returned authoriser.
std::shared_ptr<AuditExportAuthorizer> AuditExportAuthorizer::standard(std::function<AdminAuditExportPolicy()> policy,
                                                                       std::shared_ptr<SecurityManager> securityManager,
                                                                       std::shared_ptr<SecurityAuditLogger> auditLogger,
                                                                       Executor& main) {
    if (!policy || !securityManager || !auditLogger) {
        throw std::invalid_argument("The standard audit export authoriser needs the policy, the security manager and "
                                    "the audit log");
    }
    Operations operations;
    // Plain lambdas handing their captures to coroutines as parameters: the
    // tasks then own what they read.
    operations.isPolicyAllowed = [policy, &main] { return exportPolicyAllows(policy, main); };
    operations.isBiometricRequired = [policy, &main] { return exportPolicyRequiresOwner(policy, main); };
    // "Requires authentication" asks afresh: an earlier success is not reused.
    operations.performBiometricAuth = [securityManager] {
        return securityManager->authenticateFresh(AuthBoundary::exportAuditLog);
    };
    operations.logDenial = [auditLogger](const std::string& reason, const std::string& source) {
        // Picks the typed overload, which queues the event, so a refusal doesn't wait for the
        // audit file to be written.
        auditLogger->logSecurityEvent(
            SecurityAuditEvent::EventType::authorization,
            {{"action", "audit_export"}, {"decision", "denied"}, {"reason", reason}, {"source", source}});
    };
    return std::make_shared<AuditExportAuthorizer>(std::move(operations));
}

} // namespace velmora
