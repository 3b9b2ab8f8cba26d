/*
 * Makes the audit log, the authentication, the application lists and the screen observation on
 * first use, and holds them until quit. The audit log and the security manager need each other:
 * the manager records to the log, while the log's exports ask an authoriser that needs the
 * manager. The log is therefore made first with a forwarder that finds the authoriser only when an
 * export asks. Clean-up and stop calls act only on what already exists, and release lets go of the
 * authentication and audit objects.
 */
#include "app/shell/assembly/SecurityParts.hpp"

#include "app/capture/DontSaveAppList.hpp"
#include "app/capture/ExcludedBundleIDFilter.hpp"
#include "app/crypto/keychain/KeyRotationManager.hpp"
#include "app/crypto/keychain/MasterKeyAuditSink.hpp"
#include "app/security/auth/SecurityManager.hpp"
#include "app/security/audit/AuditError.hpp"
#include "app/security/auth/AuditExportAuthorizer.hpp"
#include "app/security/audit/AuditExportAuthorizing.hpp"
#include "app/security/audit/SecurityAuditLogger.hpp"
#include "app/security/auth/AuthenticationAuditing.hpp"
#include "app/security/auth/DeviceOwnerPolicyEvaluator.hpp"
#include "app/security/privacy/SensitiveAppList.hpp"
#include "app/security/protection/ScreenObservationMonitor.hpp"
#include "app/security/threats/DiskEncryptionProbe.hpp"
#include "app/security/validation/ContentValidator.hpp"
#include "platform/auth/PamDeviceOwnerCheck.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/foundation/MissingCollaborators.hpp"
#include "platform/runtime/SerialQueue.hpp"

#include <cstdlib>
#include <string>

#include <sys/resource.h>
#include <unistd.h>

namespace velmora {

namespace {

// The screen-observation checks read every process's name and the desktop's window list. The
// popup asks for one the moment it shows, and on a busy machine that check would take a share of
// the processors the window server, the window manager and the popup's first frame need then:
// its thread gives way to them. Its answer still comes well inside the monitor's two seconds.
constexpr int screenObservationCheckNiceness = 19;

// On Linux, setpriority with a thread id changes that one thread and not the whole process, so
// this must run on the thread that does the checks. 19 is the weakest nice value. A refusal is
// only logged, and the checks go on.
void lowerThisThreadsPriority(int niceness) {
    if (::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), niceness) != 0) {
        Logger("Security").debug("The screen-observation checks run at the usual priority: it could not be lowered");
    }
}

// The audit log is built before the security manager and the administrator policy its exports
// ask, so it holds this forwarder, which finds the standard authoriser when an export asks.
class ComposedAuditExportAuthorizer final : public AuditExportAuthorizing {
public:
    // Only stores the function; calling it here would ask for the security manager while the audit
    // log is still being made.
    explicit ComposedAuditExportAuthorizer(std::function<std::shared_ptr<AuditExportAuthorizing>()> resolve)
        : resolve_(std::move(resolve)) {}

    Task<void> authorize(std::string source) override {
        // This shared pointer lives in the coroutine's frame, so the authoriser stays alive across
        // the wait below even if release() drops the parts' own reference meanwhile.
        auto target = resolve_();
        // No authoriser means the export is refused with an error, never let through.
        if (!target) throw AuditError::exportFailed("the export's authorisation is not available");
        auto asked = target->authorize(std::move(source));
        // A refusal thrown by the real authoriser passes through this await to the exporter.
        co_await std::move(asked);
    }

private:
    std::function<std::shared_ptr<AuditExportAuthorizing>()> resolve_;
};

} // namespace

std::unique_ptr<SecurityParts> SecurityParts::build(Inputs inputs) {
    return std::unique_ptr<SecurityParts>(new SecurityParts(std::move(inputs)));
}

// The audit queue is made at once, not on first use, so the shutdown call needs no test for it.
SecurityParts::SecurityParts(Inputs inputs)
    : inputs_(std::move(inputs)), auditQueue_(std::make_unique<SerialQueue>("com.velmora.audit")) {}

SecurityParts::~SecurityParts() = default;

// --- the audit log --------------------------------------------------------------------------

SecurityAuditLogger& SecurityParts::auditLogger() { return *sharedAuditLogger(); }

// Makes the log once; later calls return the same shared object. The log's environment holds
// references to the keychain, the clock, the main executor and auditQueue_, so all of them must
// outlive it.
std::shared_ptr<SecurityAuditLogger> SecurityParts::sharedAuditLogger() {
    if (!audit_) {
        const auto& folder = inputs_.dataFolder;
        auto exportAuthorizer =
            std::make_shared<ComposedAuditExportAuthorizer>([this] { return auditExportAuthorizer(); });
        SecurityAuditLogger::Environment environment{folder / "AuditLogs",
                                                     folder / "AuditExports",
                                                     *inputs_.keychain,
                                                     true,
                                                     *auditQueue_,
                                                     *inputs_.main,
                                                     *inputs_.clock,
                                                     std::move(exportAuthorizer),
                                                     std::string()};
        audit_ = SecurityAuditLogger::create(std::move(environment));
        // The master key's events reach this log from now on.
        MasterKeyAuditSink::shared().setDestination(audit_);
    }
    return audit_;
}

std::shared_ptr<AuditExportAuthorizing> SecurityParts::auditExportAuthorizer() {
    if (!auditExportAuthorizer_) {
        // Makes sure audit_ is filled before it is passed on below. The security manager is made
        // as well if it was not yet, so a first export can build the whole authentication side.
        auditLogger();
        auditExportAuthorizer_ = AuditExportAuthorizer::standard(inputs_.adminAuditExportPolicy,
                                                                 sharedSecurityManager(), audit_, *inputs_.main);
    }
    return auditExportAuthorizer_;
}

void SecurityParts::drainAuditQueue() {
    // Waits for the work already queued by running an empty task behind it. Without a log there is
    // nothing to wait for. It must come before shutDownAuditQueue, while the queue still takes
    // work.
    if (audit_) auditQueue_->sync([] {});
}

void SecurityParts::shutDownAuditQueue() { auditQueue_->shutdown(); }

// --- authentication -------------------------------------------------------------------------

SecurityManager& SecurityParts::securityManager() { return *sharedSecurityManager(); }

std::shared_ptr<SecurityManager> SecurityParts::sharedSecurityManager() {
    if (!security_) {
        // A missing prompt is reported but does not stop the build: the evaluator is still made
        // and is given the empty prompt.
        if (!inputs_.passwordPrompt) {
            logger_.notice("No password prompt on this desktop: device-owner checks cannot be shown");
        }
        // The PAM configuration folder is the system's unless VELMORA_PAM_CONFIG_DIR names
        // another (a private test desktop gives its own "velmora" service there).
        PamDeviceOwnerCheck::Options pam;
        // An unset and an empty variable are treated alike: both leave the default folder in the
        // options.
        if (const char* folder = std::getenv("VELMORA_PAM_CONFIG_DIR"); folder != nullptr && *folder != '\0') {
            pam.configurationDirectory = folder;
            logger_.notice("Device-owner checks read the PAM configuration in {}", {pub(std::string(folder))});
        }
        auto evaluator = std::make_shared<DeviceOwnerPolicyEvaluator>(DeviceOwnerPolicyEvaluator::Environment{
            *inputs_.main, *inputs_.background, inputs_.passwordPrompt, std::make_shared<PamDeviceOwnerCheck>(pam)});
        // Needed before the environment below, which copies audit_ into the authentication
        // auditing; without this call the pointer could still be null.
        auditLogger();
        // The key protection closure captures this reference rather than the parts, so the key
        // rotation manager must outlive the security manager.
        KeyRotationManager& keyRotation = *inputs_.keyRotation;
        security_ = std::make_shared<SecurityManager>(SecurityManager::Environment{
            *inputs_.main, *inputs_.background, *inputs_.clock, *inputs_.notificationCenter, *inputs_.settings,
            std::move(evaluator), std::make_shared<AuditLoggerAuthenticationAuditing>(audit_),
            [folder = inputs_.dataFolder] { return DiskEncryptionProbe::detectBlocking(folder); },
            [&keyRotation] { return SecurityManager::currentKeyProtection(keyRotation.isActiveKeyInLoginKeychain()); },
            false, nullptr, inputs_.screenWindows, &ContentValidator::shared(inputs_.imageCodec),
            inputs_.securityLockdown});
    }
    return security_;
}

// Does nothing when no security manager was made, so a clean-up at quit does not build one just to
// clean it.
void SecurityParts::performSecureCleanup() {
    if (security_) security_->performSecureCleanup();
}

// --- privacy --------------------------------------------------------------------------------

SensitiveAppList& SecurityParts::sensitiveAppList() {
    if (!sensitiveApps_) {
        sensitiveApps_ =
            std::make_unique<SensitiveAppList>(*inputs_.settings, MonitoringPolicy::defaultSensitiveApps());
    }
    return *sensitiveApps_;
}

ExcludedBundleIDFilter& SecurityParts::excludedApplications() {
    if (!excludedApps_) excludedApps_ = std::make_unique<ExcludedBundleIDFilter>(*inputs_.settings);
    return *excludedApps_;
}

// --- screen observation ---------------------------------------------------------------------

ScreenObservationMonitor& SecurityParts::screenObservationMonitor() {
    // The tests on the two desktop functions only decide what is logged; the monitor is built even
    // when both are missing, and then works without those sources.
    if (screenObservation_) return *screenObservation_;
    const auto& windows = inputs_.screenWindows;
    MissingCollaborators missing;
    missing.note(static_cast<bool>(windows.windows), "the desktop's window list",
                 "capturing and sharing windows are not seen");
    missing.note(static_cast<bool>(windows.applications), "the running programs", "recorders are not seen");
    missing.report(logger_, "Screen observation");
    screenObservationQueue_ = std::make_unique<SerialQueue>("com.velmora.screen-observation.check");
    // Posted before the monitor exists, so it stands ahead of every check in the queue and the
    // first check already runs at the lowered priority.
    screenObservationQueue_->post([] { lowerThisThreadsPriority(screenObservationCheckNiceness); });
    // The monitor is given a reference to the queue, so the queue has to exist first and live
    // longer.
    screenObservation_ = std::make_unique<ScreenObservationMonitor>(
        ScreenObservationMonitor::Dependencies{.main = *inputs_.main,
                                               .checkQueue = *screenObservationQueue_,
                                               .popupVisibility = inputs_.popupVisibility,
                                               .signals = ScreenObservationMonitor::defaultSignals(windows),
                                               .backgroundCheck = ScreenObservationMonitor::backgroundCheck(windows)});
    return *screenObservation_;
}

// Goes through the getter, so the list is made here if nothing asked for it earlier.
void SecurityParts::migrateSensitiveAppListSwitch() { sensitiveAppList().migrateRetiredSwitch(); }

bool SecurityParts::initializeSecurity() {
    // Called for its effect: the security manager is made now, and the audit log with it, rather
    // than at the first check. The result is always true; a failed construction shows as an
    // exception.
    securityManager();
    return true;
}

bool SecurityParts::startScreenObservation() {
    screenObservationMonitor().start();
    return true;
}

void SecurityParts::stopScreenObservation() {
    // Leaves the monitor in place, and does not make one merely to stop it.
    if (screenObservation_) screenObservation_->stop();
}

void SecurityParts::release() {
    // The authoriser goes first because it was given both the security manager and the log, then
    // the manager, which records to the log. Each reset drops only this object's share, so an
    // object held elsewhere lives on. The application lists and the screen monitor stay until
    // destruction.
    auditExportAuthorizer_.reset();
    security_.reset();
    audit_.reset();
}

} // namespace velmora
