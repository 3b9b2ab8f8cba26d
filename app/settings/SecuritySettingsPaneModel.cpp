/*
 * Turns the state of the security manager, its threat service, the settings store and two probes
 * into the values the Security pane draws, and writes the pane's switches back. The level,
 * monitoring and switch values are read live at each call, while probe results and the notice
 * title are kept as members. Probes run on the background executor and hand their results to main,
 * where storing one is followed by `announce`. Callbacks that may arrive late hold a weak
 * reference to `alive_` and do nothing once the model is gone.
 */
#include "app/settings/SecuritySettingsPaneModel.hpp"

#include "app/security/auth/SecurityManager.hpp"
#include "app/security/threats/ThreatDetectionService.hpp"
#include "app/settings/SettingsTab.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/runtime/Executor.hpp"

#include <stdexcept>

namespace velmora {

// Only the pointers used later without a check are required here; absent probes or notice
// functions are handled where they are used.
SecuritySettingsPaneModel::SecuritySettingsPaneModel(Environment environment) : environment_(std::move(environment)) {
    if (!environment_.main || !environment_.defaults || !environment_.securityManager) {
        throw std::invalid_argument("SecuritySettingsPaneModel needs the main executor, the settings and the "
                                    "security manager");
    }
    // Read once, so the title stays on this pane even after the notice is marked shown and no
    // longer pending.
    if (environment_.pendingRetirementNotice) retirementNotice_ = environment_.pendingRetirementNotice();
    SecurityManager& security = *environment_.securityManager;
    std::weak_ptr<bool> alive = alive_;
    // The published value is ignored, because a redraw asks the getters again. The lock keeps a
    // delivery queued on main from touching a destroyed model.
    auto redraw = [this, alive](const auto&) {
        if (alive.lock()) announce();
    };
    subscriptions_.push_back(security.securityLevel.subscribe(*environment_.main, redraw));
    subscriptions_.push_back(security.threatService().isMonitoring.subscribe(*environment_.main, redraw));
}

// `alive_` is the last member declared and so the first destroyed; from then on `lock` fails in
// the queued callbacks.
SecuritySettingsPaneModel::~SecuritySettingsPaneModel() { *alive_ = false; }

void SecuritySettingsPaneModel::announce() {
    if (changed_) changed_();
}

void SecuritySettingsPaneModel::appeared() {
    if (!environment_.background || !environment_.probeDiskEncryption || !environment_.probeKeyProtection) {
        logger_.error("The posture probes were not given: disk encryption and key storage stay unknown");
        return;
    }
    // The posted work takes copies of the probes and a reference to the executor, so it reads no
    // member off main; the main executor must outlive it.
    Executor& main = *environment_.main;
    std::weak_ptr<bool> alive = alive_;
    auto disk = environment_.probeDiskEncryption;
    auto key = environment_.probeKeyProtection;
    // FileVault first, then the key, one after the other, each result stored on main.
    environment_.background->post([this, alive, &main, disk, key] {
        const FileVaultStatus status = disk();
        // Posted before the key probe starts, so the disk row updates without waiting for a slow
        // key lookup.
        main.post([this, alive, status] {
            if (!alive.lock()) return;
            diskStatus_ = status;
            announce();
        });
        const KeyProtectionState protection = key();
        main.post([this, alive, protection] {
            if (!alive.lock()) return;
            keyProtection_ = protection;
            announce();
        });
    });
}

SecuritySettingsPaneModel::StatusValue SecuritySettingsPaneModel::threatMonitoring() const {
    ThreatDetectionService& threats = environment_.securityManager->threatService();
    if (threats.isMonitoring.get()) return {"Active", PostureSeverity::good};
    if (threats.threatDetectionEnabled()) return {"Signature check only", PostureSeverity::neutral};
    return {"Off", PostureSeverity::neutral};
}

std::string SecuritySettingsPaneModel::securityLevelText() const {
    const SecurityManager& security = *environment_.securityManager;
    // Tested before the level, which has a value even without a check and would otherwise be shown
    // as a verdict.
    if (!security.capabilityCeiling()) return "Not yet checked";
    switch (security.securityLevel.get()) {
    case SecurityLevel::standard:
        return "Standard";
    case SecurityLevel::high:
        return "High";
    case SecurityLevel::maximum:
        return "Hardware-backed";
    }
    return "Standard";
}

bool SecuritySettingsPaneModel::securityLevelIsPositive() const {
    return environment_.securityManager->securityLevel.get() == SecurityLevel::maximum;
}

bool SecuritySettingsPaneModel::threatDetectionEnabled() const {
    return environment_.securityManager->threatDetectionEnabled();
}

std::optional<std::string> SecuritySettingsPaneModel::threatDetectionNote() const {
    const SecurityManager& security = *environment_.securityManager;
    if (!threatDetectionEnabled() || environment_.securityManager->threatService().isMonitoring.get()) {
        return std::nullopt;
    }
    // The note names the level as the reason, so it needs a finished check that gave Standard.
    if (!security.capabilityCeiling() || security.securityLevel.get() != SecurityLevel::standard) return std::nullopt;
    return "On, but the debugger and recorder checks don't run: this computer's Security Level is Standard, and "
           "they run only at High.";
}

void SecuritySettingsPaneModel::setThreatDetectionEnabled(bool enabled) {
    environment_.securityManager->threatService().setThreatDetectionEnabled(enabled);
    announce();
}

bool SecuritySettingsPaneModel::hidesClipsWhileSharing() const {
    return environment_.defaults->boolForKey(hideClipsWhileSharingKey);
}

void SecuritySettingsPaneModel::setHidesClipsWhileSharing(bool hides) {
    environment_.defaults->set(hideClipsWhileSharingKey, hides);
    announce();
}

void SecuritySettingsPaneModel::markNoticeShown() {
    // Marks only a notice that is still pending, so a later pane starts without it.
    if (!environment_.pendingRetirementNotice || !environment_.pendingRetirementNotice()) return;
    if (environment_.markRetirementNoticeShown) environment_.markRetirementNoticeShown();
}

// The title is kept and nothing drawn changes, so there is no `announce`.
void SecuritySettingsPaneModel::retirementNoticeShown() { markNoticeShown(); }

void SecuritySettingsPaneModel::dismissRetirementNotice() {
    markNoticeShown();
    retirementNotice_.reset();
    announce();
}

void SecuritySettingsPaneModel::openHistoryAndStorage() {
    environment_.defaults->set(SettingsTabs::selectedTabKey, std::string(rawValue(SettingsTab::storage)));
}

} // namespace velmora
