/*
 * Drives the capture health refresher on an executor whose clock moves only when a test advances
 * it, and runs the steps behind the restart and saving buttons with recording callbacks. In the
 * fixture a test changes manager_, advances the clock and then looks at stored_ and the two
 * counters. The button tests push a word from their callbacks into a vector, so the order of the
 * steps can be compared as a list.
 */
#include "app/popup/chrome/PopupCaptureBanners.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/runtime/ManualExecutor.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmora {
namespace {

using Health = MonitoringPolicy::CaptureHealth;
using namespace std::chrono_literals;

class CaptureHealthRefreshTest : public ::testing::Test {
protected:
    ManualExecutor main_;
    Health manager_ = Health::healthy(); // what the clipboard manager reports
    Health stored_ = Health::healthy();  // what the popup shows
    int reads_ = 0;
    int writes_ = 0;
    // Declared last because its callbacks use the members above through this: it is built after
    // them and destroyed before them.
    PopupCaptureHealthRefresher refresher_{main_, [this] { ++reads_; return manager_; }, [this] { return stored_; },
                                           [this](const Health& h) { ++writes_; stored_ = h; }};
};

TEST_F(CaptureHealthRefreshTest, ReadsOnceASecondWhileOnScreenAndWritesOnlyChanges) {
    refresher_.setPopupOnScreen(true);
    main_.runUntilIdle();
    EXPECT_EQ(reads_, 0); // the first read comes a second after the start
    main_.advance(1s);
    EXPECT_EQ(reads_, 1);
    EXPECT_EQ(writes_, 0); // still healthy: nothing written
    manager_ = Health::stalled(45);
    main_.advance(1s);
    EXPECT_EQ(stored_, Health::stalled(45));
    manager_ = Health::stalled(46); // a growing gap is a new value each second
    main_.advance(1s);
    // Healthy to 45 and 45 to 46 make two writes. The fourth second reads 46 again, so reads_ goes
    // on to 4 while writes_ stays at 2.
    EXPECT_EQ(writes_, 2);
    main_.advance(1s);
    EXPECT_EQ(writes_, 2);
    EXPECT_EQ(reads_, 4);
}

TEST_F(CaptureHealthRefreshTest, HidingEndsTheLoopWithoutAFurtherReadAndShowingStartsAnew) {
    refresher_.setPopupOnScreen(true);
    // The one read falls at 1000 ms. The remaining 500 ms leave the loop in the middle of its
    // second sleep when the popup is hidden.
    main_.advance(1500ms);
    EXPECT_EQ(reads_, 1);
    refresher_.setPopupOnScreen(false); // while the loop sleeps
    manager_ = Health::dropping(3);
    main_.advance(10s);
    EXPECT_EQ(reads_, 1);
    EXPECT_EQ(stored_, Health::healthy());
    refresher_.setPopupOnScreen(true);
    main_.advance(999ms);
    EXPECT_EQ(reads_, 1);
    main_.advance(1ms);
    EXPECT_EQ(reads_, 2);
    EXPECT_EQ(stored_, Health::dropping(3));
    // Showing again while on screen does not start a second loop.
    refresher_.setPopupOnScreen(true);
    // A second loop would read once more in this second and bring the count to 4.
    main_.advance(1s);
    EXPECT_EQ(reads_, 3);
}

TEST(CaptureBannerButtons, RestartReadsTheHealthRightAfterTheRestart) {
    std::vector<std::string> steps;
    const auto health = PopupCaptureBanners::restartCapture([&] { steps.push_back("restart"); },
                                                            [&] {
                                                                steps.push_back("read");
                                                                return Health::healthy();
                                                            });
    EXPECT_EQ(health, Health::healthy());
    EXPECT_EQ(steps, (std::vector<std::string>{"restart", "read"}));
    // Nothing to restart or read: the stall is not reported as cured.
    EXPECT_EQ(PopupCaptureBanners::restartCapture({}, {}).kind, Health::Kind::stalled);
}

TEST(CaptureBannerButtons, TurningSavingBackOnRunsEveryStepInOrderAndPostsOnce) {
    std::vector<std::string> steps;
    auto defaults = UserDefaults::makeInMemory();
    // Starts as false, so the check at the end passes only if the call itself stores true.
    defaults->set(AppLifecyclePolicy::autoStartMonitoringKey, false);
    AppLifecyclePolicy::SavingControls controls;
    controls.startMonitoring = [&] { steps.push_back("start"); };
    // Stopping is recorded too, though no stop is expected: a stray call would show up as an extra
    // entry in the list.
    controls.stopMonitoring = [&] { steps.push_back("stop"); };
    controls.resumeMonitoring = [&] { steps.push_back("resume"); };
    controls.postSaveClipboardHistoryChanged = [&] { steps.push_back("post"); };
    controls.recordTelemetry = [&](std::string_view event) { steps.push_back(std::string(event)); };
    PopupCaptureBanners::turnSavingBackOn([&] { steps.push_back("switch on"); }, controls, *defaults);
    EXPECT_EQ(steps, (std::vector<std::string>{"switch on", "saving_turned_on", "start", "post", "resume"}));
    EXPECT_TRUE(defaults->boolForKey(AppLifecyclePolicy::autoStartMonitoringKey));
}

} // namespace
} // namespace velmora
