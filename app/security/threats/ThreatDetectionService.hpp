#pragma once

#include "app/security/protection/ScreenWindowList.hpp"
#include "app/security/SecurityThreat.hpp"
#include "platform/foundation/Dates.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/runtime/Published.hpp"
#include "platform/runtime/TimerHandle.hpp"

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace velmora {

class Clock;
class Executor;
class NotificationCenter;
class UserDefaults;

enum class ThreatLevel { none = 0, low = 1, medium = 2, high = 3, critical = 4 };

// The level for 0 to 4; nothing for any other value.
std::optional<ThreatLevel> threatLevelFromRawValue(int raw);

struct ThreatEvent {
    SecurityThreat type = SecurityThreat::suspiciousActivity;
    Date timestamp = {};
    std::string details = {};
};

// Keeps the set of security threats now active and grades them into one
// threat level. It raises two itself: screen recording, looked for while
// monitoring runs (at start and every 10 s), and suspicious activity, once
// others have reported suspicious events five times. Each handled threat is
// logged, kept in the history and posted as "securityThreatDetected".
//
// The window sweep reads the desktop through a ScreenWindowList: where the
// window system gives no list (Wayland) no recording is ever detected.
//
// Belongs to the main executor: every member is called there, and its timer runs there.
class ThreatDetectionService {
public:
    static constexpr const char* threatDetectionEnabledKey = "threatDetectionEnabled";
    static constexpr int maxSuspiciousActivities = 5;
    static constexpr std::chrono::seconds screenCheckInterval{10};

    struct Dependencies {
        UserDefaults& defaults;
        NotificationCenter& notificationCenter;
        Executor& main;
        const Clock& clock;
        ScreenWindowList screen = {};
        // False: the monitoring waits, whatever is set meanwhile, until releaseMonitoring(), for an
        // owner that settles the level's allowance first (each start sweeps the screen's windows).
        bool monitorsFromConstruction = true;
    };

    explicit ThreatDetectionService(Dependencies dependencies);
    ~ThreatDetectionService();
    ThreatDetectionService(const ThreatDetectionService&) = delete;
    ThreatDetectionService& operator=(const ThreatDetectionService&) = delete;

    Published<ThreatLevel> threatLevel{ThreatLevel::none};
    Published<std::set<SecurityThreat>> activeThreats{};
    Published<bool> isMonitoring{false};

    bool threatDetectionEnabled() const { return threatDetectionEnabled_.get(); }
    // Publishes, stores under "threatDetectionEnabled", then reconciles the monitoring.
    void setThreatDetectionEnabled(bool enabled);
    [[nodiscard]] Subscription observeThreatDetectionEnabled(Executor& deliverOn,
                                                             std::function<void(const bool&)> callback);

    bool securityLevelAllowsMonitoring() const { return securityLevelAllowsMonitoring_; }
    // Set by the security manager; every write reconciles the monitoring.
    void setSecurityLevelAllowsMonitoring(bool allows);
    // Ends the wait of a service built not to monitor from its construction: it starts or stays
    // stopped as the switch and the allowance say. Nothing changes on a service that was not waiting.
    void releaseMonitoring();

    void startThreatDetection();
    void stopThreatDetection();
    void handleThreat(SecurityThreat threat);
    void recordSuspiciousActivity(const std::string& reason);
    void clearThreatHistory();

    const std::vector<ThreatEvent>& threatHistory() const { return threatHistory_; }
    int suspiciousActivityCount() const { return suspiciousActivityCount_; }

    // Internal steps, open for tests.
    void reconcileMonitoring();
    bool isScreenBeingRecorded();
    bool isScreenBeingRecordedCached();

private:
    void stopLevelMonitors();
    void startScreenRecordingDetection();
    void scheduleScreenCheck();
    void screenCheckTick();
    void performInitialSecurityChecks();
    void updateThreatLevel();

    UserDefaults& defaults_;
    NotificationCenter& notificationCenter_;
    Executor& main_;
    const Clock& clock_;
    ScreenWindowList screen_;
    Published<bool> threatDetectionEnabled_{true};
    bool securityLevelAllowsMonitoring_ = true;
    bool monitoringHeld_ = false;
    TimerHandle screenRecordingTimer_;
    int suspiciousActivityCount_ = 0;
    std::vector<ThreatEvent> threatHistory_;
    std::optional<std::size_t> lastRunningAppsHash_;
    bool lastSweepFoundRecording_ = false;
    // Timer callbacks hold this weakly: a tick after the service is gone does nothing.
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
    Logger logger_{"ThreatDetection"};
};

} // namespace velmora
