/*
 * Builds the authentication, threat and validation services and keeps them in step with one
 * security level. At launch the stored level is read, a high level is held in its place, and a
 * task then probes the disk off the main executor and settles both the level and its ceiling.
 * Later requests come in through updateSecurityLevel, which caps them at that ceiling. Reveal
 * requests are handed on to the authentication service.
 */
#include "app/security/auth/SecurityManager.hpp"

#include "app/security/validation/ContentValidator.hpp"
#include "app/security/threats/SecurityNotifications.hpp"
#include "app/security/threats/ThreatDetectionService.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/runtime/Executor.hpp"
#include "platform/runtime/ResumeOn.hpp"

namespace velmora {

SecurityManager::SecurityManager(Environment environment)
    : environment_(std::move(environment)),
      authService_(std::make_shared<AuthenticationService>(
          AuthenticationService::Environment{environment_.main, environment_.clock, environment_.evaluator,
                                             environment_.auditLogger, environment_.lockdown})) {
    threatService_ = environment_.threatService;
    // A threat service handed in by the environment is used as it is; one is built here just when
    // there is none.
    if (!threatService_) {
        // It waits for the level the launch holds: started at once, it swept the screen for the
        // default level, stopped at the stored one and swept again for the level held while the
        // disk is probed.
        threatService_ = std::make_shared<ThreatDetectionService>(
            ThreatDetectionService::Dependencies{environment_.defaults, environment_.notificationCenter,
                                                 environment_.main, environment_.clock, environment_.screen, false});
    }
    validationService_ = std::make_unique<ContentValidationService>(
        environment_.defaults, environment_.validator ? *environment_.validator : ContentValidator::shared());
    // Needs both the authentication and the threat service in place, because a stored level is
    // pushed to them at once through assignSecurityLevel.
    loadPersistedSettings();
    configureServices();
    initializeSecurity();
}

// Tells a refinement still in flight that the manager is gone; it checks this flag before it
// touches any member again.
SecurityManager::~SecurityManager() { *alive_ = false; }

// The level is set before configureServices runs, since that method reads it back from
// securityLevel.
void SecurityManager::assignSecurityLevel(SecurityLevel level) {
    securityLevel.set(level);
    environment_.defaults.set(securityLevelKey, DefaultsValue(std::string(rawValue(level))));
    configureServices();
}

void SecurityManager::holdSecurityLevel(SecurityLevel level) {
    securityLevel.set(level);
    configureServices();
}

// An unset or unknown text leaves the initial standard level. In an ordinary launch the loaded
// level is soon replaced by the held one, so it lasts just when the capability checks are skipped.
void SecurityManager::loadPersistedSettings() {
    const auto stored = environment_.defaults.stringForKey(securityLevelKey);
    if (!stored) return;
    if (const auto level = fromRawValue<SecurityLevel>(*stored)) assignSecurityLevel(*level);
}

void SecurityManager::configureServices() {
    authService_->configureAuthentication(securityLevel.get());
    // Constructed before the first level is assigned, so always present here.
    threatService_->setSecurityLevelAllowsMonitoring(securityLevel.get() != SecurityLevel::standard);
}

bool SecurityManager::threatDetectionEnabled() const { return threatService_->threatDetectionEnabled(); }

// The report does not alter the verdict: a result with a critical issue still returns its own
// isValid.
bool SecurityManager::recordValidation(const ValidationResult& result) {
    if (result.hasCriticalIssue()) {
        threatService_->recordSuspiciousActivity("Critical validation issues: " + std::to_string(result.issues.size()));
    }
    return result.isValid;
}

void SecurityManager::performSecureCleanup() {
    threatService_->clearThreatHistory();
    logger_.info("Secure cleanup performed");
}

void SecurityManager::initializeSecurity() {
    logger_.info("Initializing security subsystem");
    // Must come before the level test below: it holds the high level, so an ordinary launch starts
    // threat detection. With the checks skipped, the stored level decides instead.
    checkSecurityCapabilities();
    threatService_->releaseMonitoring();
    if (securityLevel.get() > SecurityLevel::standard) threatService_->startThreatDetection();
    logger_.info("Security initialized with level: {}", {pub(rawValue(securityLevel.get()))});
    if (environment_.skipsCapabilityChecks) return;
    // The task receives the alive flag as an argument, so it can tell later whether the manager
    // still exists.
    auto refining = refineSecurityLevel(alive_);
    refinement_ = spawn(environment_.main, std::move(refining));
}

void SecurityManager::checkSecurityCapabilities() {
    if (environment_.skipsCapabilityChecks) {
        logger_.debug("Test mode: skipping security capability checks");
        return;
    }
    // No biometry and no hardware key store on this platform: the names list is empty.
    logger_.info("Security capabilities: {} (disk encryption pending)", {pub("none")});
    // Set before the probe answers, so an early request for maximum, such as one from an
    // administrator policy, is granted as high rather than passing without a cap.
    capabilityCeiling_ = SecurityLevel::high;
    // Held, not stored: the settings file is written once the probe has answered, and only when
    // that level is not the one already stored (writing it here took the launch's main thread
    // through an fsync at every start).
    holdSecurityLevel(SecurityLevel::high);
}

Task<void> SecurityManager::refineSecurityLevel(std::shared_ptr<bool> alive) {
    // Keeping just a weak reference means the suspended task does not prolong the flag's life, so
    // the lock below fails once the manager is destroyed.
    std::weak_ptr<bool> weakAlive = alive;
    alive.reset();
    // Everything the background part needs is copied out here, because the manager may be
    // destroyed while the probes run. Between the first hop and the alive check no member may be
    // read.
    auto diskProbe = environment_.diskEncryption;
    auto keyProbe = environment_.keyProtection;
    Executor& main = environment_.main;
    co_await resumeOn(environment_.background);
    // A missing probe counts as undetermined, which keeps the high ceiling.
    const FileVaultStatus disk = diskProbe ? diskProbe() : FileVaultStatus::undetermined;
    const KeyProtectionState key = keyProbe ? keyProbe() : KeyProtectionState::unknown;
    // Back on the main executor before the flag is read, so that the check and the member writes
    // after it run where the manager lives.
    co_await resumeOn(main);
    const auto held = weakAlive.lock();
    if (!held || !*held) co_return;

    diskEncryptionStatus_ = disk;
    // Just a definite "off" lowers the ceiling. For example, off turns the held high into standard
    // and stores it, while undetermined leaves high in force.
    const SecurityLevel ceiling = disk == FileVaultStatus::off ? SecurityLevel::standard : SecurityLevel::high;
    capabilityCeiling_ = ceiling;
    if (securityLevel.get() != ceiling) {
        logger_.info("Security level refined to {} after disk encryption probe ({})",
                     {pub(rawValue(ceiling)), pub(caseName(disk))});
        assignSecurityLevel(ceiling);
    } else {
        // The level held while the probe ran stands: now it is stored.
        environment_.defaults.set(securityLevelKey, DefaultsValue(std::string(rawValue(ceiling))));
    }
    // The key's state is logged and has no effect on the level.
    logger_.debug("Active key protection: {}", {pub(caseName(key))});
    if (disk == FileVaultStatus::undetermined) {
        logger_.notice("Disk encryption status could not be determined; keeping the protective level rather than "
                       "assuming it is off (CLIP-376)");
    }
}

void SecurityManager::updateSecurityLevel(SecurityLevel level) {
    SecurityLevel granted = level;
    // With a ceiling of high, a request for maximum is granted as high and one for standard passes
    // unchanged. When no ceiling is known, the request is granted as asked.
    if (capabilityCeiling_ && level > *capabilityCeiling_) {
        granted = *capabilityCeiling_;
        logger_.notice(
            "Security level request {} exceeds this computer's capability ceiling {}; granting the ceiling. An "
            "admin policy can tighten the level but never raise it above what the hardware and the key's "
            "actual wrap state support (CLIP-515).",
            {pub(rawValue(level)), pub(rawValue(granted))});
    }
    assignSecurityLevel(granted);
    configureServices();
    logger_.info("Security level updated to: {}", {pub(rawValue(granted))});
    environment_.notificationCenter.post(SecurityNotifications::securityLevelChanged,
                                         {{"level", std::string(rawValue(granted))}});
}

Task<bool> SecurityManager::authenticateForReveal(AuthBoundary boundary) {
    // The local reference keeps the service alive until the answer arrives, even if the manager
    // goes away during the prompt.
    auto service = authService_;
    auto asked = service->authenticateForReveal(boundary);
    co_return co_await std::move(asked);
}

Task<bool> SecurityManager::authenticateFresh(AuthBoundary boundary) {
    auto service = authService_;
    auto asked = service->authenticateFresh(boundary);
    co_return co_await std::move(asked);
}

// Whether the optional holds true or false makes no difference; just its presence is tested.
KeyProtectionState SecurityManager::currentKeyProtection(std::optional<bool> activeKeyInLoginKeychain) {
    return activeKeyInLoginKeychain ? KeyProtectionState::keychainOnlyNoEnclave : KeyProtectionState::unknown;
}

} // namespace velmora
