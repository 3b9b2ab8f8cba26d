#include "app/desktop/AppNotifications.hpp"
#include "app/desktop/hotkeys/GlobalHotkeys.hpp"
#include "app/desktop/hotkeys/KeyboardShortcuts.hpp"
#include "app/history/CopyOutcomes.hpp"
#include "app/shell/ShellStatusItem.hpp"
#include "app/shell/UpdateReminderDelegate.hpp"
#include "app/shell/statusitem/StatusItemMenuSupport.hpp"
#include "core/account/profile/TermsAcceptance.hpp"
#include "platform/runtime/ManualClock.hpp"
#include "tests/app/shell_launch/DelegateFixture.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace velmora::testing {
namespace {

using ::testing::ElementsAre;

// The menu flattened to lines: "title" (enabled), "(title)" (disabled),
// "--" separators, submenu items indented with "> ".
std::vector<std::string> lines(const std::vector<StatusMenuItem>& items, const std::string& indent = "") {
    // The order of the steps below fixes the format that the expected tables rely on: the subtitle
    // is joined before the parentheses go on, so it lies inside them, while shortcut and badge
    // follow outside. An enabled item "Update to 2.4…" with badge count 1 becomes "Update to 2.4…
    // {1}".
    std::vector<std::string> result;
    for (const auto& item : items) {
        if (item.kind == StatusMenuItem::Kind::separator) {
            result.push_back(indent + "--");
            continue;
        }
        std::string line = item.title;
        if (!item.subtitle.empty()) line += " / " + item.subtitle;
        // Parentheses mean disabled here, but some titles carry their own. A disabled "Paste Next
        // Clip (Ctrl+Alt+V)" therefore comes out as "(Paste Next Clip (Ctrl+Alt+V))".
        if (!item.isEnabled()) line = "(" + line + ")";
        if (!item.shortcut.empty()) line += " [" + item.shortcut + "]";
        if (item.badgeCount) line += " {" + std::to_string(item.badgeCount) + "}";
        result.push_back(indent + line);
        if (item.kind == StatusMenuItem::Kind::submenu) {
            // The indent grows by one "> " for each level, so an item two submenus deep would
            // start with "> > ". The submenu's own title has already been added, which puts it
            // directly above its content.
            const auto inner = lines(item.submenu, indent + "> ");
            result.insert(result.end(), inner.begin(), inner.end());
        }
    }
    return result;
}

// Searches depth first by exact title and returns the first match, or null. When a title occurs
// twice, as "Check for Updates…" does while a client upgrade is required, the upper one wins. The
// result points into the given vector, so the menu must stay alive and unchanged for as long as
// the pointer is used.
const StatusMenuItem* find(const std::vector<StatusMenuItem>& items, const std::string& title) {
    for (const auto& item : items) {
        if (item.title == title) return &item;
        if (const auto* inner = find(item.submenu, title)) return inner;
    }
    return nullptr;
}

// Fixture for tests that need an application already launched with onboarding behind it. Tests
// that set up the tray item themselves or look at the first run use the base fixture directly.
class StatusItemTest : public AppDelegateTest {
public:
    // Onboarding has to be marked done before the launch, because a launch without it brings the
    // first-run window into play, as the last test shows.
    void SetUp() override {
        onboarded();
        launch();
    }
    // Reads the menu through a real right click, so it has the side effects of opening it: a
    // visible popup is hidden and an unseen copy failure is acknowledged.
    std::vector<std::string> menuLines() { return lines(host.rightClick().items); }
    // Chooses the item as the tray would: the menu is built, then the action runs.
    void choose(const std::string& title) {
        // The menu is kept in a local because item points into it and its action runs further
        // down.
        const auto menu = host.rightClick();
        const auto* item = find(menu.items, title);
        // A failed assertion in this helper returns from the helper alone. The calling test goes
        // on and will then compare a journal in which the action did not run.
        ASSERT_NE(item, nullptr) << title;
        ASSERT_TRUE(item->isEnabled()) << title;
        // Marked after the menu is built, so that what opening it journals, such as hiding the
        // popup, stays out of the lines the caller compares.
        journal.push_back("--");
        item->action();
        // Some actions finish on a later turn, for example showing the popup for a new snippet, so
        // the queue is drained before the caller looks.
        main.runUntilIdle();
    }
};

// The lower part of the menu, which is the same in each state the status table sets up. It holds
// for an empty stack that is not recording: with nothing on the stack, pasting the next clip and
// clearing are disabled. The shortcut is part of the item's title, which is why it appears in
// round brackets and not in the square ones that lines() uses.
const std::vector<std::string> tail{"New Snippet…",
                                    "Paste Stack",
                                    "> Start Stack Recording",
                                    "> (Paste Next Clip (Ctrl+Alt+Shift+V))",
                                    "> --",
                                    "> (Clear Paste Stack)",
                                    "--",
                                    "Check for Updates…",
                                    "--",
                                    "Send Feedback…",
                                    "--",
                                    "Account & Sync…",
                                    "Settings…",
                                    "--",
                                    "Quit Velmora"};

// Takes the head by value and extends that copy, so a case lists just the lines that depend on its
// state.
std::vector<std::string> withTail(std::vector<std::string> head) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// The tray item made on its own, with no application around it: its clicks and commands reach
// the application only through what it was made with, and a menu still held once the item is
// gone does nothing when chosen.
TEST_F(AppDelegateTest, TheTrayItemAloneReachesTheApplicationOnlyThroughWhatItIsMadeWith) {
    // No launch() here: the application is not started, and the tray item built below is the one
    // that answers the host's clicks.
    onboarded();
    // Both helpers are declared ahead of the item and so live longer than it does.
    StatusItemMenuSupport menuSupport;
    UpdateReminderDelegate updates;
    ShellStatusItem::Dependencies dependencies{services, host, host, main, updates, menuSupport};
    dependencies.clock = &clock;
    // Knows a shortcut for pasting from the stack and no other. It differs from the application's
    // own Ctrl+Alt+Shift+V, so the title checked below proves that the text came from this
    // function.
    dependencies.shortcutText = [](const std::string& name) -> std::optional<std::string> {
        if (name == GlobalHotkeys::pasteFromStack) return "Ctrl+Alt+V";
        return std::nullopt;
    };
    // The callbacks journal with an "app." prefix, which tells them apart from the "host." lines
    // that the recording host writes itself.
    dependencies.showPopup = [this] { journal.push_back("app.showPopup"); };
    // The route is journaled as well, since closing by a click on the icon must ask for the
    // previous window to be restored and not merely hide the popup.
    dependencies.hidePopup = [this](PopupPanelHost::HideRoute route) {
        journal.push_back(route == PopupPanelHost::HideRoute::restorePrevious ? "app.hidePopup:restorePrevious"
                                                                              : "app.hidePopup:another route");
    };
    dependencies.newSnippet = [this] { journal.push_back("app.newSnippet"); };
    dependencies.quit = [this] { journal.push_back("app.quit"); };
    auto item = std::make_unique<ShellStatusItem>(std::move(dependencies));
    item->setupFallbackMenuBar();
    journal.push_back("--");

    // The show callback above only writes to the journal and opens nothing, so the test sets
    // popupVisible by hand before the second click, which then takes the hiding branch.
    host.events.clicked(StatusItemHost::StatusClick::primary);
    main.runUntilIdle();
    host.popupVisible = true;
    host.events.clicked(StatusItemHost::StatusClick::primary);
    EXPECT_THAT(since("--"), ElementsAre("app.showPopup", "app.hidePopup:restorePrevious"));

    host.popupVisible = false;
    // Held by value until the end of the test. The pointers taken from it below remain valid after
    // the tray item is destroyed, which the last part needs.
    const auto menu = item->makeStatusItemContextMenu();
    const auto* stack = find(menu.items, "Paste Stack");
    ASSERT_NE(stack, nullptr);
    // Index 1 is the second line of the submenu, after the recording item. The outer brackets come
    // from lines(), because the stack is empty and the item disabled.
    EXPECT_EQ(lines(stack->submenu)[1], "(Paste Next Clip (Ctrl+Alt+V))");
    const auto* snippet = find(menu.items, "New Snippet…");
    const auto* quit = find(menu.items, "Quit Velmora");
    ASSERT_NE(snippet, nullptr);
    ASSERT_NE(quit, nullptr);
    journal.push_back("--");
    snippet->action();
    quit->action();
    main.runUntilIdle();
    EXPECT_THAT(since("--"), ElementsAre("app.newSnippet", "app.quit"));

    // Destroys the tray item while its menu is still held. The same two actions that journaled a
    // moment ago must now run without reaching the application.
    item.reset();
    journal.push_back("--");
    snippet->action();
    quit->action();
    main.runUntilIdle();
    EXPECT_TRUE(since("--").empty()) << "the menu outlived the tray item";
}

// Each case compares the complete menu in order, so an extra, missing or moved line fails as
// surely as a wrong title.
TEST_F(StatusItemTest, TheMenuIsAStatusReportWithEachControlBesideItsLine) {
    // The name identifies the case in a failure message, and set changes the state after the loop
    // has put it back to a healthy start.
    struct Case {
        const char* name;
        std::function<void(StatusItemTest&)> set;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases{
        {"all well", [](StatusItemTest&) {},
         withTail({"Don't Save New Copies", "> Don't Save Next Copy", "> For 5 Minutes", "> For 1 Hour",
                   "> Until I Turn Saving Back On", "--"})},
        {"paused with 4 min 10 s left",
         [](StatusItemTest& t) {
             // 250 seconds are 4 minutes 10 seconds, and the menu rounds up to whole minutes:
             // "back on in 5 min". Rounding down would promise 4 minutes and be wrong for the last
             // ten seconds.
             t.services.paused = true;
             t.services.resumeDate = Date::fromTimePoint(t.clock.wallNow()).addingTimeInterval(250);
         },
         withTail({"(New copies aren't being saved — back on in 5 min)", "Turn Saving Back On", "--"})},
        {"saving switched off",
         [](StatusItemTest& t) {
             // A resume date is set here too, yet the expected line names no time: with saving
             // switched off in the settings, the date must not be shown as a promise to come back
             // on.
             t.services.settings().set("autoStartMonitoring", DefaultsValue(false));
             t.services.resumeDate = Date::fromTimePoint(t.clock.wallNow()).addingTimeInterval(250);
         },
         withTail({"(New copies aren't being saved)", "Turn Saving Back On", "--"})},
        {"key unavailable and capture stalled",
         [](StatusItemTest& t) {
             // Two problems at once, but one warning: the missing key is reported with "Try
             // Again", and the stall line with "Restart Capture" is left out.
             t.services.keyAvailable = false;
             t.services.health = CaptureHealthState::stalled;
         },
         withTail({"(⚠︎ Can't access the encryption key — new copies aren't saved / If your keyring asks, allow "
                   "Velmora access to open your clips again)",
                   "Try Again", "--", "Don't Save New Copies", "> Don't Save Next Copy", "> For 5 Minutes",
                   "> For 1 Hour", "> Until I Turn Saving Back On", "--"})},
        {"stalled", [](StatusItemTest& t) { t.services.health = CaptureHealthState::stalled; },
         withTail({"(⚠︎ Velmora isn't watching the clipboard)", "Restart Capture", "--", "Don't Save New Copies",
                   "> Don't Save Next Copy", "> For 5 Minutes", "> For 1 Hour", "> Until I Turn Saving Back On",
                   "--"})},
        {"dropping and a failed copy",
         [](StatusItemTest& t) {
             // Three states that do appear together, each in its own block: the skipped copies,
             // the pause and the reason for the last failed copy. The warning about skipped copies
             // has no action beneath it, unlike the key and stall warnings.
             t.services.health = CaptureHealthState::dropping;
             t.services.paused = true;
             t.services.copyOutcome = CopyOutcomeRecord{CopyOutcome::failed(CopyFailure::rateLimited), Date(0)};
         },
         withTail({"(⚠︎ Recent copies were skipped — check your capture filters)", "--",
                   "(New copies aren't being saved)", "Turn Saving Back On",
                   "(Last copy wasn't saved: too many copies in a short time)", "--"})},
        {"signed out of account sync, an update waiting",
         [](StatusItemTest& t) {
             // The waiting update goes to the top with a badge of 1, while the sign-in item comes
             // below the saving controls.
             t.services.sync.accountAction = SyncStatusSummary::AccountAction::signIn;
             t.delegate().updaterReminderDelegate.handleWillShowUpdate(false, "2.4", false);
         },
         withTail({"Update to 2.4… {1}", "--", "Don't Save New Copies", "> Don't Save Next Copy",
                   "> For 5 Minutes", "> For 1 Hour", "> Until I Turn Saving Back On", "--",
                   "Sign In to Resume Sync…", "--"})},
        {"client upgrade required with an update already waiting",
         [](StatusItemTest& t) {
             // With version 2.4 already offered at the top, the upgrade warning has no "Check for
             // Updates…" of its own. The next case has nothing waiting, and there the item does
             // follow the warning.
             t.services.sync.isClientUpgradeRequired = true;
             t.delegate().updaterReminderDelegate.handleWillShowUpdate(false, "2.4", false);
         },
         withTail({"Update to 2.4… {1}", "--", "Don't Save New Copies", "> Don't Save Next Copy",
                   "> For 5 Minutes", "> For 1 Hour", "> Until I Turn Saving Back On", "--",
                   "(⚠︎ Update Velmora to continue syncing / Clips on this computer are still saved.)", "--"})},
        {"client upgrade required, nothing waiting",
         [](StatusItemTest& t) { t.services.sync.isClientUpgradeRequired = true; },
         withTail({"Don't Save New Copies", "> Don't Save Next Copy", "> For 5 Minutes", "> For 1 Hour",
                   "> Until I Turn Saving Back On", "--",
                   "(⚠︎ Update Velmora to continue syncing / Clips on this computer are still saved.)",
                   "Check for Updates…", "--"})},
    };
    for (const auto& c : cases) {
        // All cases share one launched application, so whatever a case may have changed is put
        // back first. A new case that touches other state needs a reset here as well.
        services.paused = false;
        services.health = CaptureHealthState::healthy;
        services.keyAvailable = true;
        services.resumeDate.reset();
        services.copyOutcome.reset();
        services.sync = {};
        services.settings().removeObject("autoStartMonitoring");
        // Ends the update session a former case may have begun, or "Update to 2.4…" would remain
        // at the top of the following menus.
        delegate().updaterReminderDelegate.willFinishUpdateSession();
        c.set(*this);
        EXPECT_EQ(menuLines(), c.expected) << c.name;
    }
}

// The expected lists are exact: a journal line too many fails just like a missing one, which is
// how the test shows that an action has no further effects.
TEST_F(StatusItemTest, EachMenuActionDoesItsOneThing) {
    struct Case {
        const char* title;
        // May be empty, written as {} in the table, for items that are available in the starting
        // state. The loop checks for this, because calling an empty std::function throws.
        std::function<void(StatusItemTest&)> before;
        std::vector<std::string> expected;
    };
    // Durations are journaled in seconds, so 5 minutes read 300 and 1 hour 3600. The titles must
    // match the menu exactly, and an item that appears only in some state needs a before step that
    // creates it: "Restart Capture" needs a stall, and "Paste Next Clip" needs entries on the
    // stack to be enabled.
    const std::vector<Case> cases{
        {"Don't Save Next Copy", {}, {"telemetry:skip_next_copy", "ignoreNextCopyOnce"}},
        {"For 5 Minutes", {}, {"pauseCaptureFor:300"}},
        {"For 1 Hour", {}, {"pauseCaptureFor:3600"}},
        {"Until I Turn Saving Back On", {}, {"telemetry:saving_turned_off", "stopMonitoring", "resumeMonitoring"}},
        {"Turn Saving Back On", [](StatusItemTest& t) { t.services.paused = true; },
         {"telemetry:saving_turned_on", "startMonitoring", "resumeMonitoring"}},
        {"Restart Capture", [](StatusItemTest& t) { t.services.health = CaptureHealthState::stalled; }, {"restartCapture"}},
        {"Try Again", [](StatusItemTest& t) { t.services.keyAvailable = false; }, {"retryEncryptionKey"}},
        // A window this build does not have is said so, never a dead item.
        {"Check for Updates…", {}, {"telemetry:updates_checked", "host.notice:Updates come from your package manager"}},
        {"Check for Updates…", [](StatusItemTest& t) { t.services.sync.isClientUpgradeRequired = true; },
         {"telemetry:updates_checked", "host.notice:Update Velmora to continue syncing"}},
        {"Account & Sync…", {}, {"host.openSettings", "host.notice:Account & Sync isn't available yet"}},
        {"Settings…", {}, {"host.openSettings", "host.notice:Settings aren't available yet"}},
        {"Settings…", [](StatusItemTest& t) { t.host.hasSettingsWindow = true; }, {"host.openSettings"}},
        {"Account & Sync…", [](StatusItemTest& t) { t.host.hasSettingsWindow = true; }, {"host.openSettings"}},
        {"Start Stack Recording", {}, {"stack.setRecording:on"}},
        {"Paste Next Clip (Ctrl+Alt+Shift+V)", [](StatusItemTest& t) { t.services.stack.entries = 2; },
         {"pasteNextFromStack"}},
        {"Clear Paste Stack", [](StatusItemTest& t) { t.services.stack.entries = 2; }, {"stack.removeAll"}},
        {"New Snippet…", {}, {"host.showPopup", "telemetry:popup_opened", "measurement:popup_open_time"}},
        {"Send Feedback…", {}, {"host.notice:Send Feedback isn't available yet"}},
    };
    for (const auto& c : cases) {
        // The stack's entry count is not among the things put back, so the 2 entries set for
        // pasting are still in place for later cases unless the recorded actions change them. A
        // new case that needs an empty stack should set that itself.
        services.sync = {};
        host.hasSettingsWindow = false;
        services.paused = false;
        services.health = CaptureHealthState::healthy;
        services.keyAvailable = true;
        // The two switching cases start and stop monitoring, so the flag is brought back to one
        // known value for each case.
        services.monitoring = false;
        host.popupVisible = false;
        if (c.before) c.before(*this);
        choose(c.title);
        EXPECT_EQ(since("--"), c.expected) << c.title;
    }
    // "Account & Sync…" is the last of the settings items chosen in the table, so its tab is the
    // one left stored. Reordering those cases could change this value.
    EXPECT_EQ(services.settings().stringForKey("selectedSettingsTab"), "AccountSync");
    EXPECT_TRUE(logged("The feedback window is not available in this build yet"));
}

// Both effects belong to opening the menu alone, with no item chosen. The order matters to the
// check: the popup goes first, then the failure counts as seen.
TEST_F(StatusItemTest, OpeningTheMenuHidesThePopupAndAcknowledgesTheFailure) {
    services.unseenFailure = CopyFailure::storeFailed;
    host.popupVisible = true;
    journal.push_back("--");
    host.rightClick();
    EXPECT_THAT(since("--"), ElementsAre("host.hidePopup", "acknowledgeCopyFailure"));
    EXPECT_FALSE(services.unseenFailure.has_value());
}

// What the history database needs the user to know is told once, as a notice,
// and kept on the icon until the menu is opened.
TEST_F(StatusItemTest, AHistoryDatabaseNoticeIsToldOnceAndBadgesTheIconUntilSeen) {
    // The three texts are the notice's title, its message and the icon's tooltip. The checks below
    // look for the first in the journal and the third on the icon.
    services.storeNotice = ShellHistoryServices::HistoryStoreNotice{
        "Velmora repaired its clipboard history", "history.sqlite was damaged …", "Velmora — history.sqlite was damaged"};
    journal.push_back("--");
    // Raising the notification carries no text. The shell reads the notice from the services on
    // its own turn, so storeNotice has to be filled in before posting.
    services.historyCenter.post(AppNotifications::historyStoreAttentionRaised);
    main.runUntilIdle();
    // Looks for the one line among whatever else this turn journals, since the repaint may add
    // lines that are not the subject here.
    EXPECT_THAT(since("--"), ::testing::Contains("host.notice:Velmora repaired its clipboard history"));
    EXPECT_EQ(host.image, "degraded");
    EXPECT_EQ(host.toolTip, "Velmora — history.sqlite was damaged");
    journal.push_back("--");
    host.rightClick();
    EXPECT_THAT(since("--"), ::testing::Contains("acknowledgeHistoryStoreNotice"));
    EXPECT_EQ(host.image, "none") << "seen, the badge goes";
}

// A notice that comes to tell of fewer clips, or goes, is followed by the icon's tip and badge
// at once, and is not told again.
TEST_F(StatusItemTest, AHistoryDatabaseNoticeThatEasesIsFollowedByTheIconAndNotToldAgain) {
    services.storeNotice = ShellHistoryServices::HistoryStoreNotice{
        "The content of 6 clips is missing", "6 clips in history.sqlite lost their content …",
        "Velmora — 6 clips of the history lost their payload files; shown as unavailable"};
    // The first notice is raised in the ordinary way, so that the icon is already marked when the
    // count changes.
    services.historyCenter.post(AppNotifications::historyStoreAttentionRaised);
    main.runUntilIdle();
    ASSERT_EQ(host.image, "degraded");

    // Set after the first telling, so the loop at the end sees only what the two recounts cause.
    journal.push_back("--");
    services.storeNotice->toolTip = "Velmora — 5 clips of the history lost their payload files; shown as unavailable";
    // A recount differs from a raise: it brings tooltip and badge up to date, but must not show a
    // notice. Posting the raised name here would tell the user again.
    services.historyCenter.post(AppNotifications::historyStoreAttentionRecounted);
    main.runUntilIdle();
    EXPECT_EQ(host.toolTip, services.storeNotice->toolTip);
    EXPECT_EQ(host.image, "degraded");
    // With the notice gone altogether, the same recount notification has to clear the badge, not
    // just change the text.
    services.storeNotice.reset();
    services.historyCenter.post(AppNotifications::historyStoreAttentionRecounted);
    main.runUntilIdle();
    EXPECT_EQ(host.image, "none");
    for (const std::string& line : since("--")) EXPECT_FALSE(line.starts_with("host.notice:")) << line;
}

// A flood of clipboard changes held back is told as a notice each time the history posts it.
TEST_F(StatusItemTest, AFloodOfCopiesHeldBackIsToldAsANotice) {
    journal.push_back("--");
    services.copyRoad.copiesHeldBack(2.0);
    main.runUntilIdle();
    EXPECT_THAT(since("--"), ::testing::Contains("host.notice:Copy not saved: too many copies in a short time"));
    // Stops the test here if no message was recorded, because back() on an empty vector is
    // undefined.
    ASSERT_FALSE(host.noticeMessages.empty());
    EXPECT_EQ(host.noticeMessages.back(), CopyConfirmation::heldBackNotice().message);
}

TEST_F(StatusItemTest, APlainClickTogglesThePopupAfterTheClickHasFinished) {
    // Showing is put off until after the click handler has returned. The check before
    // runUntilIdle() would fail if the popup were opened straight from the handler.
    host.events.clicked(ShellHost::StatusClick::primary);
    EXPECT_TRUE(since("--").empty()) << "the popup is shown on a later turn";
    main.runUntilIdle();
    EXPECT_THAT(since("--"), ElementsAre("host.showPopup", "telemetry:popup_opened", "measurement:popup_open_time"));
    journal.push_back("--");
    host.events.clicked(ShellHost::StatusClick::primary);
    // Hiding needs no later turn: the line is in the journal before the executor runs again.
    EXPECT_THAT(since("--"), ElementsAre("host.hidePopup"));
    journal.push_back("--");
    host.events.clicked(ShellHost::StatusClick::middle);
    main.runUntilIdle();
    EXPECT_TRUE(since("--").empty());

    // The popup is hidden at this point, so the next primary click is one that opens it, and it
    // must go through the presenter set here. The lambda refers to a local counter, so nothing may
    // trigger the presenter after this test body has ended.
    int presented = 0;
    delegate().statusItemMenuSupport.popupPresenter = [&] { ++presented; };
    host.events.clicked(ShellHost::StatusClick::primary);
    main.runUntilIdle();
    EXPECT_EQ(presented, 1);
}

TEST_F(StatusItemTest, RepaintsFollowTheStateAndTheWatchdogCatchesSilentChanges) {
    EXPECT_EQ(host.image, "none");
    EXPECT_EQ(host.toolTip, "Velmora — Secure Clipboard Manager");

    // Capture stalls without any notification: the next tick notices it.
    services.health = CaptureHealthState::stalled;
    // The watchdog ticks every 5 seconds. After 4 seconds the stall is still unseen, and the one
    // further second completes the interval.
    main.advance(std::chrono::seconds(4));
    EXPECT_EQ(host.image, "none");
    main.advance(std::chrono::seconds(1));
    EXPECT_EQ(host.image, "stalled");
    EXPECT_EQ(host.toolTip, "Velmora isn't watching the clipboard");
    // Ten seconds are two more ticks with the stall unchanged. The journal is counted from its
    // beginning, so the total of 1 also covers the tick that found the stall.
    main.advance(std::chrono::seconds(10));
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "measurement:capture_stalled"), 1)
        << "a stall is measured once, not at every repaint";

    // A changed sync reason under the same badge repaints the tooltip.
    services.health = CaptureHealthState::healthy;
    services.sync.needsAttention = true;
    services.sync.attentionReason = "2 clips need attention";
    main.advance(std::chrono::seconds(5));
    EXPECT_EQ(host.toolTip, "Velmora — sync needs attention: 2 clips need attention");
    // The badge stays the same and only the reason goes from 2 clips to 3. A repaint that compared
    // nothing but the image would leave the old tooltip standing.
    services.sync.attentionReason = "3 clips need attention";
    main.advance(std::chrono::seconds(5));
    EXPECT_EQ(host.toolTip, "Velmora — sync needs attention: 3 clips need attention");

    // A pause is painted at once on its notification.
    services.paused = true;
    // No time is advanced after this post, so the new image comes from the notification and not
    // from a watchdog tick.
    services.notificationCenter().post(AppNotifications::clipboardMonitoringPaused);
    main.runUntilIdle();
    EXPECT_EQ(host.image, "paused");
    EXPECT_EQ(host.toolTip, "Velmora — new copies aren't being saved");
}

TEST_F(StatusItemTest, TheWatchdogRecreatesAnIconTheTrayLost) {
    // Takes the icon away behind the shell's back. No event announces it, so the next tick has to
    // find out by looking.
    host.statusItemShown = false; // the panel restarted
    journal.push_back("--");
    main.advance(std::chrono::seconds(5));
    EXPECT_THAT(since("--"), ElementsAre("host.reviveStatusItem"));
    EXPECT_TRUE(host.hasStatusItem());
    // A revived icon must also get its image and tooltip back, not merely exist again.
    EXPECT_EQ(host.image, "none");
    EXPECT_EQ(host.toolTip, "Velmora — Secure Clipboard Manager");

    // From here on the missing icon has to stay missing. Thirty seconds would be six ticks, and
    // the count of 1 is the revival from the first half of the test.
    delegate().applicationWillTerminate();
    host.statusItemShown = false;
    journal.push_back("--");
    main.advance(std::chrono::seconds(30));
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "host.reviveStatusItem"), 1) << "no watchdog after quit";
}

TEST_F(StatusItemTest, AFlashHoldsTheIconForItsTimeAndASecondOneIsDropped) {
    // Pausing gives the icon a resting image of its own, "paused", so the end of a flash can be
    // told from an icon that was simply left blank.
    services.paused = true;
    delegate().statusItem().refreshStatusItemPauseAppearance();
    delegate().statusItem().flashStatusItem(true);
    EXPECT_EQ(host.image, "pasteSucceeded");
    // Comes while the first flash is still showing and is dropped, not queued: "pasteFailed" does
    // not follow later.
    delegate().statusItem().flashStatusItem(false);
    // A saved copy would normally flash as well. During a running flash it is dropped in the same
    // way, hence no "copySaved" in the journal.
    services.copyOutcome = CopyOutcomeRecord{CopyOutcome::saved(false), Date(0)};
    services.copyRoad.copyOutcomeRecorded(*services.copyOutcome);
    main.runUntilIdle();
    EXPECT_EQ(host.image, "pasteSucceeded") << "repaints during a flash change the tooltip only";
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "host.flash:pasteFailed"), 0);
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "host.flash:copySaved"), 0);
    // The flash lasts 600 milliseconds: still there at 599, gone after the one that follows.
    main.advance(std::chrono::milliseconds(599));
    EXPECT_EQ(host.image, "pasteSucceeded");
    main.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(host.image, "paused");

    // With reduced motion the flash is of a different length, and the resting image is back after
    // 500 milliseconds.
    host.reducedMotion = true;
    delegate().statusItem().flashStatusItem(false);
    EXPECT_EQ(host.image, "pasteFailed");
    main.advance(std::chrono::milliseconds(500));
    EXPECT_EQ(host.image, "paused");
}

// Replaces the flash, badge, announcement and sound actions with recorders, so that the list shows
// which of them an outcome uses and in what order.
TEST_F(StatusItemTest, CopyOutcomesGiveTheirFeedbackThroughTheFourActions) {
    std::vector<std::string> done;
    delegate().copyFeedbackActions.flashSaved = [&](AppDelegate&) { done.push_back("flash"); };
    delegate().copyFeedbackActions.repaintBadge = [&](AppDelegate&) { done.push_back("badge"); };
    // The priority is recorded with the text because failures are announced above confirmations:
    // 90 against 50 in the table.
    delegate().copyFeedbackActions.announce = [&](const std::string& text, int priority) {
        done.push_back("say:" + text + "@" + std::to_string(priority));
    };
    delegate().copyFeedbackActions.playSound = [&](const std::string& name) { done.push_back("sound:" + name); };
    struct Case {
        CopyOutcome outcome;
        // Left empty, the setting is removed and its default applies. The first case shows those
        // defaults: a saved copy is confirmed, but without a sound.
        std::optional<bool> confirm, sound;
        std::vector<std::string> expected;
    };
    // Turning confirmation off silences a saved copy completely, even with sound on, but a failure
    // is still marked, announced and sounded. A copy skipped during a pause gives no feedback
    // whatever the settings say.
    const std::vector<Case> cases{
        {CopyOutcome::saved(false), {}, {}, {"flash", "say:Copy saved@50"}},
        {CopyOutcome::saved(false), false, true, {}},
        {CopyOutcome::failed(CopyFailure::unreadable), false, true,
         {"badge", "say:Copy not saved: Velmora couldn't read what was copied@90", "sound:Basso"}},
        {CopyOutcome::skipped(CopySkipRule::paused), true, true, {}},
        {CopyOutcome::saved(true), true, true, {"flash", "say:Copy saved@50", "sound:Tink"}},
    };
    for (const auto& c : cases) {
        done.clear();
        auto& settings = services.settings();
        // Removed before they are set, so that a value from the former case cannot pass for the
        // default in a case that leaves it empty.
        settings.removeObject("confirmSavedCopies");
        settings.removeObject("copyFeedbackSound");
        if (c.confirm) settings.set("confirmSavedCopies", DefaultsValue(*c.confirm));
        if (c.sound) settings.set("copyFeedbackSound", DefaultsValue(*c.sound));
        services.copyOutcome = CopyOutcomeRecord{c.outcome, Date(0)};
        services.copyRoad.copyOutcomeRecorded(*services.copyOutcome);
        main.runUntilIdle();
        EXPECT_EQ(done, c.expected) << c.outcome.description();
    }
    // Acknowledging a failure travels on the same road as the outcomes but must not set off the
    // badge action or an announcement.
    done.clear();
    services.copyRoad.copyFailureAcknowledged();
    main.runUntilIdle();
    EXPECT_TRUE(done.empty()) << "an acknowledgement only repaints";
}

// The history's copy outcomes reach the shell on the road the assembly hands both: copies
// that start failing are told once, with their reason, and the icon is marked.
TEST_F(StatusItemTest, TheHistorysCopyOutcomesReachTheShellOnItsRoad) {
    ManualClock historyClock;
    const bool historyLoaded = true;
    // The real outcome recorder, given the same road the shell listens on. Nothing is passed to
    // the shell by hand, so the test covers the connection between the two.
    CopyOutcomes outcomes{{historyClock, services.copyRoad, historyLoaded}};
    std::vector<std::string> done;
    delegate().copyFeedbackActions.repaintBadge = [&](AppDelegate&) { done.push_back("badge"); };
    journal.push_back("--");
    // The same failure twice before the shell gets its turn. The second is the repeat that must
    // not lead to another notice.
    outcomes.recordCopyOutcome(CopyOutcome::failed(CopyFailure::storeFailed));
    outcomes.recordCopyOutcome(CopyOutcome::failed(CopyFailure::storeFailed));
    EXPECT_TRUE(since("--").empty()) << "the shell acts on its own turn";
    main.runUntilIdle();
    // Built from the function that supplies the notice, so a change of wording does not break the
    // test while a second telling does.
    const std::string told = "host.notice:" + CopyConfirmation::notSavedNotice(CopyFailure::storeFailed).title;
    EXPECT_EQ(std::count(journal.begin(), journal.end(), told), 1);
    // The badge action runs for each failure even though the notice appears once.
    EXPECT_EQ(done, (std::vector<std::string>{"badge", "badge"}));
}

// Two copies recorded before the shell's turn each give their own feedback: a saved copy
// followed at once by a failed one is confirmed, then marked, never told as two failures.
TEST_F(StatusItemTest, CopiesRecordedBeforeTheShellsTurnEachGiveTheirOwnFeedback) {
    std::vector<std::string> done;
    delegate().copyFeedbackActions.flashSaved = [&](AppDelegate&) { done.push_back("flash"); };
    delegate().copyFeedbackActions.repaintBadge = [&](AppDelegate&) { done.push_back("badge"); };
    const CopyOutcomeRecord saved{CopyOutcome::saved(false), Date(0)};
    const CopyOutcomeRecord failed{CopyOutcome::failed(CopyFailure::unreadable), Date(1)};
    // If the shell looked up this latest outcome instead of using the record it is handed, both
    // turns would see the failure and the result would be two badges and no flash.
    services.copyOutcome = failed; // the last outcome by the time the shell runs
    services.copyRoad.copyOutcomeRecorded(saved);
    services.copyRoad.copyOutcomeRecorded(failed);
    main.runUntilIdle();
    EXPECT_EQ(done, (std::vector<std::string>{"flash", "badge"}));
}

TEST_F(StatusItemTest, NewSnippetOpensThePopupAndBeginsADraftOnlyWhenItAppears) {
    int drafts = 0;
    // Counts drafts begun, so the later steps can show that the number stays at 1 when the popup
    // does not appear.
    delegate().statusItemMenuSupport.beginSnippetDraft = [&] { ++drafts; };
    choose("New Snippet…");
    EXPECT_EQ(drafts, 1);

    // An existing draft renames the item, so the choices below have to ask for "Continue
    // Snippet…".
    delegate().statusItemMenuSupport.hasSnippetDraft = [] { return true; };
    // The menu is a temporary here, which is enough because the pointer is compared within the
    // same statement. Opening it also hides the popup left open by the first choice.
    EXPECT_NE(find(host.rightClick().items, "Continue Snippet…"), nullptr);

    // The request to open is made but the popup stays away, and a draft must not begin in a popup
    // nobody can see.
    host.popupOpens = false; // the biometric gate said no
    choose("Continue Snippet…");
    EXPECT_EQ(drafts, 1);

    // First-launch terms still open: the first-run window instead.
    services.settings().set("hasCompletedOnboarding", DefaultsValue(false));
    // Both stored marks of acceptance have to go along with the onboarding flag, so that the terms
    // count as open again.
    services.settings().removeObject(TermsAcceptance::acceptedTermsDateKey);
    services.settings().removeObject(TermsAcceptance::acceptedTermsTimestampKey);
    choose("Continue Snippet…");
    // The list is exact, so it also proves that the popup was not asked for.
    EXPECT_THAT(since("--"), ElementsAre("host.showOnboardingWindow:awaiting", "host.activate"));
    EXPECT_EQ(drafts, 1);
}

TEST_F(StatusItemTest, ThePasteStackItemCountsAndRecords) {
    // A count of 0 is left out of the title instead of being shown as "(0)". When both parts are
    // present they share one pair of brackets, as in "(3, Recording)".
    const std::vector<std::tuple<std::size_t, bool, std::string>> cases{
        {0, false, "Paste Stack"}, {0, true, "Paste Stack (Recording)"},
        {3, false, "Paste Stack (3)"}, {3, true, "Paste Stack (3, Recording)"}};
    for (const auto& [count, recording, title] : cases) {
        services.stack.entries = count;
        services.stack.recording = recording;
        // Built directly from the tray item rather than by a right click, so none of the effects
        // of opening the menu are involved.
        const auto item = delegate().statusItem().makePasteStackStatusMenuItem();
        EXPECT_EQ(item.title, title);
        EXPECT_EQ(lines(item.submenu)[0], recording ? "Stop Stack Recording" : "Start Stack Recording");
    }
    // Without a shortcut for pasting from the stack.
    delegate().keyboardShortcuts()->setShortcut("pasteFromStack", std::nullopt);
    // An empty stack disables the item, which explains the double brackets: the inner "(None)"
    // stands for the removed shortcut, the outer pair for disabled.
    services.stack.entries = 0;
    EXPECT_EQ(lines(delegate().statusItem().makePasteStackStatusMenuItem().submenu)[1], "(Paste Next Clip (None))");
    // Needed for the next choice, since the item is called "Stop Stack Recording" only while
    // recording is on.
    services.stack.recording = true;
    choose("Stop Stack Recording");
    EXPECT_THAT(since("--"), ElementsAre("stack.setRecording:off"));
}

TEST_F(StatusItemTest, TheClearHistoryMessageSaysWhereClipsGo) {
    // Decides which promise the confirmation makes: removed clips can be restored, or the removal
    // is final.
    services.keepsRemovals = true;
    services.notificationCenter().post(AppNotifications::clearHistoryRequested);
    main.runUntilIdle();
    EXPECT_EQ(host.clearMessage,
              "Everything except your pinned items and snippets will be moved to Recently Deleted. You can restore the "
              "cleared clips from Recently Deleted in Settings › History & Storage for up to 30 days.");
    services.keepsRemovals = false;
    // The second request is declined. Its message is still recorded, but no clear follows.
    host.confirmsClear = false;
    services.notificationCenter().post(AppNotifications::clearHistoryRequested);
    main.runUntilIdle();
    EXPECT_EQ(host.clearMessage,
              "Everything except your pinned items and snippets will be removed from this computer. This can't be undone.");
    // Counted over the whole journal: one clear from the first, confirmed request and none from
    // the declined one.
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "clearHistory"), 1);
}

// A clear keeps the clips the launch could not open, since their pins cannot be read: the
// confirmation says so, with how many.
TEST_F(StatusItemTest, TheClearHistoryMessageTellsOfTheClipsThatDoNotOpen) {
    const std::string removed =
        "Everything except your pinned items and snippets will be removed from this computer. This can't be undone.";
    // Covers the three forms of the sentence: nothing added for 0, singular for 1 and plural for a
    // larger number.
    const std::vector<std::pair<std::int64_t, std::string>> cases = {
        {0, removed},
        {1, removed + " Velmora can't open 1 of its clips, so it can't tell whether it is pinned: it is kept."},
        {300,
         removed + " Velmora can't open 300 of its clips, so it can't tell whether they are pinned: they are kept."},
    };
    services.keepsRemovals = false;
    // Each confirmation is declined, so the loop can ask repeatedly without a clear being carried
    // out in between.
    host.confirmsClear = false;
    for (const auto& [unopened, message] : cases) {
        // Adds the number of unopened clips to a failure message, as the same check runs for each
        // case.
        SCOPED_TRACE(unopened);
        services.unopenedClips = unopened;
        services.notificationCenter().post(AppNotifications::clearHistoryRequested);
        main.runUntilIdle();
        EXPECT_EQ(host.clearMessage, message);
    }
}

TEST_F(StatusItemTest, ShortcutsPostTheirRequestsAndDoTheirWork) {
    std::vector<std::string> posted;
    // Writes popup requests into the same list the observers below use, so the list shows both
    // kinds in the order they came.
    RecordingPopupRequests popupRequests{services.popupRoad(), posted};
    std::vector<ObservationToken> tokens;
    for (const char* name : {AppNotifications::pasteFromStack, AppNotifications::togglePasteStackRecording}) {
        tokens.push_back(services.notificationCenter().addObserver(name, [&](const Notification& n) { posted.push_back(n.name); }));
    }
    const unsigned ctrlAlt = KeyCombination::control | KeyCombination::alt;
    journal.push_back("--");
    // The three keys are opening the history, pasting the next clip from the stack and pasting
    // slot 4.
    grabber.release({"v", ctrlAlt});
    grabber.release({"v", ctrlAlt | KeyCombination::shift});
    grabber.release({"4", ctrlAlt});
    main.runUntilIdle();
    // The slot shortcut adds nothing to this list: it does its work without either of the observed
    // requests.
    EXPECT_EQ(posted, (std::vector<std::string>{"showClipboardHistory", "pasteFromStack"}));
    // The popup was asked for first but comes last, because it is shown on a later turn while both
    // pastes run as the keys are released.
    EXPECT_THAT(since("--"), ElementsAre("telemetry:paste_stack_pasted", "pasteNextFromStack",
                                         "telemetry:pinned_slot_pasted", "pasteSlot:4", "host.showPopup",
                                         "telemetry:popup_opened", "measurement:popup_open_time"));

    // These two shortcuts are assigned during the run, and the key releases that follow must work
    // without a new launch.
    delegate().keyboardShortcuts()->setShortcut("togglePasteStackRecording", KeyCombination{"r", ctrlAlt});
    delegate().keyboardShortcuts()->setShortcut("pauseResume", KeyCombination{"p", ctrlAlt});
    journal.push_back("--");
    grabber.release({"r", ctrlAlt});
    grabber.release({"p", ctrlAlt}); // saving on and not paused: off
    // Set by hand so that the same key meets a paused state the second time and turns saving on
    // instead of off.
    services.paused = true;
    grabber.release({"p", ctrlAlt}); // paused: back on
    EXPECT_EQ(posted.back(), "togglePasteStackRecording");
    // Checked without running the executor, so these shortcuts do their work within the key
    // release itself.
    EXPECT_THAT(since("--"),
                ElementsAre("telemetry:paste_stack_recording_toggled", "stack.setRecording:on",
                            "telemetry:saving_turned_off", "stopMonitoring", "resumeMonitoring",
                            "telemetry:saving_turned_on", "startMonitoring", "resumeMonitoring"));
}

TEST_F(StatusItemTest, ThePopupsWayToSettingsSaysSoWhenThereIsNoWindow) {
    auto& requests = services.popupShellRequestRoad();
    // With the popup open, the request has to hide it before turning to the settings. The second
    // request finds it hidden already and so has no such line.
    host.popupVisible = true;
    journal.push_back("--");
    requests.openSettingsRequested(RequestedSettingsTab::lastShown);
    main.runUntilIdle();
    EXPECT_THAT(since("--"), ElementsAre("host.hidePopup", "host.openSettings", "host.notice:Settings aren't available yet"));
    journal.push_back("--");
    requests.openSettingsRequested(RequestedSettingsTab::accountSync);
    main.runUntilIdle();
    EXPECT_THAT(since("--"), ElementsAre("host.openSettings", "host.notice:Account & Sync isn't available yet"));
}

TEST_F(StatusItemTest, ASlotShortcutThatPastesNothingSaysWhy) {
    struct Case {
        SlotPasteOutcome outcome;
        std::vector<std::string> expected;
        // Null when the outcome shows no notice, as for a paste that started.
        const char* message;
    };
    const std::vector<Case> cases{
        {SlotPasteOutcome::started, {"telemetry:pinned_slot_pasted", "pasteSlot:3"}, nullptr},
        {SlotPasteOutcome::emptySlot,
         {"telemetry:pinned_slot_pasted", "pasteSlot:3", "host.notice:Slot 3 is empty"},
         "Quick-paste slots hold your pinned clips first, then your latest copies."},
        {SlotPasteOutcome::refusedSecret,
         {"telemetry:pinned_slot_pasted", "pasteSlot:3", "host.notice:Secret skipped \u2014 not pasted"},
         "The clip in slot 3 holds a secret. Paste it from the clipboard history (Ctrl+Alt+V), where you can see it."},
    };
    const unsigned ctrlAlt = KeyCombination::control | KeyCombination::alt;
    for (const auto& c : cases) {
        services.slotOutcome = c.outcome;
        // Cleared once per outcome and not per route, so after the inner loop it holds one message
        // from the shortcut and one from the command line.
        host.noticeMessages.clear();
        // The shortcut, and the same request from the command line.
        for (const bool fromCommandLine : {false, true}) {
            // A fresh marker for each route, because both are held against the same expected list.
            journal.push_back("--");
            if (fromCommandLine) {
                delegate().runCommandLineRequests({"velmora", "--paste-slot", "3"});
            } else {
                grabber.release({"3", ctrlAlt});
            }
            main.runUntilIdle();
            // The paste is attempted and counted in telemetry for each outcome. Only the line
            // after it differs, and the value printed on failure tells which route it was.
            EXPECT_EQ(since("--"), c.expected) << fromCommandLine;
        }
        if (c.message == nullptr) {
            EXPECT_TRUE(host.noticeMessages.empty());
        } else {
            EXPECT_THAT(host.noticeMessages, ElementsAre(c.message, c.message));
        }
    }
}

TEST_F(StatusItemTest, APasteFromTheStackThatPastesNothingIsToldOutsideThePopup) {
    // Pairs the notification a paste from the stack posts with the notice expected for it while no
    // popup is open.
    const std::vector<std::pair<const char*, const char*>> cases{
        {"pasteStackDispenseFoundEmpty", "host.notice:Paste stack is empty"},
        {"pasteStackDispenseRefusedSecret", "host.notice:Secret skipped \u2014 not pasted"},
        {"pasteStackDispenseFoundMissing", "host.notice:Skipped a clip that was deleted"},
    };
    for (const auto& [name, notice] : cases) {
        // The popup on screen tells it in its banner.
        host.popupVisible = true;
        journal.push_back("--");
        services.notificationCenter().post(name, {{"entryID", "A"}});
        main.runUntilIdle();
        // No new marker follows this check. The exact list after the second post therefore spans
        // both posts and shows that the notice came from the second alone.
        EXPECT_TRUE(since("--").empty()) << name;
        host.popupVisible = false;
        services.notificationCenter().post(name, {{"entryID", "A"}});
        main.runUntilIdle();
        EXPECT_THAT(since("--"), ElementsAre(notice)) << name;
    }
}

TEST_F(StatusItemTest, AKeyHeldByAnotherProgramIsToldOnceForAllAtLaunch) {
    // The fixture's application has already launched, but the taken keys must be known before a
    // launch. A second application is built for this, and it is declared last so that it is
    // destroyed before the objects it uses.
    Journal localJournal;
    RecordingServices localServices(localJournal);
    RecordingHost localHost(localJournal);
    ManualExecutor localMain;
    FakeHotkeyGrabber localGrabber;
    const unsigned ctrlAlt = KeyCombination::control | KeyCombination::alt;
    // Two keys are refused, Ctrl+Alt+V and Ctrl+Alt+1, and still a single notice is expected.
    localGrabber.takenElsewhere = {{"v", ctrlAlt}, {"1", ctrlAlt}};
    AppDelegate subject({localServices, localHost, localMain, {"velmora"}, nullptr, &localGrabber});
    subject.applicationDidFinishLaunching();
    localMain.runUntilIdle();
    EXPECT_EQ(std::count(localJournal.begin(), localJournal.end(), "host.notice:Some Velmora shortcuts don't work"), 1);
}

TEST_F(StatusItemTest, WithoutATrayTheNoticeSaysWhereTheMenuWent) {
    Journal localJournal;
    RecordingServices localServices(localJournal);
    RecordingHost localHost(localJournal);
    ManualExecutor localMain;
    // Must be set before the launch, which is when the application finds that there is no tray and
    // says so. The count below is taken before the executor has run a turn.
    localHost.trayAvailable = false;
    AppDelegate subject({localServices, localHost, localMain, {"velmora"}});
    subject.applicationDidFinishLaunching();
    EXPECT_EQ(std::count(localJournal.begin(), localJournal.end(), "host.notice:Velmora has no tray icon here"), 1);
    // No item is not an item without its button: the notice stands alone, without an error line.
    EXPECT_TRUE(logged("Status item created: 0"));
    EXPECT_FALSE(logged("Failed to create menu bar button!"));
    // A tray that appears later gets the icon from the watchdog.
    localMain.runUntilIdle();
    localHost.trayAvailable = true;
    // One watchdog interval is enough: the same check that replaces a lost icon also creates one
    // that could not be made at launch.
    localMain.advance(std::chrono::seconds(5));
    EXPECT_TRUE(localHost.hasStatusItem());
}

// The self test's request to show the popup reaches the shell on the popup road, which shows
// it on its own turn.
TEST_F(StatusItemTest, APopupAskedForOnThePopupRoadShowsOnTheShellsTurn) {
    journal.push_back("--");
    // The request only leaves word on the road and returns, so code that asks for the popup is not
    // interrupted by its opening.
    services.popupRoad().showClipboardPopup();
    EXPECT_TRUE(since("--").empty()) << "the asking code returns first";
    main.runUntilIdle();
    EXPECT_THAT(since("--"), ::testing::Contains("host.showPopup"));
}

TEST_F(StatusItemTest, ShortcutRequestsFromTheCommandLineLeaveTheFocusAlone) {
    std::vector<std::string> posted;
    RecordingPopupRequests popupRequests{services.popupRoad(), posted};
    journal.push_back("--");
    // Five requests in a row before the shell runs. Slot 3 is valid, 12 lies outside 1 to 9 and
    // the third has no number, so the second and third leave no journal line and just the log
    // tells of them.
    delegate().handleHandOff({"velmora", "--paste-slot", "3"});
    delegate().handleHandOff({"velmora", "--paste-slot", "12"});
    delegate().handleHandOff({"velmora", "--paste-slot"});
    delegate().handleHandOff({"velmora", "--paste-stack"});
    delegate().handleHandOff({"velmora", "--show"});
    main.runUntilIdle();
    // The one popup request comes from "--show". The paste commands do not go by way of the popup.
    EXPECT_EQ(posted.size(), 1u);
    // There is no "host.activate" in this exact list, which is the point of the test: a request
    // with an argument does not bring the application to the front.
    EXPECT_THAT(since("--"), ElementsAre("telemetry:pinned_slot_pasted", "pasteSlot:3", "telemetry:paste_stack_pasted",
                                         "pasteNextFromStack", "host.showPopup", "telemetry:popup_opened",
                                         "measurement:popup_open_time"));
    EXPECT_TRUE(logged("--paste-slot needs a slot number from 1 to 9"));
    journal.push_back("--");
    delegate().handleHandOff({"velmora"});
    EXPECT_THAT(since("--"), ElementsAre("host.activate")) << "a plain second launch brings the app forward";
}

} // namespace
} // namespace velmora::testing

namespace velmora::testing {
namespace {

// Launches without marking onboarding as done, which is why it uses the base fixture. The closing
// callbacks are then called as the window system would call them.
TEST_F(AppDelegateTest, TheFirstRunWindowStaysUntilTheTermsAreAcceptedAndTheLastWindowRestoresThePolicy) {
    launch();
    auto& windows = host.windowEvents;
    // Calling an unset std::function throws, so the test stops here if the launch did not install
    // the callback.
    ASSERT_TRUE(windows.shouldClose);
    // The refusal must also leave the onboarding flag untouched, which the next line checks. Other
    // windows may close even while the terms are open.
    EXPECT_FALSE(windows.shouldClose(ShellHost::WindowKind::onboarding));
    EXPECT_FALSE(services.settings().boolForKey("hasCompletedOnboarding"));
    EXPECT_TRUE(windows.shouldClose(ShellHost::WindowKind::other));

    TermsAcceptance::record(TermsAcceptance::currentTermsDate, Date(800000000), services.settings());
    // Asking is not a mere question here: once the terms are recorded, the permission to close
    // also marks onboarding as complete.
    EXPECT_TRUE(windows.shouldClose(ShellHost::WindowKind::onboarding));
    EXPECT_TRUE(services.settings().boolForKey("hasCompletedOnboarding")) << "closing after the terms completes onboarding";
    EXPECT_TRUE(logged("Onboarding dismissed by the user — marked complete"));

    // The order counts. The setting is absent for the first two cases, and once the third has
    // stored it, it remains. While a regular window is open nothing changes; after the last one
    // closes, the policy becomes accessory, or regular if showInDock is on.
    const std::vector<std::tuple<int, std::optional<bool>, std::vector<std::string>>> cases{
        {1, std::nullopt, {}},
        {0, std::nullopt, {"host.activationPolicy:accessory"}},
        {0, true, {"host.activationPolicy:regular"}},
    };
    for (const auto& [open, showInDock, expected] : cases) {
        host.regularWindows = open;
        if (showInDock) services.settings().set("showInDock", DefaultsValue(*showInDock));
        journal.push_back("--");
        windows.didClose(ShellHost::WindowKind::other, "Settings");
        EXPECT_EQ(since("--"), expected) << open;
    }
    journal.push_back("--");
    // The same count of 0 that led to a policy change above. Only the window kind differs, so the
    // empty journal shows that closing the popup does not touch the policy.
    host.regularWindows = 0;
    windows.didClose(ShellHost::WindowKind::popup, "Velmora");
    EXPECT_TRUE(since("--").empty()) << "the popup only cleans up";
}

} // namespace
} // namespace velmora::testing
