#pragma once

#include "app/security/audit/AuditExportPolicy.hpp"

#include <functional>
#include <memory>

namespace velmora {

class AccessControlManager;
class AdminPolicyManager;
class Clock;
class EnterpriseIntegrationManager;
class EnterprisePolicyManager;
class Executor;
class KeychainManager;
class OrganizationManager;
class RBACManager;
class SSOManager;
class SecurityAuditLogger;
class SecurityManager;
class UserDefaults;

// The administrator's policy and access control, as the container holds them: the managed policy,
// the one administrator policy manager (policy readers take its effective policy when they
// decide), the organizations and their roles, the enterprise policy, single sign-on and access
// control, each made on first use. Lives on the main executor.
class PolicyParts {
public:
    // Everything here outlives the parts; the audit log and the security manager are asked for
    // when a part that records to them or reads them is made.
    struct Inputs {
        Executor* main = nullptr;
        // Where the keychain is read, off main.
        Executor* background = nullptr;
        const Clock* clock = nullptr;
        UserDefaults* settings = nullptr;
        KeychainManager* keychain = nullptr;
        bool testingMode = false;
        std::function<SecurityAuditLogger&()> auditLogger;
        std::function<SecurityManager&()> securityManager;
    };
    static std::unique_ptr<PolicyParts> build(Inputs inputs);
    ~PolicyParts();
    PolicyParts(const PolicyParts&) = delete;
    PolicyParts& operator=(const PolicyParts&) = delete;

    AdminPolicyManager& adminPolicyManager();
    // What the audit export's authorisation reads ("isEnabled", "allowAuditExport",
    // "requireBiometricForExport"), from the effective policy at the moment of the call.
    AdminAuditExportPolicy adminAuditExportPolicy();
    EnterpriseIntegrationManager& enterpriseIntegrationManager();
    EnterprisePolicyManager& enterprisePolicyManager();
    AccessControlManager& accessControlManager();
    OrganizationManager& organizationManager();
    RBACManager& rbacManager();
    SSOManager& ssoManager();

    // The account-keys layer's policy hooks read the policy manager: the container removes them,
    // when the manager was made, as it begins to shut down.
    void removeAccountKeyHooks();

private:
    explicit PolicyParts(Inputs inputs);

    Inputs inputs_;
    std::unique_ptr<EnterpriseIntegrationManager> managedPolicy_;
    std::unique_ptr<AdminPolicyManager> adminPolicy_;
    std::unique_ptr<OrganizationManager> organizations_;
    std::unique_ptr<RBACManager> roles_;
    std::unique_ptr<EnterprisePolicyManager> enterprisePolicy_;
    std::unique_ptr<SSOManager> sso_;
    std::unique_ptr<AccessControlManager> accessControl_;
};

} // namespace velmora
