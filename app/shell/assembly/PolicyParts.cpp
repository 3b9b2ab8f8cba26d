/*
 * Builds the policy, organization, role, sign-on and access managers at first request and wires
 * them to each other and to the shell's services. Each accessor keeps what it made and returns the
 * same object from then on, and asking for one manager can bring others into being. Making the
 * admin policy also installs process-wide hooks for the account keys, which removeAccountKeyHooks
 * takes out again.
 */
#include "app/shell/assembly/PolicyParts.hpp"

#include "app/crypto/keychain/KeychainImplementation.hpp"
#include "app/crypto/keychain/KeychainManager.hpp"
#include "app/security/auth/SecurityManager.hpp"
#include "app/security/access/AccessControlManager.hpp"
#include "app/security/access/OrganizationManager.hpp"
#include "app/security/access/RBACManager.hpp"
#include "app/security/access/SSOManager.hpp"
#include "app/security/audit/SecurityAuditLogger.hpp"
#include "app/security/policy/AdminPolicyManager.hpp"
#include "app/security/policy/EnterpriseIntegrationManager.hpp"
#include "app/security/policy/EnterprisePolicyManager.hpp"
#include "core/account/unavailable/ICloudKeychainAvailability.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/ResumeOn.hpp"
#include "platform/runtime/Task.hpp"

namespace velmora {

std::unique_ptr<PolicyParts> PolicyParts::build(Inputs inputs) {
    return std::unique_ptr<PolicyParts>(new PolicyParts(std::move(inputs)));
}

PolicyParts::PolicyParts(Inputs inputs) : inputs_(std::move(inputs)) {}

PolicyParts::~PolicyParts() = default;

// The policy hook reads through this object, so it has to be removed before these parts go. Hooks
// are installed only together with the admin policy; if that was never made, the registry is left
// untouched.
void PolicyParts::removeAccountKeyHooks() {
    if (adminPolicy_) {
        AccountICloudKeychainPolicyRegistry::setIsAllowedByAdminPolicy({});
        AccountICloudKeychainPolicyRegistry::setHasSignedApplicationIdentifier({});
    }
}

EnterpriseIntegrationManager& PolicyParts::enterpriseIntegrationManager() {
    if (!managedPolicy_) managedPolicy_ = std::make_unique<EnterpriseIntegrationManager>();
    return *managedPolicy_;
}

AdminPolicyManager& PolicyParts::adminPolicyManager() {
    if (!adminPolicy_) {
        AdminPolicyManager::Environment environment{*inputs_.main, *inputs_.clock, *inputs_.settings};
        // Makes the managed-policy reader if needed. The enterprise policy is given the same one.
        environment.managed = &enterpriseIntegrationManager();
        environment.audit = &inputs_.auditLogger();
        environment.isTestProcess = inputs_.testingMode;
        // The level is read at each call, so the security manager is not asked for while the
        // policy is being built.
        environment.currentSecurityLevel = [this] { return inputs_.securityManager().securityLevel.get(); };
        environment.updateSecurityLevel = [this](SecurityLevel level) {
            inputs_.securityManager().updateSecurityLevel(level);
        };
        // Whatever the account-keys layer installs to run when the policy forbids cloud sync or
        // the cloud keychain; started on the main executor, not awaited.
        environment.onPolicyDisabled = [this] {
            // The hook is looked up when the policy forbids something, not now, so one installed
            // later is still found; with none installed nothing happens.
            if (auto hook = AccountICloudKeychainPolicyRegistry::onPolicyDisabled()) {
                // The hook is passed as a parameter because a coroutine keeps its parameters in
                // its own frame. A capture would live in the lambda object, which is gone once
                // this block ends while the spawned work may still be running.
                auto run = [](AccountICloudKeychainPolicyRegistry::PolicyDisabledHook work) -> Task<void> {
                    auto task = work();
                    co_await std::move(task);
                };
                auto task = run(std::move(hook));
                spawn(*inputs_.main, std::move(task));
            }
        };
        // Stored before the hooks are installed, because the first hook dereferences adminPolicy_.
        adminPolicy_ = std::make_unique<AdminPolicyManager>(std::move(environment));
        // The account-keys layer asks the policy through these hooks. There is no
        // code signing on this system: the build counts as signed.
        AccountICloudKeychainPolicyRegistry::setIsAllowedByAdminPolicy([this]() -> Task<bool> {
            // The caller may be on another thread; the policy is read only after the move to the
            // main executor.
            co_await resumeOn(*inputs_.main);
            co_return adminPolicy_->isICloudKeychainSyncAllowed();
        });
        AccountICloudKeychainPolicyRegistry::setHasSignedApplicationIdentifier([] { return true; });
    }
    return *adminPolicy_;
}

// Can be the call that first makes the admin policy, hooks included.
AdminAuditExportPolicy PolicyParts::adminAuditExportPolicy() { return adminPolicyManager().auditExportPolicy(); }

OrganizationManager& PolicyParts::organizationManager() {
    if (!organizations_) organizations_ = std::make_unique<OrganizationManager>(*inputs_.settings);
    return *organizations_;
}

// The roles are built on the organization manager, which is made first if nobody has asked for it
// yet.
RBACManager& PolicyParts::rbacManager() {
    if (!roles_) roles_ = std::make_unique<RBACManager>(organizationManager());
    return *roles_;
}

EnterprisePolicyManager& PolicyParts::enterprisePolicyManager() {
    if (!enterprisePolicy_) {
        // Building this environment also makes the admin policy, and with it installs the
        // account-key hooks.
        EnterprisePolicyManager::Environment environment{*inputs_.clock, *inputs_.settings, adminPolicyManager()};
        environment.managed = &enterpriseIntegrationManager();
        environment.organizations = &organizationManager();
        environment.audit = &inputs_.auditLogger();
        // Asked at each compliance check; the security manager is made on first use.
        environment.currentSecurityLevel = [this] { return inputs_.securityManager().securityLevel.get(); };
        enterprisePolicy_ = std::make_unique<EnterprisePolicyManager>(std::move(environment));
    }
    return *enterprisePolicy_;
}

SSOManager& PolicyParts::ssoManager() {
    if (!sso_) sso_ = std::make_unique<SSOManager>(*inputs_.settings, *inputs_.clock);
    return *sso_;
}

AccessControlManager& PolicyParts::accessControlManager() {
    if (!accessControl_) {
        AccessControlManager::Environment environment{*inputs_.main, *inputs_.clock};
        environment.audit = &inputs_.auditLogger();
        // Captures the keychain pointer alone, not this object, so the keychain must outlive the
        // access control. The reads are given the background executor below.
        environment.readKeychainItem = [keychain = inputs_.keychain](const std::string& account) {
            return keychain->retrieveData(account, false, false, KeychainImplementation::fileBased, false);
        };
        environment.keychainReads = inputs_.background;
        accessControl_ = std::make_unique<AccessControlManager>(std::move(environment));
    }
    return *accessControl_;
}

} // namespace velmora
