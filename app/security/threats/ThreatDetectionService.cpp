/*
 * Keeps the set of active threats, grades it into a level and announces each handled threat. Three
 * conditions gate the monitoring: the user's switch, the allowance of the security level and the
 * initial hold; a change to one of them goes through reconcileMonitoring, which starts or stops
 * the timer. While it runs, a repeating tick compares the running applications with the last sweep
 * and looks through the windows again when needed. Findings from the tick and from outside callers
 * meet in handleThreat, which updates the set first, then the level, then the history and the
 * notification.
 */
#include "app/security/threats/ThreatDetectionService.hpp"

#include "app/security/threats/SecurityNotifications.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/runtime/Clock.hpp"
#include "platform/runtime/Executor.hpp"

#include <algorithm>
#include <array>
#include <functional>

namespace velmora {

namespace {

// Names that give a screen recorder away in a window's owner or title, in any
// letter case: the recorders of both worlds people run on Linux desktops.
constexpr std::array<const char*, 12> threatRecordingIndicators{"screencaptureui",
                                                                "Screen Recording",
                                                                "QuickTime Player",
                                                                "OBS",
                                                                "ScreenFlow",
                                                                "Camtasia",
                                                                "Loom",
                                                                "CleanShot",
                                                                "SimpleScreenRecorder",
                                                                "Kazam",
                                                                "vokoscreen",
                                                                "Kooha"};

struct ThreatTexts {
    const char* details;
    const char* furtherLogLine; // nullptr: none
};

// The details text goes into the history entry. The second text is logged on every handling of the
// threat, repeated ones included.
ThreatTexts threatTexts(SecurityThreat threat) {
    switch (threat) {
    case SecurityThreat::screenRecordingDetected:
        return {"Screen recording software detected", "Screen recording detected - sensitive data may be exposed"};
    case SecurityThreat::suspiciousActivity:
        return {"Suspicious user activity detected", "Multiple suspicious activities detected"};
    case SecurityThreat::unauthorizedAccess:
        return {"Unauthorized access attempt", nullptr};
    case SecurityThreat::maliciousContent:
        return {"Malicious content detected", "Malicious content threat"};
    case SecurityThreat::keyloggerDetected:
        return {"Keylogger software detected", nullptr};
    case SecurityThreat::memoryDumpAttempt:
        return {"Memory dump attempt detected", nullptr};
    }
    return {"", nullptr};
}

} // namespace

// The range check must come before the cast, which would otherwise yield a ThreatLevel with no
// named enumerator.
std::optional<ThreatLevel> threatLevelFromRawValue(int raw) {
    if (raw < 0 || raw > 4) return std::nullopt;
    return static_cast<ThreatLevel>(raw);
}

ThreatDetectionService::ThreatDetectionService(Dependencies dependencies)
    : defaults_(dependencies.defaults), notificationCenter_(dependencies.notificationCenter), main_(dependencies.main),
      clock_(dependencies.clock), screen_(std::move(dependencies.screen)),
      monitoringHeld_(!dependencies.monitorsFromConstruction) {
    // With no stored value the switch keeps its default, true, and nothing is written. A stored
    // value goes through the setter, which reconciles and may already start the monitoring; the
    // start below then finds it active and returns.
    if (defaults_.objectForKey(threatDetectionEnabledKey)) {
        setThreatDetectionEnabled(defaults_.boolForKey(threatDetectionEnabledKey));
    }
    if (threatDetectionEnabled()) startThreatDetection();
}

void ThreatDetectionService::releaseMonitoring() {
    // Works once: later calls return here, so a second release cannot restart or stop anything.
    if (!monitoringHeld_) return;
    monitoringHeld_ = false;
    reconcileMonitoring();
}

ThreatDetectionService::~ThreatDetectionService() { screenRecordingTimer_.cancel(); }

void ThreatDetectionService::setThreatDetectionEnabled(bool enabled) {
    threatDetectionEnabled_.set(enabled);
    defaults_.set(threatDetectionEnabledKey, DefaultsValue(enabled));
    reconcileMonitoring();
}

Subscription ThreatDetectionService::observeThreatDetectionEnabled(Executor& deliverOn,
                                                                   std::function<void(const bool&)> callback) {
    return threatDetectionEnabled_.subscribe(deliverOn, std::move(callback));
}

void ThreatDetectionService::setSecurityLevelAllowsMonitoring(bool allows) {
    securityLevelAllowsMonitoring_ = allows;
    reconcileMonitoring();
}

// Brings the monitoring in line with the switch and the allowance, and may be called repeatedly.
// While held it changes nothing, so settings made meanwhile take effect at the release.
void ThreatDetectionService::reconcileMonitoring() {
    if (monitoringHeld_) return;
    if (!threatDetectionEnabled()) {
        stopThreatDetection();
    } else if (securityLevelAllowsMonitoring_) {
        startThreatDetection();
    } else {
        // The level disallows monitoring though the switch is on: the timer stops and active
        // threats are dropped, which brings the threat level back to none. History and the
        // suspicious activity count stay.
        stopLevelMonitors();
        if (!activeThreats.get().empty()) {
            activeThreats.set({});
            updateThreatLevel();
        }
    }
}

void ThreatDetectionService::startThreatDetection() {
    // Direct callers meet the same three conditions as reconcileMonitoring, so this method cannot
    // get round the hold or the switch.
    if (monitoringHeld_ || !threatDetectionEnabled() || !securityLevelAllowsMonitoring_) return;
    if (isMonitoring.get()) {
        logger_.debug("startThreatDetection() called while monitoring already active — ignoring");
        return;
    }
    // Set before the first check runs, because handling a threat posts a notification and its
    // receivers may look at this flag; a nested start also returns early on it.
    isMonitoring.set(true);
    logger_.info("Starting threat detection");
    startScreenRecordingDetection();
    performInitialSecurityChecks();
}

void ThreatDetectionService::stopThreatDetection() {
    // Threats and level are reset even when no monitoring was running, since handleThreat can be
    // called from outside at such a time. The suspicious activity count survives, so once it has
    // reached the limit the next report raises that threat again at once.
    stopLevelMonitors();
    if (!activeThreats.get().empty()) activeThreats.set({});
    if (threatLevel.get() != ThreatLevel::none) threatLevel.set(ThreatLevel::none);
}

void ThreatDetectionService::stopLevelMonitors() {
    if (isMonitoring.get()) {
        logger_.info("Stopping threat detection");
        isMonitoring.set(false);
    }
    // Cancelled whatever the flag says, so no pending tick outlives a stop.
    screenRecordingTimer_.cancel();
    screenRecordingTimer_ = {};
}

void ThreatDetectionService::startScreenRecordingDetection() {
    screenRecordingTimer_.cancel();
    scheduleScreenCheck();
}

void ThreatDetectionService::scheduleScreenCheck() {
    std::weak_ptr<int> alive = lifetime_;
    screenRecordingTimer_ = main_.postAfter(screenCheckInterval, [this, alive] {
        // Must come before any use of this, which dangles once the service is destroyed.
        if (alive.expired()) return;
        // The next tick is armed before this one does its work. If a receiver of the threat
        // notification stops the monitoring during the tick, the stop cancels that new timer;
        // armed afterwards, it would go on ticking.
        scheduleScreenCheck();
        screenCheckTick();
    });
}

void ThreatDetectionService::screenCheckTick() {
    if (!isMonitoring.get()) return;
    if (isScreenBeingRecordedCached()) {
        // While a recording lasts this runs on each tick: the notification is posted again, but
        // the history gets no second entry.
        handleThreat(SecurityThreat::screenRecordingDetected);
        return;
    }
    auto threats = activeThreats.get();
    // Only the recording threat ends by itself here. With suspicious activity also active, the
    // level falls from high to low.
    if (threats.erase(SecurityThreat::screenRecordingDetected) > 0) activeThreats.set(std::move(threats));
    updateThreatLevel();
}

void ThreatDetectionService::performInitialSecurityChecks() {
    // Sweeps the windows directly, leaving the remembered hash and result alone, so the first tick
    // still does a full sweep of its own.
    if (isScreenBeingRecorded()) handleThreat(SecurityThreat::screenRecordingDetected);
}

bool ThreatDetectionService::isScreenBeingRecorded() {
    // A desktop that lists no windows gives no permission to look: nothing is detected.
    const auto windows = screen_.windows ? screen_.windows() : std::nullopt;
    if (!windows) return false;
    for (const auto& window : *windows) {
        // Both names must be present, though a match in either one is enough.
        if (!window.ownerName || !window.windowName) continue;
        const auto owner = Text::lowercased(*window.ownerName);
        const auto title = Text::lowercased(*window.windowName);
        for (const char* indicator : threatRecordingIndicators) {
            const auto lowered = Text::lowercased(indicator);
            // Indicators are searched for anywhere in the lowercased names, so "obs" is found in
            // an owner called "OBS Studio".
            if (owner.find(lowered) != std::string::npos || title.find(lowered) != std::string::npos) {
                logger_.debug("Screen recording indicator found: {}", {pub(*window.ownerName)});
                return true;
            }
        }
    }
    return false;
}

bool ThreatDetectionService::isScreenBeingRecordedCached() {
    // The ordered set drops duplicates and fixes the order, so the same applications listed
    // differently give the same hash.
    std::set<std::string> identifiers;
    if (screen_.applications) {
        for (const auto& application : screen_.applications()) {
            if (application.identifier) identifiers.insert(*application.identifier);
        }
    }
    std::size_t hash = identifiers.size();
    for (const auto& identifier : identifiers) {
        hash = hash * 1'000'003u ^ std::hash<std::string>{}(identifier);
    }
    // The sweep is skipped only when the applications are unchanged, the last sweep found nothing
    // and no recording threat is active. After a hit it therefore runs on every tick, which is how
    // the end of a recording is noticed while the recorder stays open.
    if (lastRunningAppsHash_ == hash && !lastSweepFoundRecording_ &&
        !activeThreats.get().contains(SecurityThreat::screenRecordingDetected)) {
        return false;
    }
    const bool found = isScreenBeingRecorded();
    lastRunningAppsHash_ = hash;
    lastSweepFoundRecording_ = found;
    return found;
}

void ThreatDetectionService::updateThreatLevel() {
    const auto threats = activeThreats.get();
    ThreatLevel level = ThreatLevel::none;
    // Two or more active threats are high whatever their kinds; a lone one is medium for a
    // recording and low otherwise. Critical is not given here.
    if (threats.size() >= 2) {
        level = ThreatLevel::high;
    } else if (threats.size() == 1) {
        level = *threats.begin() == SecurityThreat::screenRecordingDetected ? ThreatLevel::medium : ThreatLevel::low;
    }
    threatLevel.set(level);
    logger_.info("Threat level updated: {}", {pub(static_cast<int>(level))});
}

void ThreatDetectionService::handleThreat(SecurityThreat threat) {
    auto threats = activeThreats.get();
    const bool isNew = threats.insert(threat).second;
    activeThreats.set(threats);
    // Must precede the post below, which carries the new level: a second kind of threat joining a
    // first is announced with level 3, not with the level before it.
    updateThreatLevel();
    const auto texts = threatTexts(threat);
    const auto raw = std::string(rawValue(threat));
    if (isNew) {
        threatHistory_.push_back({threat, Date::fromTimePoint(clock_.wallNow()), texts.details});
        logger_.error("Security threat detected: {}", {pub(raw)});
    } else {
        logger_.debug("Security threat still present: {}", {pub(raw)});
    }
    notificationCenter_.post(SecurityNotifications::securityThreatDetected,
                             {{"threat", raw}, {"level", static_cast<int>(threatLevel.get())}}, raw);
    if (texts.furtherLogLine) logger_.error(texts.furtherLogLine);
}

void ThreatDetectionService::recordSuspiciousActivity(const std::string& reason) {
    ++suspiciousActivityCount_;
    threatHistory_.push_back({SecurityThreat::suspiciousActivity, Date::fromTimePoint(clock_.wallNow()), reason});
    logger_.error("Suspicious activity recorded: {} (count: {})", {pub(reason), pub(suspiciousActivityCount_)});
    // Each report adds its own history entry. The fifth also raises the threat, which adds one
    // more if it was not active, making six; the sixth report calls handleThreat again, but as a
    // threat still present.
    if (suspiciousActivityCount_ >= maxSuspiciousActivities) handleThreat(SecurityThreat::suspiciousActivity);
}

void ThreatDetectionService::clearThreatHistory() {
    threatHistory_.clear();
    // The next threat of this kind needs five new reports. Active threats and the level are left
    // as they are.
    suspiciousActivityCount_ = 0;
    logger_.info("Threat history cleared");
}

} // namespace velmora
