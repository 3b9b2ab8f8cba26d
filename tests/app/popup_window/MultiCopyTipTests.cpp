// Spotting a burst of different copies, and the tip that suggests the multi-clip
// features once after one: its rules, its single showing, and what it leaves in
// the tip store across launches.

#include "app/history/RapidMultiCopyTracker.hpp"
#include "app/popup/PasteStackManager.hpp"
#include "app/popup/chrome/SearchOperatorHelp.hpp"
#include "app/popup/chrome/TipStore.hpp"
#include "app/popup/window/MultiClipPasteTip.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/runtime/ManualClock.hpp"
#include "platform/runtime/ManualExecutor.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmora {
namespace {

// A capture script: checksum and seconds since the first capture; `burst` is what the tracker must answer.
struct Capture {
    std::string checksum;
    double at = 0;
    bool burst = false;
};

void playCaptures(const char* name, const std::vector<Capture>& script) {
    RapidMultiCopyTracker tracker;
    const Date start(700'000'000);
    for (std::size_t i = 0; i < script.size(); ++i) {
        const Capture& capture = script[i];
        EXPECT_EQ(tracker.recordCapture(capture.checksum, start.addingTimeInterval(capture.at)), capture.burst)
            << name << ", capture " << i << " (" << capture.checksum << " at " << capture.at << " s)";
    }
}

TEST(RapidMultiCopyTrackerTest, ABurstIsThreeDifferentCopiesWithinThirtySeconds) {
    playCaptures("three different, then counting starts afresh",
                 {{"A", 0}, {"B", 5}, {"C", 10, true}, {"D", 11}, {"E", 12}, {"F", 13, true}});
    playCaptures("the same content again only refreshes its time",
                 {{"A", 0}, {"A", 1}, {"B", 2}, {"C", 3, true}});
    playCaptures("the repeat keeps that content alive past its first capture",
                 {{"A", 0}, {"B", 10}, {"A", 25}, {"C", 38, true}});
    playCaptures("an old capture is dropped when the next one comes", {{"A", 0}, {"B", 31}, {"C", 32}});
    playCaptures("exactly thirty seconds old still counts", {{"A", 0}, {"B", 15}, {"C", 30, true}});
    playCaptures("just past thirty seconds does not", {{"A", 0}, {"B", 15}, {"C", 30.001}});
    playCaptures("a repeat after the window starts that content over",
                 {{"A", 0}, {"B", 1}, {"A", 40}, {"C", 41}, {"D", 42, true}});
}

TEST(RapidMultiCopyTrackerTest, AnEmptyChecksumLeavesEverythingAsItWas) {
    RapidMultiCopyTracker tracker;
    const Date start(700'000'000);
    EXPECT_FALSE(tracker.recordCapture("A", start));
    EXPECT_FALSE(tracker.recordCapture("B", start.addingTimeInterval(1)));
    // Far later: an empty checksum must not drop the two old entries either.
    EXPECT_FALSE(tracker.recordCapture("", start.addingTimeInterval(500)));
    EXPECT_EQ(tracker.entryCount(), 2u);
    EXPECT_FALSE(tracker.recordCapture("", start.addingTimeInterval(2)));
    EXPECT_TRUE(tracker.recordCapture("C", start.addingTimeInterval(2)));
    EXPECT_EQ(tracker.entryCount(), 0u);
}

class MultiClipTipFixture : public ::testing::Test {
protected:
    std::unique_ptr<UserDefaults> defaults = UserDefaults::makeInMemory();
    ManualClock clock;
    ManualExecutor main{clock};
};

TEST_F(MultiClipTipFixture, ABurstMakesTheTipEligibleAndTheSearchTipStandBack) {
    MultiClipPasteTip tip(*defaults, main, clock, false);
    EXPECT_FALSE(tip.shouldDisplay());
    EXPECT_TRUE(SearchFilterSyntaxTip::mayShow(*defaults));

    tip.recordRapidBurst();
    EXPECT_TRUE(tip.shouldDisplay());
    EXPECT_TRUE(defaults->boolForKey("+hasRapidMultiCopyBurst"));
    EXPECT_FALSE(SearchFilterSyntaxTip::mayShow(*defaults));
    // The event is donated on a later turn of the main executor, once.
    EXPECT_EQ(tip.store().donationCount(MultiClipPasteTip::rapidMultiCopyEvent), 0);
    main.runUntilIdle();
    EXPECT_EQ(tip.store().donationCount("com.velmora.tip.rapidMultiCopy"), 1);
    EXPECT_EQ(tip.store().lastDonation(MultiClipPasteTip::rapidMultiCopyEvent), Date::fromTimePoint(clock.wallNow()));

    // Shown at most once.
    tip.recordDisplayed();
    EXPECT_FALSE(tip.shouldDisplay());
    tip.recordRapidBurst();
    EXPECT_FALSE(tip.shouldDisplay());
}

TEST_F(MultiClipTipFixture, UsingAMultiClipFeaturePutsTheTipAwayForGood) {
    MultiClipPasteTip tip(*defaults, main, clock, false);
    tip.recordRapidBurst();
    tip.recordFeatureUsed();
    EXPECT_FALSE(tip.shouldDisplay());
    EXPECT_TRUE(defaults->boolForKey("+hasUsedMultiClipFeature"));
    EXPECT_FALSE(defaults->boolForKey("+hasRapidMultiCopyBurst"));
    EXPECT_TRUE(SearchFilterSyntaxTip::mayShow(*defaults));
    EXPECT_EQ(tip.store().invalidationReason(MultiClipPasteTip::identifier),
              TipStore::InvalidationReason::actionPerformed);

    // Later bursts never set the burst parameter again, nor hold the search tip back.
    tip.recordRapidBurst();
    main.runUntilIdle();
    EXPECT_FALSE(defaults->boolForKey("+hasRapidMultiCopyBurst"));
    EXPECT_TRUE(SearchFilterSyntaxTip::mayShow(*defaults));
    EXPECT_FALSE(tip.shouldDisplay());
}

TEST_F(MultiClipTipFixture, AUseBeforeAnyBurstKeepsTheTipFromEverShowingEvenInTestingMode) {
    MultiClipPasteTip tip(*defaults, main, clock, true);
    tip.recordFeatureUsed();
    tip.recordRapidBurst();
    main.runUntilIdle();
    EXPECT_FALSE(tip.shouldDisplay());
    // Testing mode skips the donation and the invalidation, nothing else.
    EXPECT_EQ(tip.store().donationCount(MultiClipPasteTip::rapidMultiCopyEvent), 0);
    EXPECT_FALSE(tip.store().isInvalidated(MultiClipPasteTip::identifier));
}

TEST_F(MultiClipTipFixture, TheTipsMemoryOutlivesTheProcessAndAClosedTipStaysClosed) {
    {
        MultiClipPasteTip first(*defaults, main, clock, false);
        first.recordRapidBurst();
    }
    main.runUntilIdle(); // the donation of a tip that is gone does nothing
    MultiClipPasteTip relaunched(*defaults, main, clock, false);
    EXPECT_TRUE(relaunched.shouldDisplay());
    relaunched.close();
    EXPECT_FALSE(relaunched.shouldDisplay());
    EXPECT_EQ(relaunched.store().invalidationReason(MultiClipPasteTip::identifier), TipStore::InvalidationReason::tipClosed);
}

TEST_F(MultiClipTipFixture, StartingOrStoppingStackRecordingCountsAsAUse) {
    NotificationCenter center;
    PasteStackManager stack(*defaults);
    MultiClipPasteTip tip(*defaults, main, clock, false);
    stack.setMultiClipFeatureUse([&tip] { tip.recordFeatureUsed(); });
    tip.recordRapidBurst();
    ASSERT_TRUE(tip.shouldDisplay());
    stack.setRecording(true);
    EXPECT_FALSE(tip.shouldDisplay());
    EXPECT_TRUE(defaults->boolForKey(MultiClipPasteTip::hasUsedMultiClipFeature));
}

TEST(TipStoreTest, DisplayLimitsInvalidationAndSharedKeys) {
    auto defaults = UserDefaults::makeInMemory();
    TipStore tips(*defaults);
    EXPECT_FALSE(tips.mayShow("T", std::nullopt, false)); // rules first
    EXPECT_TRUE(tips.mayShow("T", 2, true));
    tips.recordDisplay("T");
    EXPECT_TRUE(tips.mayShow("T", 2, true));
    tips.recordDisplay("T");
    EXPECT_FALSE(tips.mayShow("T", 2, true)) << "shown as often as allowed";
    EXPECT_EQ(tips.displayCount("T"), 2);
    tips.invalidate("T", TipStore::InvalidationReason::tipClosed);
    EXPECT_EQ(tips.invalidationReason("T"), TipStore::InvalidationReason::tipClosed);
    // The first reason stays.
    tips.invalidate("T", TipStore::InvalidationReason::actionPerformed);
    EXPECT_EQ(tips.invalidationReason("T"), TipStore::InvalidationReason::tipClosed);

    // Without a limit a tip shows until it is put away.
    for (int i = 0; i < 5; ++i) tips.recordDisplay("U");
    EXPECT_TRUE(tips.mayShow("U", std::nullopt, true));

    // The search-syntax tip's flags, written before the store existed, are read back.
    defaults->set("SearchFilterSyntaxTip.invalidated", true);
    EXPECT_FALSE(SearchFilterSyntaxTip::mayShow(*defaults));
    EXPECT_EQ(tips.invalidationReason(SearchFilterSyntaxTip::tipIdentifier),
              TipStore::InvalidationReason::actionPerformed);
}

} // namespace
} // namespace velmora
