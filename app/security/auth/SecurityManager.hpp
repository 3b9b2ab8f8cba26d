#pragma once

#include "app/security/auth/AuthenticationService.hpp"
#include "app/security/validation/ContentValidationService.hpp"
#include "app/security/protection/ScreenWindowList.hpp"
#include "app/security/threats/DevicePostureModel.hpp"
#include "app/security/auth/RevealAuthenticating.hpp"
#include "app/security/SecurityLevel.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/Published.hpp"

#include <functional>
#include <memory>
#include <optional>

namespace velmora {

class Clock;
class ContentValidator;
class Executor;
class ThreatDetectionService;
class NotificationCenter;
class UserDefaults;

// The security services' one facade: owns the authentication service and the
// computer's security level. The level shows what this computer supports: with
// no biometry and no hardware key store here, its ceiling is `standard` when
// the data folder's disk is not encrypted and `high` when it is (or when that
// cannot be told). The administrator policy may ask for a level; it is granted
// up to the ceiling. The level is kept under "securityLevel".
//
// Bound to the main executor; the disk and key probes run on the background
// executor and report back to the main one.
class SecurityManager final : public RevealAuthenticating, public SecretKeyRevealAuthorizing {
public:
    struct Environment {
        Executor& main;
        // Where the blocking probes run.
        Executor& background;
        const Clock& clock;
        NotificationCenter& notificationCenter;
        UserDefaults& defaults;
        // The device-owner check; none: every authentication is refused.
        std::shared_ptr<BiometricPolicyEvaluating> evaluator;
        std::shared_ptr<AuthenticationAuditing> auditLogger;
        // Blocking: whether the data folder's disk is encrypted.
        std::function<FileVaultStatus()> diskEncryption;
        // Blocking: where the active key is kept (see currentKeyProtection).
        std::function<KeyProtectionState()> keyProtection;
        // Given by tests only: the capability check and the refinement do not
        // run, so no ceiling is known and the stored level stays. Nothing about
        // authentication changes.
        bool skipsCapabilityChecks{false};
        // The threat monitor; none: one is built here over `screen`.
        std::shared_ptr<ThreatDetectionService> threatService{};
        ScreenWindowList screen{};
        // What the content validation service checks with; none: the shared validator.
        const ContentValidator* validator{nullptr};
        // Told of each lockdown the authentication service makes; none: said once in the log.
        SecurityLockdownListener* lockdown{nullptr};
    };

    explicit SecurityManager(Environment environment);
    ~SecurityManager() override;
    SecurityManager(const SecurityManager&) = delete;
    SecurityManager& operator=(const SecurityManager&) = delete;

    static constexpr const char* securityLevelKey = "securityLevel";

    Published<SecurityLevel> securityLevel{SecurityLevel::standard};
    std::optional<SecurityLevel> capabilityCeiling() const { return capabilityCeiling_; }
    AuthenticationService& authService() { return *authService_; }
    ContentValidationService& validationService() { return *validationService_; }
    ThreatDetectionService& threatService() { return *threatService_; }
    bool threatDetectionEnabled() const;
    bool blockMaliciousContent() const { return validationService_->blockMaliciousContent(); }

    // The verdict on a captured copy: the result's `isValid`. A result with a
    // critical issue is reported to the threat monitor as suspicious activity
    // ("Critical validation issues: " and the number of all its issues).
    bool recordValidation(const ValidationResult& result);
    // At quit: forgets the threat history.
    void performSecureCleanup();
    std::shared_ptr<AuthenticationService> sharedAuthService() { return authService_; }

    // Grants `level` up to the ceiling, stores it and posts "securityLevelChanged"
    // (user info "level": the granted level's raw value).
    void updateSecurityLevel(SecurityLevel level);
    Task<bool> authenticateForReveal(AuthBoundary boundary) override;
    Task<bool> authenticateFresh(AuthBoundary boundary) override;

    // The disk encryption the refinement found; none until it has run.
    std::optional<FileVaultStatus> diskEncryptionStatus() const { return diskEncryptionStatus_; }
    // The refinement started by the constructor; none when it did not run.
    std::optional<JoinHandle<void>> refinement() const { return refinement_; }
    // Where the active key is kept, from what the key manager can tell: there is
    // no hardware key store here, so a key it can answer about is
    // `keychainOnlyNoEnclave`, and one it cannot (no key, keyring locked) `unknown`.
    static KeyProtectionState currentKeyProtection(std::optional<bool> activeKeyInLoginKeychain);

private:
    void assignSecurityLevel(SecurityLevel level);
    // The level in force until the disk-encryption probe answers, not stored: the probe's answer
    // is, and every launch holds this level again before it asks.
    void holdSecurityLevel(SecurityLevel level);
    void loadPersistedSettings();
    // Tells the services the level: the threat monitor runs from `high` up.
    void configureServices();
    void initializeSecurity();
    void checkSecurityCapabilities();
    Task<void> refineSecurityLevel(std::shared_ptr<bool> alive);

    Environment environment_;
    const Logger logger_{"Security"};
    std::shared_ptr<AuthenticationService> authService_;
    std::shared_ptr<ThreatDetectionService> threatService_;
    std::unique_ptr<ContentValidationService> validationService_;
    std::optional<SecurityLevel> capabilityCeiling_;
    std::optional<FileVaultStatus> diskEncryptionStatus_;
    std::optional<JoinHandle<void>> refinement_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace velmora
