/*
 * Drives the threat service against a fake desktop, a manual clock and an in-memory settings
 * store. Building the service normally starts monitoring with a sweep of the window list, so a
 * test arranges the desktop and the stored switch before calling `make()`. Later sweeps come from
 * a timer on `main` and happen only when a test advances it. Sweeps and user reports both end in
 * the set of active threats, from which the level is graded, and a handled threat is posted to the
 * notification center, where the fixture records it.
 */
#include "app/security/threats/SecurityNotifications.hpp"
#include "app/security/threats/ThreatDetectionService.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/runtime/ManualClock.hpp"
#include "platform/runtime/ManualExecutor.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace velmora {
namespace {

using namespace std::chrono_literals;

// The desktop as the sweeps see it, changed by the test.
struct FakeDesktop {
    // An empty optional means that the desktop gives no window list at all, which is different
    // from a list without windows.
    std::optional<std::vector<WindowDescription>> windows = std::vector<WindowDescription>{};
    std::vector<RunningApplication> applications;
    // Counts reads of the window list only. Reading the applications leaves it alone, so a tick
    // that merely compares applications does not show up here.
    int sweeps = 0;

    // The lambdas hold this object's address and read its fields at each call, so later changes
    // are seen by a service already built. The desktop must stay in place for as long as the
    // service may sweep.
    ScreenWindowList seams() {
        return {[this] {
                    ++sweeps;
                    return windows;
                },
                [this] { return applications; }};
    }
    void startRecorder() {
        // `windows` must hold a list here; the test without one adds its application by hand. The
        // window needs both an owner and a title to be recognised, and the added application makes
        // the change visible to ticks that skip unchanged desktops.
        windows->push_back({"obs", "OBS 30.0 - Profile: Untitled"});
        applications.push_back({"obs"});
    }
    void stopRecorder() {
        // Empties both lists, not just the recorder's entries.
        windows->clear();
        applications.clear();
    }
};

class ThreatDetectionServiceTest : public ::testing::Test {
protected:
    // Returned by pointer so that a test can destroy the service early or build several in a row
    // over the same settings, desktop and clock.
    std::unique_ptr<ThreatDetectionService> make() {
        auto service = std::make_unique<ThreatDetectionService>(
            ThreatDetectionService::Dependencies{*defaults, center, main, clock, desktop.seams()});
        return service;
    }

    std::vector<std::pair<std::string, int>> posted;
    std::unique_ptr<UserDefaults> defaults = UserDefaults::makeInMemory();
    NotificationCenter center;
    // Declared after `posted` and `center`, so the observer is removed before either is destroyed.
    // The payload is read as the threat's name and its numeric level.
    ObservationToken token =
        center.addObserver(SecurityNotifications::securityThreatDetected, [this](const Notification& n) {
            posted.emplace_back(n.userInfo["threat"].get<std::string>(), n.userInfo["level"].get<int>());
        });
    ManualClock clock;
    ManualExecutor main{clock};
    FakeDesktop desktop;
};

TEST_F(ThreatDetectionServiceTest, TheFifthSuspiciousReportRaisesTheThreat) {
    auto service = make();
    // Four reports stay below the threshold of five: they enter the history but raise nothing.
    for (int i = 1; i <= 4; ++i) service->recordSuspiciousActivity("Critical validation issues: " + std::to_string(i));
    EXPECT_TRUE(service->activeThreats.get().empty());
    EXPECT_EQ(service->threatLevel.get(), ThreatLevel::none);
    service->recordSuspiciousActivity("Critical validation issues: 5");
    EXPECT_EQ(service->activeThreats.get(), std::set<SecurityThreat>{SecurityThreat::suspiciousActivity});
    EXPECT_EQ(service->threatLevel.get(), ThreatLevel::low);
    service->recordSuspiciousActivity("again");
    EXPECT_EQ(service->threatLevel.get(), ThreatLevel::low);
    // Both the fifth and the sixth report post, because the count stays at or above five. The
    // level stays low, since the same threat is not counted twice among the active ones.
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[1], (std::pair<std::string, int>{"suspicious_activity", 1}));
    // Six reports and one new threat.
    ASSERT_EQ(service->threatHistory().size(), 7u);
    // Index 4 is the fifth report and index 5 the threat it raised, so a report is recorded before
    // its consequence. The sixth report then takes index 6.
    EXPECT_EQ(service->threatHistory()[4].details, "Critical validation issues: 5");
    EXPECT_EQ(service->threatHistory()[5].details, "Suspicious user activity detected");

    // Clearing also restarts the count: the four reports that follow post nothing, while a fifth
    // in a row would. The active threats are left as they are.
    service->clearThreatHistory();
    EXPECT_TRUE(service->threatHistory().empty());
    for (int i = 0; i < 4; ++i) service->recordSuspiciousActivity("later");
    EXPECT_EQ(posted.size(), 2u);
    EXPECT_EQ(service->threatLevel.get(), ThreatLevel::low); // the threat stays active
}

TEST_F(ThreatDetectionServiceTest, LevelsGradeTheActiveThreats) {
    struct Case {
        std::vector<SecurityThreat> threats;
        ThreatLevel level;
    };
    // A single threat is graded by its kind: screen recording gives medium, malicious content low.
    // Two threats that include a recording give high, and so do three without one.
    const std::vector<Case> cases{
        {{SecurityThreat::screenRecordingDetected}, ThreatLevel::medium},
        {{SecurityThreat::maliciousContent}, ThreatLevel::low},
        {{SecurityThreat::screenRecordingDetected, SecurityThreat::suspiciousActivity}, ThreatLevel::high},
        {{SecurityThreat::keyloggerDetected, SecurityThreat::memoryDumpAttempt, SecurityThreat::unauthorizedAccess},
         ThreatLevel::high},
    };
    for (const auto& c : cases) {
        // A new service for each case keeps the threats of the previous case out of the grade. The
        // desktop is empty here, so the sweep at construction adds none of its own.
        auto service = make();
        for (auto threat : c.threats) service->handleThreat(threat);
        EXPECT_EQ(service->threatLevel.get(), c.level);
    }
    // Raw values end at 4. Numbers just outside the range on either side give no level instead of
    // being clamped to the nearest one.
    EXPECT_EQ(threatLevelFromRawValue(4), ThreatLevel::critical);
    EXPECT_FALSE(threatLevelFromRawValue(5).has_value());
    EXPECT_FALSE(threatLevelFromRawValue(-1).has_value());
}

TEST_F(ThreatDetectionServiceTest, StartsMonitoringAtOnceAndSweepsEveryTenSeconds) {
    // Must come before `make()`, because the first sweep happens during construction and the
    // checks below expect its result without any advance of the clock.
    desktop.startRecorder();
    auto service = make();
    EXPECT_TRUE(service->isMonitoring.get());
    EXPECT_EQ(service->threatLevel.get(), ThreatLevel::medium);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0], (std::pair<std::string, int>{"screen_recording_detected", 2}));

    // While recording, every tick sweeps again and handles the threat again.
    main.advance(10s);
    EXPECT_EQ(posted.size(), 2u);
    // A quiet tick after the recording ended lowers the level.
    desktop.stopRecorder();
    // The clock stands at 10 s, so nine more seconds reach 19 s, just before the second tick. The
    // old level holds until that tick at 20 s.
    main.advance(9s);
    EXPECT_EQ(service->threatLevel.get(), ThreatLevel::medium);
    main.advance(1s);
    EXPECT_TRUE(service->activeThreats.get().empty());
    EXPECT_EQ(service->threatLevel.get(), ThreatLevel::none);
}

TEST_F(ThreatDetectionServiceTest, UnchangedApplicationsSkipTheSweepAfterAQuietOne) {
    auto service = make();
    const int afterStart = desktop.sweeps;
    // The sweep at construction leaves no application hash behind, so this tick cannot know that
    // nothing changed and has to sweep.
    main.advance(10s); // first tick: no hash yet, sweeps
    EXPECT_EQ(desktop.sweeps, afterStart + 1);
    // Three ticks, at 20, 30 and 40 s, find the same applications and skip the window list.
    main.advance(30s);
    EXPECT_EQ(desktop.sweeps, afterStart + 1);
    // This application matches no indicator. The change in the list alone is enough to bring the
    // sweep back.
    desktop.applications.push_back({"gedit"});
    main.advance(10s);
    EXPECT_EQ(desktop.sweeps, afterStart + 2);
}

TEST_F(ThreatDetectionServiceTest, WithoutAWindowListNothingIsDetected) {
    desktop.windows = std::nullopt;
    // A recorder among the applications is not enough by itself: detection depends on the window
    // list.
    desktop.applications.push_back({"obs"});
    auto service = make();
    main.advance(30s);
    EXPECT_TRUE(service->activeThreats.get().empty());
    EXPECT_TRUE(posted.empty());
}

TEST_F(ThreatDetectionServiceTest, IndicatorsMatchInsideOwnerAndTitleInAnyCase) {
    struct Case {
        WindowDescription window;
        bool recording;
    };
    // Matching looks for an indicator anywhere in the text, so a harmless title can hit:
    // `Bloom.txt` contains `loom`. The last row has a known owner but no title, and is passed
    // over.
    const std::vector<Case> cases{
        {{"Gedit", "Bloom.txt"}, true}, // "loom", as named
        {{"simplescreenrecorder", "Recording"}, true},
        {{"Firefox", "Kooha review"}, true},
        {{"Gedit", "notes.txt"}, false},
        {{"obs", std::nullopt}, false}, // both names must be there
    };
    for (const auto& c : cases) {
        desktop.windows = std::vector<WindowDescription>{c.window};
        auto service = make();
        EXPECT_EQ(service->isScreenBeingRecorded(), c.recording) << c.window.windowName.value_or("(none)");
    }
}

TEST_F(ThreatDetectionServiceTest, DisablingClearsThreatsAndReEnablingSweepsAtOnce) {
    desktop.startRecorder();
    auto service = make();
    // A single report, far below five, so the recording is the only active threat when the switch
    // goes off.
    service->recordSuspiciousActivity("1");
    service->setThreatDetectionEnabled(false);
    EXPECT_FALSE(service->isMonitoring.get());
    EXPECT_TRUE(service->activeThreats.get().empty());
    EXPECT_EQ(service->threatLevel.get(), ThreatLevel::none);
    EXPECT_FALSE(defaults->boolForKey(ThreatDetectionService::threatDetectionEnabledKey));
    EXPECT_EQ(main.pendingCount(), 0u); // the timer is gone
    // Taken after the switch-off so that the comparison below counts only what re-enabling posts:
    // one threat, found without advancing the clock.
    const auto postedBefore = posted.size();
    service->setThreatDetectionEnabled(true);
    EXPECT_TRUE(service->isMonitoring.get());
    EXPECT_EQ(posted.size(), postedBefore + 1);
    EXPECT_EQ(service->threatLevel.get(), ThreatLevel::medium);
}

TEST_F(ThreatDetectionServiceTest, AStoredSwitchIsHonouredAtConstruction) {
    // Stored before construction, since the service reads the switch while it is being built. No
    // timer is left on `main` when it is off.
    defaults->set(ThreatDetectionService::threatDetectionEnabledKey, DefaultsValue(false));
    auto service = make();
    EXPECT_FALSE(service->threatDetectionEnabled());
    EXPECT_FALSE(service->isMonitoring.get());
    EXPECT_EQ(main.pendingCount(), 0u);
}

TEST_F(ThreatDetectionServiceTest, TheLevelAllowanceStopsMonitoringButNotReports) {
    desktop.startRecorder();
    auto service = make();
    service->setSecurityLevelAllowsMonitoring(false);
    EXPECT_FALSE(service->isMonitoring.get());
    EXPECT_TRUE(service->activeThreats.get().empty());
    EXPECT_EQ(service->threatLevel.get(), ThreatLevel::none);
    // The allowance is separate from the user's switch. Withdrawing it stops monitoring and clears
    // the threats but leaves the switch on, so granting it again is enough to resume.
    EXPECT_TRUE(service->threatDetectionEnabled());
    // Reports are counted even with monitoring off, and the fifth raises its threat as usual.
    for (int i = 0; i < 5; ++i) service->recordSuspiciousActivity("x");
    EXPECT_EQ(service->activeThreats.get(), std::set<SecurityThreat>{SecurityThreat::suspiciousActivity});
    service->setSecurityLevelAllowsMonitoring(true);
    EXPECT_TRUE(service->isMonitoring.get());
    // The suspicious activity raised meanwhile is kept, and the immediate sweep adds the
    // recording. Two threats that include a recording grade as high.
    EXPECT_EQ(service->threatLevel.get(), ThreatLevel::high);
}

TEST_F(ThreatDetectionServiceTest, StartingTwiceChangesNothing) {
    auto service = make();
    // A second timer would raise the pending count, and a repeated first sweep would raise
    // `sweeps`.
    const auto pending = main.pendingCount();
    const auto sweeps = desktop.sweeps;
    service->startThreatDetection();
    EXPECT_EQ(main.pendingCount(), pending);
    EXPECT_EQ(desktop.sweeps, sweeps);
}

// A service built to wait sweeps nothing, whatever is set meanwhile, until it is released; then it
// starts once, or stays stopped, as the switch and the allowance say.
TEST_F(ThreatDetectionServiceTest, AServiceBuiltToWaitStartsOnlyOnceReleased) {
    struct Case {
        const char* name;
        bool allowedAtRelease;
        bool monitors;
    };
    for (const Case& c : {Case{"allowed", true, true}, Case{"not allowed", false, false}}) {
        SCOPED_TRACE(c.name);
        // Assigned in place for each case: the sweep count starts again at zero while the address
        // that the lambdas hold stays the same.
        desktop = FakeDesktop{};
        desktop.startRecorder();
        posted.clear();
        // The trailing `false` makes this service wait for its release; `make()` leaves that
        // argument out.
        ThreatDetectionService service(
            ThreatDetectionService::Dependencies{*defaults, center, main, clock, desktop.seams(), false});
        // Goes through the opposite value first, so both cases include a change of the allowance
        // while waiting. Neither the change nor the explicit start may sweep; only the last value
        // counts at release.
        service.setSecurityLevelAllowsMonitoring(!c.allowedAtRelease);
        service.setSecurityLevelAllowsMonitoring(c.allowedAtRelease);
        service.startThreatDetection();
        EXPECT_FALSE(service.isMonitoring.get());
        EXPECT_EQ(desktop.sweeps, 0);
        EXPECT_EQ(main.pendingCount(), 0u);

        service.releaseMonitoring();
        EXPECT_EQ(service.isMonitoring.get(), c.monitors);
        EXPECT_EQ(desktop.sweeps, c.monitors ? 1 : 0);
        EXPECT_EQ(posted.size(), c.monitors ? 1u : 0u);
        service.releaseMonitoring();
        EXPECT_EQ(desktop.sweeps, c.monitors ? 1 : 0) << "a second release changes nothing";
    }
}

TEST_F(ThreatDetectionServiceTest, ATickAfterTheServiceIsGoneDoesNothing) {
    auto service = make();
    service.reset();
    // Covers the times of two ticks, at 10 and 20 s, with the service already destroyed.
    EXPECT_NO_THROW(main.advance(20s));
    EXPECT_TRUE(posted.empty());
}

} // namespace
} // namespace velmora
