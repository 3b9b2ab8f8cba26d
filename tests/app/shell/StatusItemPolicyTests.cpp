/*
 * Checks how the status item's inputs turn into one badge and its texts, and how update notices
 * reach the application. StatusItemPolicy first picks a badge from StatusInputs; the tooltip is
 * then asked for with that badge and the same inputs, which supply the reason. The update tests
 * record callbacks as strings in a list, so both the calls and their order are compared.
 */
#include "app/shell/statusitem/StatusItemPolicy.hpp"
#include "app/shell/UpdateReminderDelegate.hpp"
#include "platform/foundation/NotificationCenter.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace velmora {
namespace {

TEST(StatusItemPolicyTest, TheMostImportantConditionChoosesTheBadge) {
    struct Case {
        const char* name;
        // Changes only the fields of interest on default inputs. The defaults must mean that
        // nothing is wrong, with saving on, or the first case would not give none.
        std::function<void(StatusInputs&)> set;
        StatusBadge expected;
    };
    // Conditions are set in pairs that are neighbours in rank, so the rows together fix the whole
    // order: degraded, key unavailable, paused, stalled, copy not saved, sync unhealthy, update
    // available, none. A new badge needs a row against the one above it and the one below it.
    const std::vector<Case> cases{
        {"nothing wrong", [](StatusInputs&) {}, StatusBadge::none},
        {"an update waits", [](StatusInputs& in) { in.pendingUpdateVersion = "2.1"; }, StatusBadge::updateAvailable},
        {"sync over an update",
         [](StatusInputs& in) {
             in.pendingUpdateVersion = "2.1";
             in.sync.needsAttention = true;
         },
         StatusBadge::syncUnhealthy},
        {"unseen failure over sync",
         [](StatusInputs& in) {
             // Both conditions hold here, and the failed copy hides the sync trouble for as long
             // as it is unseen.
             in.sync.needsAttention = true;
             in.unseenCopyFailure = CopyFailure::rateLimited;
         },
         StatusBadge::copyNotSaved},
        {"stalled over a failure",
         [](StatusInputs& in) {
             in.unseenCopyFailure = CopyFailure::rateLimited;
             in.captureHealth = CaptureHealthState::stalled;
         },
         StatusBadge::stalled},
        {"dropping copies is no badge", [](StatusInputs& in) { in.captureHealth = CaptureHealthState::dropping; },
         StatusBadge::none},
        {"paused over stalled",
         [](StatusInputs& in) {
             // A stalled capture is not shown while capture is paused. The row after this one
             // shows that switching saving off leads to the same paused badge.
             in.captureHealth = CaptureHealthState::stalled;
             in.capturePaused = true;
         },
         StatusBadge::paused},
        {"saving switched off", [](StatusInputs& in) { in.savingOn = false; }, StatusBadge::paused},
        {"key over paused",
         [](StatusInputs& in) {
             in.capturePaused = true;
             in.keyUnavailable = true;
         },
         StatusBadge::keyUnavailable},
        {"a history the database needs the user to know about, over a key",
         [](StatusInputs& in) {
             // The notice leads to the same badge as a degraded launch; the two are told apart by
             // the tooltip alone.
             in.keyUnavailable = true;
             in.historyStoreNotice = "Velmora — history.sqlite was damaged";
         },
         StatusBadge::degraded},
        {"degraded launch over everything",
         [](StatusInputs& in) {
             // Without the last line these inputs would give keyUnavailable, as that outranks the
             // paused badge saving off would bring.
             in.keyUnavailable = true;
             in.savingOn = false;
             in.bootDegraded = true;
         },
         StatusBadge::degraded},
    };
    for (const auto& c : cases) {
        // New inputs for each case keep one row's conditions from leaking into the next.
        StatusInputs inputs;
        c.set(inputs);
        EXPECT_EQ(StatusItemPolicy::badge(inputs), c.expected) << c.name;
    }
}

// The badge is passed in and not worked out again from the inputs, so every text can be asked for
// with inputs that hold no failure, sync detail or notice. These are the plain forms; tests below
// cover the ones with a reason.
TEST(StatusItemPolicyTest, EachBadgeHasItsTooltip) {
    StatusInputs inputs;
    inputs.accessibilityGranted = true;
    const std::vector<std::pair<StatusBadge, std::string>> expected{
        {StatusBadge::none, "Velmora — Secure Clipboard Manager"},
        {StatusBadge::paused, "Velmora — new copies aren't being saved"},
        {StatusBadge::stalled, "Velmora isn't watching the clipboard"},
        {StatusBadge::degraded, "Velmora — degraded launch, clips may not survive a restart"},
        {StatusBadge::keyUnavailable, "Can't access the encryption key — new copies aren't saved"},
        {StatusBadge::copyNotSaved, "Velmora — your last copy wasn't saved"},
        {StatusBadge::syncUnhealthy, "Velmora — sync needs attention"},
        {StatusBadge::updateAvailable, "Velmora — An update is available"},
    };
    for (const auto& [badge, text] : expected) EXPECT_EQ(StatusItemPolicy::toolTip(badge, inputs), text) << rawValue(badge);
}

// Two causes share the degraded badge, and the tooltip has to choose between them.
TEST(StatusItemPolicyTest, TheHistoryDatabaseNoticeIsTheDegradedTooltipUnlessTheLaunchWasDegraded) {
    StatusInputs inputs;
    inputs.historyStoreNotice = "Velmora — the clipboard history can't be opened (disk full?); copies aren't saved";
    // The notice is shown word for word, with nothing put before or after it, so whoever sets it
    // must supply the complete sentence.
    EXPECT_EQ(StatusItemPolicy::toolTip(StatusBadge::degraded, inputs), *inputs.historyStoreNotice);
    // The notice stays set, which shows that the launch text wins when both apply.
    inputs.bootDegraded = true;
    EXPECT_EQ(StatusItemPolicy::toolTip(StatusBadge::degraded, inputs),
              "Velmora — degraded launch, clips may not survive a restart");
}

TEST(StatusItemPolicyTest, FailureAndSyncTooltipsCarryTheirReason) {
    // Each reason is a fragment that follows a colon. For rateLimited the whole tooltip ends in
    // "Your last copy wasn't saved: too many copies in a short time".
    const std::vector<std::pair<CopyFailure, std::string>> failures{
        {CopyFailure::encryptionKeyUnavailable, "Velmora can't access its encryption key"},
        {CopyFailure::rateLimited, "too many copies in a short time"},
        {CopyFailure::unreadable, "Velmora couldn't read what was copied"},
        {CopyFailure::storeFailed, "it couldn't be encrypted and stored"},
        {CopyFailure::historyWriteFailed, "your history couldn't be written to disk"},
    };
    for (const auto& [failure, reason] : failures) {
        StatusInputs inputs;
        inputs.unseenCopyFailure = failure;
        EXPECT_EQ(StatusItemPolicy::toolTip(StatusBadge::copyNotSaved, inputs),
                  "Velmora — Your last copy wasn't saved: " + reason);
    }
    // When the first argument is true, the request to update replaces the detail even though one
    // is given.
    EXPECT_EQ(StatusItemPolicy::syncUnhealthyToolTip(true, "3 clips need attention"),
              "Velmora — Update Velmora to continue syncing");
    EXPECT_EQ(StatusItemPolicy::syncUnhealthyToolTip(false, "3 clips need attention"),
              "Velmora — sync needs attention: 3 clips need attention");
    // Without a detail the text stops before the colon.
    EXPECT_EQ(StatusItemPolicy::syncUnhealthyToolTip(false, std::nullopt), "Velmora — sync needs attention");
}

TEST(StatusBadgeTest, EveryBadgeHasItsDescription) {
    // The texts are matched by position, so this list has to follow the order of allStatusBadges.
    // They are not copies of the tooltips: none is just "Velmora" here, and stalled and degraded
    // are worded differently.
    const std::vector<std::string> expected{"Velmora",
                                            "Velmora — new copies aren't being saved",
                                            "Velmora — capture stalled",
                                            "Velmora — degraded launch, clips may not be saved",
                                            "Velmora — Can't access the encryption key — new copies aren't saved",
                                            "Velmora — your last copy wasn't saved",
                                            "Velmora — sync needs attention",
                                            "Velmora — An update is available"};
    // The sizes must agree before the loop, which indexes both lists with one counter.
    ASSERT_EQ(allStatusBadges.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(accessibilityDescription(allStatusBadges[i]), expected[i]);
    EXPECT_EQ(accessibilityDescription(StatusFlash::copySaved), "Velmora — copy saved");
}

TEST(UpdateReminderTest, ARemindersLifeFollowsTheFrameworksNotices) {
    UpdateReminderDelegate reminders;
    std::vector<std::string> calls;
    // The callback reads pending() while it runs, so the recorded text also proves that the new
    // state is in place before onChange is called.
    reminders.onChange = [&] { calls.push_back("change:" + (reminders.pending() ? reminders.pending()->version : "none")); };
    reminders.onCriticalScheduledUpdate = [&] { calls.push_back("critical"); };

    EXPECT_TRUE(reminders.supportsGentleScheduledUpdateReminders());
    EXPECT_TRUE(reminders.shouldShowScheduledUpdate(true));
    EXPECT_FALSE(reminders.shouldShowScheduledUpdate(false));

    // Both calls would clear a reminder. With none pending they must stay silent, or listeners
    // would be told of changes that did not happen.
    reminders.didGiveUserAttention();
    reminders.willFinishUpdateSession();
    EXPECT_TRUE(calls.empty()) << "nothing pending: clearing calls nothing";

    // The repeated 2.0 reports no second change, and 2.1 replaces it. The call for 2.2 has true as
    // its first argument, so that version never becomes pending and the reminder is gone
    // afterwards. 2.3 then starts a new one, which the end of the session clears.
    reminders.handleWillShowUpdate(false, "2.0", false);
    reminders.handleWillShowUpdate(false, "2.0", false);
    reminders.handleWillShowUpdate(false, "2.1", true);
    reminders.handleWillShowUpdate(true, "2.2", true);
    reminders.handleWillShowUpdate(false, "2.3", false);
    reminders.willFinishUpdateSession();
    // "critical" appears once, after the change to 2.1, although two of the calls pass true as
    // their last argument.
    EXPECT_EQ(calls, (std::vector<std::string>{"change:2.0", "change:2.1", "critical", "change:none", "change:2.3",
                                               "change:none"}));
}

TEST(UpdateReminderTest, TheFeedPinTakesOnlyANonEmptyAddressAndPopupRequestsCheck) {
    EXPECT_FALSE(UpdateFeedPin(std::map<std::string, std::string>{}).feedURLString());
    EXPECT_FALSE(UpdateFeedPin(std::map<std::string, std::string>{{UpdateFeedPin::feedURLKey, ""}}).feedURLString());
    EXPECT_EQ(UpdateFeedPin(std::map<std::string, std::string>{{UpdateFeedPin::feedURLKey, "https://example.invalid/feed.xml"}}).feedURLString(),
              "https://example.invalid/feed.xml");

    NotificationCenter center;
    // Captured by reference and asked again at each post, so changing it between the posts changes
    // what the observer does.
    bool visible = false;
    std::vector<std::string> calls;
    // The token is kept in a variable so that it outlives both posts.
    const auto token = UpdateReminderPolicy::observePopupUpdateRequests(
        center, [&] { return visible; }, [&] { calls.push_back("hide"); }, [&] { calls.push_back("check"); });
    center.post(UpdateReminderPolicy::openPendingUpdateFromPopup);
    visible = true;
    center.post(UpdateReminderPolicy::openPendingUpdateFromPopup);
    // The first post finds the popup hidden and only checks. The second hides it first and then
    // checks. The list is complete as soon as post() returns, so the callbacks run within the
    // call.
    EXPECT_EQ(calls, (std::vector<std::string>{"check", "hide", "check"}));
}

} // namespace
} // namespace velmora
