/*
 * Drives the application delegate through launch, quit, in-app requests and deep links, with
 * recording fakes in place of the services, the host, the shortcut grabber and the main thread.
 * The fakes write to one journal, so a test checks both what happened and in which order, while
 * log lines are checked separately through logged(). Work the delegate defers stays queued until
 * runUntilIdle(), which lets a test look at the state before and after the deferred part. The
 * marker "--" splits the journal: since("--") gives what came after the latest marker, and
 * launch() leaves one behind. Tests that go through several configurations build a fresh set of
 * fakes and a delegate for each case.
 */
#include "app/account/AuthCallbackInbox.hpp"
#include "app/account/UnsavedEmergencyKit.hpp"
#include "app/shell/links/AddAccountLinkInbox.hpp"
#include "app/shell/AppDelegate.hpp"
#include "app/desktop/AppNotifications.hpp"
#include "app/desktop/hotkeys/KeyboardShortcuts.hpp"
#include "core/account/keys/AccountSecretKey.hpp"
#include "core/account/profile/TermsAcceptance.hpp"
#include "platform/pasteboard/PasteboardTypes.hpp"
#include "platform/runtime/ManualExecutor.hpp"
#include "app/intelligence/categories/CategoryHistoryOwner.hpp"
#include "app/intelligence/categories/CategoryOrganizationCoordinator.hpp"
#include "app/intelligence/categories/ClipCategorizer.hpp"
#include "app/intelligence/categories/ClipGenreModel.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "tests/app/categories_store/CategoryStoreTestSupport.hpp"
#include "tests/app/shell_launch/DelegateFixture.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace velmora::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The shortcuts are grabbed at launch, without waiting for the history's first page: a press
// right after the launch (once the clipboard is watched) must open the popup. Held until the
// first page, a press in between reached no grab and was lost.
TEST_F(AppDelegateTest, TheShortcutsAreGrabbedAtLaunchWithoutWaitingForTheHistorysFirstPage) {
    onboarded();
    // The hold has to be in place before the launch. passFirstPage() then lets the page through
    // after the first count, so the two counts stand on either side of it: 11 before, and still 11
    // after.
    services.holdsFirstPage = true;
    delegate().applicationDidFinishLaunching();
    main.runUntilIdle();
    ASSERT_NE(delegate().keyboardShortcuts(), nullptr);
    // A non-empty display text shows that the shortcut has a combination assigned, which the grab
    // count alone would not tell for this one name.
    EXPECT_FALSE(delegate().keyboardShortcuts()->displayText("showClipboard").empty());
    EXPECT_EQ(grabber.grabbed.size(), 11u) << "the shortcuts waited for the first page";
    services.passFirstPage();
    EXPECT_EQ(grabber.grabbed.size(), 11u) << "a shortcut was grabbed twice";
}

// Launch has two halves. The first runs inside applicationDidFinishLaunching(), the second in a
// later turn of the main executor. ElementsAre compares the whole sequence, so a step that is
// added, dropped or moved in either half fails here and the list has to be changed with it.
TEST_F(AppDelegateTest, LaunchRunsInOrderAndCompletesInitializationAfterTheLaunchTurn) {
    onboarded();
    delegate().applicationDidFinishLaunching();
    EXPECT_FALSE(delegate().isInitializationComplete()) << "completion is deferred to a later main-thread turn";
    EXPECT_THAT(journal, ElementsAre("host.applyAppearance:system", "removeAbandonedExportStaging",
                                     "migrateSensitiveAppListSwitch", "migrateCategoryStore",
                                     "sweepStaleScratchFiles:3600", "host.setupStatusItem"));
    EXPECT_EQ(grabber.grabbed.size(), 11u) << "the shortcuts with a default are taken at launch";
    // The marker separates the halves: entries above it were written during the launch call,
    // entries below it come from the queued work that runUntilIdle() lets go.
    journal.push_back("--");
    main.runUntilIdle();
    EXPECT_TRUE(delegate().isInitializationComplete());
    // Security comes before monitoring, the sync coordinator is restarted after the vault-key
    // restore has been asked for, and the container is looked up before the boot report that
    // states whether it is present.
    EXPECT_THAT(since("--"),
                ElementsAre("initializeSecurity", "startMonitoring", "startScreenObservation", "startDiagnostics",
                            "restoreAccountVaultKeyAtLaunch", "restartSyncCoordinator", "noteSyncLaunchReady",
                            "encryptedDataFolderExists",
                            "recordBootReport:integrity=signed container=present faults=none", "startKeyRecovery",
                            "checkEncryptionKey", "measurement:launch_time"));
    EXPECT_TRUE(logged("info: Boot nominal — integrity=signed container=present faults=none"));
    EXPECT_TRUE(logged("Clipboard monitoring started"));
    EXPECT_FALSE(logged("Security initialized")) << "no security manager in this build: never claimed";
    EXPECT_EQ(host.toolTip, "Velmora — Secure Clipboard Manager");
}

// With accounts on, the sync coordinator is started right after the vault-key restore is, and hears
// that the launch is ready only once the restore has answered, whatever it found; two of the
// answers are worth a line in the log.
TEST_F(AppDelegateTest, TheSyncCoordinatorWaitsForTheLaunchVaultKeyRestore) {
    using Kind = PersistedVaultKeyRestore::Kind;
    // The two lines are named objects because the cases point at them and the checks below compare
    // addresses, not text. Static storage keeps those addresses the same for the whole test.
    static const std::string nothingStoredLine =
        "Account sync is on and no Vault Key copy is saved on this computer — sync stays locked until Unlock";
    static const std::string startLockedLine =
        "VELMORA_START_LOCKED is set — this computer's Vault Key copy was not read, so the account starts locked";
    struct Case {
        Kind kind;
        bool accountSyncEnabled;
        const std::string* line; // none: neither line
    };
    // nothingStored appears twice to show that its line depends on the sync switch: logged with
    // sync on, silent with it off. The start-locked line is expected with sync off, so that one
    // does not depend on the switch.
    const Case cases[] = {
        {Kind::restored, true, nullptr},
        {Kind::nothingStored, true, &nothingStoredLine},
        {Kind::nothingStored, false, nullptr},
        {Kind::skippedByLaunchOption, false, &startLockedLine},
        {Kind::unreadable, true, nullptr},
        {Kind::signedOut, true, nullptr},
    };
    // The delegate is declared after the services, host and executor it is given, so it is
    // destroyed first and they outlive it. Keep that order when adding a fake to the loop.
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        Journal localJournal;
        RecordingServices localServices(localJournal);
        RecordingHost localHost(localJournal);
        ManualExecutor localMain;
        localServices.accountsEnabled = true;
        localServices.settings().set("hasCompletedOnboarding", DefaultsValue(true));
        localServices.settings().set("sync.accountSyncEnabled", DefaultsValue(c.accountSyncEnabled));
        TermsAcceptance::record(TermsAcceptance::currentTermsDate, Date(800000000), localServices.settings());
        AppDelegate localDelegate({localServices, localHost, localMain, {"velmora"}});
        localDelegate.applicationDidFinishLaunching();
        localMain.runUntilIdle();
        // The journal is searched by name because other launch steps come before the restore. The
        // second assertion guards the restore + 1 read below, which would run off the end if the
        // restore were the last entry.
        const auto restore = std::find(localJournal.begin(), localJournal.end(), "restoreAccountVaultKeyAtLaunch");
        ASSERT_NE(restore, localJournal.end());
        ASSERT_NE(restore + 1, localJournal.end());
        EXPECT_EQ(*(restore + 1), "restartSyncCoordinator") << "the coordinator exists before the restore answers";
        EXPECT_EQ(std::count(localJournal.begin(), localJournal.end(), "noteSyncLaunchReady"), 0)
            << "the first pass waits for the restore";
        // The fake keeps the restore's completion here so the test can choose when and with what
        // it answers. Without this assertion an empty callback would be invoked below.
        ASSERT_TRUE(localServices.pendingVaultKeyRestore);

        // logs belongs to the fixture and is shared by the cases, unlike the local journal. Left
        // uncleared, the line logged for nothingStored with sync on would still be found in the
        // next case, which expects silence.
        logs.clear();
        localJournal.push_back("--");
        // No runUntilIdle() follows, so noteSyncLaunchReady has to be written while the answer is
        // being handled, not in a later turn.
        localServices.pendingVaultKeyRestore(PersistedVaultKeyRestore{c.kind, {}});
        EXPECT_THAT(std::vector<std::string>(std::find(localJournal.begin(), localJournal.end(), "--") + 1,
                                             localJournal.end()),
                    ElementsAre("noteSyncLaunchReady"));
        // A case with a null line matches neither address, so both comparisons are false and
        // neither message may be logged. For the second case the first is true and the second
        // false.
        EXPECT_EQ(logged(nothingStoredLine), c.line == &nothingStoredLine);
        EXPECT_EQ(logged(startLockedLine), c.line == &startLockedLine);
    }
}

// A creation cut short before its Emergency Kit was kept (the record is still in the settings) is told
// at the launch of a signed-in account, whatever the restore found; with nobody signed in, or no kit
// owed, nothing is said.
TEST_F(AppDelegateTest, ALaunchAfterACreationCutShortSaysNoEmergencyKitWasSaved) {
    using Kind = PersistedVaultKeyRestore::Kind;
    // owed and told are separate because a kit can be owed without being mentioned: the signedOut
    // case has owed true and told false.
    struct Case {
        Kind kind;
        bool owed;
        bool told;
    };
    const Case cases[] = {
        {Kind::restored, true, true},       {Kind::alreadyUnlocked, true, true}, {Kind::nothingStored, true, true},
        {Kind::unreadable, true, true},     {Kind::signedOut, true, false},      {Kind::restored, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.kind)) + (c.owed ? " owed" : " not owed"));
        Journal localJournal;
        RecordingServices localServices(localJournal);
        RecordingHost localHost(localJournal);
        ManualExecutor localMain;
        localServices.accountsEnabled = true;
        localServices.settings().set("hasCompletedOnboarding", DefaultsValue(true));
        TermsAcceptance::record(TermsAcceptance::currentTermsDate, Date(800000000), localServices.settings());
        // Writing the record before the delegate exists puts the settings in the state an
        // interrupted account creation leaves behind for the next launch.
        if (c.owed) UnsavedEmergencyKit(localServices.settings()).owe("ada@velmora.test");
        AppDelegate localDelegate({localServices, localHost, localMain, {"velmora"}});
        localDelegate.applicationDidFinishLaunching();
        localMain.runUntilIdle();
        ASSERT_TRUE(localServices.pendingVaultKeyRestore);
        localServices.pendingVaultKeyRestore(PersistedVaultKeyRestore{c.kind, {}});
        // The executor is run once more after the answer, so a notice that was queued rather than
        // shown at once is counted too.
        localMain.runUntilIdle();
        const auto& shown = localHost.noticeMessages;
        // The exact count also catches a notice shown twice. The message text and the title are
        // checked apart, the first in the host's list and the second in the journal.
        EXPECT_EQ(std::count(shown.begin(), shown.end(), UnsavedEmergencyKit::noticeMessage), c.told ? 1 : 0);
        EXPECT_EQ(std::count(localJournal.begin(), localJournal.end(),
                             std::string("host.notice:") + UnsavedEmergencyKit::noticeTitle),
                  c.told ? 1 : 0);
        // A new object over the same settings still finds the debt, so the record lives in the
        // settings and not in the object that wrote it. It must survive even when the notice was
        // shown, or the next launch would have nothing to tell.
        EXPECT_EQ(UnsavedEmergencyKit(localServices.settings()).owedFor().has_value(), c.owed)
            << "told, not settled: the kit is still owed";
    }
}

// Authentication: the launch removes the gate's retired settings once, never the owner's own choice.
TEST_F(AppDelegateTest, LaunchRetiresTheGateKeysButKeepsTheOwnersChoice) {
    onboarded();
    services.settings().set("RequireAuthentication", DefaultsValue(true));
    services.settings().set("sessionTimeoutMinutes", DefaultsValue(15));
    services.settings().set("requireBiometricUnlock", DefaultsValue(true));
    // The executor is not run, so the migration belongs to the part of the launch that finishes
    // inside this call.
    delegate().applicationDidFinishLaunching();
    // The stored version marks the migration as done. The two retired keys must be gone
    // altogether, while requireBiometricUnlock keeps the true that was set above.
    EXPECT_EQ(services.settings().integerForKey("biometricGateMigrationVersion"), 2);
    EXPECT_FALSE(services.settings().objectForKey("RequireAuthentication"));
    EXPECT_FALSE(services.settings().objectForKey("sessionTimeoutMinutes"));
    EXPECT_TRUE(services.settings().boolForKey("requireBiometricUnlock"));
    EXPECT_TRUE(logged("migrated the device-owner check's settings to version 2"));
}

// The first-launch terms gate and the automatic-start switch decide whether capture starts.
TEST_F(AppDelegateTest, CaptureStartsOnlyWhenTheTermsAreSettledAndAutomaticStartIsOn) {
    // An empty autoStart leaves the key unset, which is a different case from storing false: unset
    // counts as on. capture and window are expected separately because accepted terms with
    // unfinished onboarding give both.
    struct Case {
        bool onboarded;
        bool termsAccepted;
        std::optional<DefaultsValue> autoStart;
        bool capture;
        bool window;
    };
    const Case cases[] = {
        {false, false, std::nullopt, false, true},       // first launch: the window, no capture
        {true, false, std::nullopt, true, false},         // onboarded earlier, terms never recorded
        {false, true, std::nullopt, true, true},          // terms accepted, onboarding unfinished
        {true, true, DefaultsValue(false), false, false}, // automatic start switched off
        {true, true, DefaultsValue("text"), true, false}, // a non-Boolean reads as on
    };
    for (const auto& c : cases) {
        Journal localJournal;
        RecordingServices localServices(localJournal);
        RecordingHost localHost(localJournal);
        ManualExecutor localMain;
        if (c.onboarded) localServices.settings().set("hasCompletedOnboarding", DefaultsValue(true));
        if (c.termsAccepted) TermsAcceptance::record("2026-11-21", Date(1), localServices.settings());
        if (c.autoStart) localServices.settings().set("autoStartMonitoring", *c.autoStart);
        AppDelegate subject({localServices, localHost, localMain, {"velmora"}});
        subject.applicationDidFinishLaunching();
        localMain.runUntilIdle();
        // Comparing with exactly one makes a double start count as a failure: two entries give
        // started == false, which does not match a case that expects capture.
        const bool started = std::count(localJournal.begin(), localJournal.end(), "startMonitoring") == 1;
        EXPECT_EQ(started, c.capture) << "onboarded " << c.onboarded << " terms " << c.termsAccepted;
        EXPECT_EQ(localHost.windowOpen, c.window) << "onboarded " << c.onboarded << " terms " << c.termsAccepted;
    }
}

// Accepting the terms and finishing onboarding are two events with their own settings. Capture and
// the close button depend on the first, while closing the window for good and
// hasCompletedOnboarding depend on the second.
TEST_F(AppDelegateTest, AcceptingTheTermsStartsCaptureAtOnceAndFinishingCompletesOnboarding) {
    launch();
    ASSERT_TRUE(host.windowOpen);
    ASSERT_NE(host.onboarding, nullptr);
    auto& onboarding = *host.onboarding;
    // Until the terms are accepted the window can't be closed and nothing is captured. Both checks
    // come before the first action so that the later change can be put down to it.
    EXPECT_FALSE(onboarding.closeButtonEnabled());
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "startMonitoring"), 0);
    onboarding.primaryAction(); // "Take a quick tour"
    // Capture starts, and the step event goes to the application's telemetry.
    EXPECT_THAT(since("--"), ElementsAre("startMonitoring", "telemetry:onboarding_step_smart_history"));
    EXPECT_TRUE(TermsAcceptance::hasAccepted(services.settings()));
    EXPECT_TRUE(onboarding.closeButtonEnabled());
    EXPECT_FALSE(services.settings().boolForKey("hasCompletedOnboarding"));
    // Going back and pressing the same button again repeats the acceptance. The count stays at 1
    // over the whole journal, so a monitor that already runs is not started again.
    onboarding.back();
    onboarding.primaryAction(); // a second acceptance while capture runs starts nothing more
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "startMonitoring"), 1);
    // Skipping the rest of the tour counts as finishing it: the setting is written and the window
    // closes, without passing through the remaining steps.
    onboarding.quietAction(); // "Skip"
    EXPECT_TRUE(services.settings().boolForKey("hasCompletedOnboarding"));
    EXPECT_FALSE(host.windowOpen);
    EXPECT_THAT(since("--"), ::testing::Contains("host.closeOnboardingWindow"));
}

// The first-run window's last page shows what the history saved, not what merely sits on the
// desktop clipboard (copied before capture started, or refused by it).
TEST_F(AppDelegateTest, TheFirstRunWindowShowsTheHistorysNewestClipNotTheClipboard) {
    launch();
    ASSERT_NE(host.onboarding, nullptr);
    auto& onboarding = *host.onboarding;
    const std::string unsaved = "copied before capture started";
    // The terms are not accepted at this point, so capture is off and the copy reaches the
    // clipboard without reaching the history.
    services.clipboard.simulateExternalCopy(
        {{std::string(PasteboardTypes::plainTextUTF8), Bytes(unsaved.begin(), unsaved.end())}});
    // newestHistoryClip() hands back a callback, hence the second pair of parentheses below. The
    // callback must exist even while the history is empty; it then answers with nullopt.
    ASSERT_TRUE(onboarding.finish().newestHistoryClip());
    EXPECT_EQ(onboarding.finish().newestHistoryClip()(), std::nullopt) << "nothing was saved";
    // The same window now gives the new clip, so the history is asked at the time of the call and
    // not once when the window is made.
    services.newestClip = FirstHistoryClip{"the first saved clip"};
    ASSERT_TRUE(onboarding.finish().newestHistoryClip()().has_value());
    EXPECT_EQ(onboarding.finish().newestHistoryClip()()->text, "the first saved clip");
    // The window's model is dropped here, while the fixture's services are still alive.
    host.onboarding.reset();
}

// The window is made with the application's shortcuts and the relay the popup shortcut's grab
// goes through: while the keyboard step listens, the grabbed shortcut is its detection, not the popup.
TEST_F(AppDelegateTest, ThePopupShortcutReachesTheFirstRunWindowWhileItListens) {
    launch();
    ASSERT_NE(host.onboarding, nullptr);
    auto& onboarding = *host.onboarding;
    // The first primary action accepts the terms and moves to the history step, the second moves
    // on to the keyboard step. The assertions that follow stop the test if steps are added or
    // reordered, since the key press would then prove nothing.
    onboarding.appeared();
    onboarding.primaryAction();
    onboarding.primaryAction();
    ASSERT_EQ(onboarding.step(), OnboardingStep::keyboard);
    ASSERT_TRUE(onboarding.keyboard().isChordMonitorRunning());
    ASSERT_NE(host.onboardingKeys, nullptr);
    // Control+Alt+V is released through the grabber, the same way a real press arrives, so the
    // test covers the routing from the grab and not just the window's own detection.
    grabber.release(KeyCombination{"v", KeyCombination::control | KeyCombination::alt});
    EXPECT_TRUE(onboarding.keyboard().chordDetected());
    EXPECT_FALSE(host.popupVisible) << "the press was the monitor's";
    onboarding.disappeared();
    host.onboarding.reset();
}

// An unset key, true and the text "no" all leave the 11 shortcuts grabbed. The text is not read as
// a refusal: a stored value has to be the Boolean false to turn them off.
TEST_F(AppDelegateTest, OnlyAnExplicitFalseTurnsTheGlobalShortcutsOff) {
    const std::pair<std::optional<DefaultsValue>, std::size_t> cases[] = {
        {std::nullopt, 11},
        {DefaultsValue(true), 11},
        {DefaultsValue("no"), 11},
        {DefaultsValue(false), 0},
    };
    for (const auto& [stored, expected] : cases) {
        Journal localJournal;
        RecordingServices localServices(localJournal);
        RecordingHost localHost(localJournal);
        ManualExecutor localMain;
        FakeHotkeyGrabber localGrabber;
        // Nothing marks these settings as onboarded, so the shortcuts are taken on a first launch
        // as well. The count is read without running the executor, because the grabs happen during
        // the launch call.
        if (stored) localServices.settings().set("clipboardHotkeyEnabled", *stored);
        AppDelegate subject({localServices, localHost, localMain, {"velmora"}, nullptr, &localGrabber});
        subject.applicationDidFinishLaunching();
        EXPECT_EQ(localGrabber.grabbed.size(), expected);
    }
}

// The flags map onto the report as follows: testingMode gives integrity=testHarness and the fault
// testHarnessKeychain, and the missing container gives container=missing and
// encryptedDataContainerMissing. With faults present the line is logged as an error, where the
// nominal one is info. Emptying the stale history has its own line and is not a fault.
TEST_F(AppDelegateTest, InMemoryKeysEmptyAStaleHistoryAndTheBootReportSaysSo) {
    onboarded();
    services.testingMode = true;
    services.staleHistory = true;
    services.containerPresent = false;
    launch();
    EXPECT_TRUE(logged("Cleared stale history (in-memory keychain mode — old items can't decrypt)"));
    ASSERT_EQ(services.bootReports.size(), 1u);
    EXPECT_TRUE(logged("error: Boot degraded — integrity=testHarness container=missing "
                       "faults=testHarnessKeychain,encryptedDataContainerMissing"));
}

// A missing key is told in three places: one notice, the tooltip and the status image. The notice
// passes, so the tooltip and the image have to keep saying that copies aren't saved.
TEST_F(AppDelegateTest, NoKeyringIsToldInANoticeAndTheTooltip) {
    onboarded();
    services.keyAvailable = false;
    launch();
    EXPECT_TRUE(delegate().encryptionKeyUnavailable());
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "host.notice:Velmora can't save copies"), 1);
    EXPECT_EQ(host.toolTip, "Can't access the encryption key — new copies aren't saved");
    EXPECT_EQ(host.image, "keyUnavailable");
    // A later activation does not paint over the key's message.
    services.notificationCenter().post(AppNotifications::applicationDidBecomeActive);
    main.runUntilIdle();
    EXPECT_EQ(host.toolTip, "Can't access the encryption key — new copies aren't saved");
}

// Quitting has two phases. terminate() asks for the hold and marks the delegate as terminating,
// and the teardown runs when the hold is answered. A second terminate() in between must not ask
// for another hold or start the teardown early.
TEST_F(AppDelegateTest, QuitWaitsForTheHistoryThenTearsDownOnce) {
    onboarded();
    services.holdsQuit = true;
    launch();
    delegate().terminate();
    EXPECT_THAT(since("--"), ElementsAre("holdQuit:3s"));
    EXPECT_TRUE(delegate().isTerminating());
    delegate().terminate(); // a second request while held changes nothing
    EXPECT_THAT(since("--"), ElementsAre("holdQuit:3s"));
    journal.push_back("--");
    // Answering the hold runs the whole teardown within this call. Telemetry is flushed first,
    // while the rest still runs, and leaving the event loop comes last, since nothing after it
    // could be relied on to run.
    services.heldReply();
    EXPECT_THAT(since("--"), ElementsAre("flushTelemetry", "host.closeWindows", "stopMonitoring",
                                         "stopScreenObservation", "stopKeyRecovery", "performSecureCleanup",
                                         "drainAuditQueue", "host.exitEventLoop:0"));
    EXPECT_TRUE(logged("Application cleanup complete"));
    // After the teardown, requests do nothing.
    journal.push_back("--");
    // The request is made after the teardown and given a turn to run; an empty journal shows that
    // it is dropped rather than left to act on closed windows.
    services.popupShellRequestRoad().openSettingsRequested(RequestedSettingsTab::lastShown);
    main.runUntilIdle();
    EXPECT_TRUE(since("--").empty());
}

TEST_F(AppDelegateTest, QuitWithNothingToWaitForTearsDownAtOnce) {
    launch();
    // The menu is built before the marker is set, so whatever opening it writes stays out of the
    // sequence checked below.
    const auto menu = host.rightClick();
    journal.push_back("--");
    menu.items.back().action(); // the tray menu's Quit
    EXPECT_EQ(menu.items.back().title, "Quit Velmora");
    // The hold is requested here too. Because it is answered at once, the teardown follows it
    // within the same menu action, in the same order as after a held quit.
    EXPECT_THAT(since("--"), ElementsAre("holdQuit:3s", "flushTelemetry", "host.closeWindows", "stopMonitoring",
                                         "stopScreenObservation", "stopKeyRecovery", "performSecureCleanup",
                                         "drainAuditQueue", "host.exitEventLoop:0"));
}

// Requests are queued on the main executor instead of acting inside the sender's call. The empty
// journal straight after the first request, and the single entry after runUntilIdle(), show both
// sides of this.
TEST_F(AppDelegateTest, RequestsActAfterThePosterReturnsAndReadWhatTheyCarry) {
    onboarded();
    launch();
    host.hasSettingsWindow = true;
    auto& center = services.notificationCenter();
    services.popupShellRequestRoad().openSettingsRequested(RequestedSettingsTab::storage);
    EXPECT_TRUE(since("--").empty()) << "the effect waits for the poster to return";
    main.runUntilIdle();
    EXPECT_EQ(services.settings().stringForKey("selectedSettingsTab"), "Storage");
    EXPECT_THAT(since("--"), ElementsAre("host.openSettings"));

    journal.push_back("--");
    // lastShown names no pane, so the stored tab is left alone: "Storage" from the request before
    // is still there and the window opens on it.
    services.popupShellRequestRoad().openSettingsRequested(RequestedSettingsTab::lastShown);
    main.runUntilIdle();
    EXPECT_EQ(services.settings().stringForKey("selectedSettingsTab"), "Storage") << "the pane shown last stays";
    EXPECT_THAT(since("--"), ElementsAre("host.openSettings"));

    journal.push_back("--");
    host.popupVisible = true;
    center.post(AppNotifications::clearHistoryRequested);
    // A default PasteOutcome counts as a failed paste and flashes pasteFailed. The success
    // reported right behind it arrives while that flash is still showing and adds nothing, so one
    // flash entry is expected for two outcomes.
    services.road.reportOutcome(PasteOutcome{});
    services.road.reportOutcome(PasteOutcome::pasted());
    main.runUntilIdle();
    EXPECT_THAT(since("--"), ElementsAre("host.hidePopup", "host.activate", "host.confirmClearHistory",
                                         "telemetry:history_cleared", "clearHistory", "host.flash:pasteFailed"))
        << "a confirmation during a flash flashes nothing more";

    journal.push_back("--");
    // Declining the confirmation stops before the telemetry event and the clearing. No
    // host.hidePopup appears this time because the popup was already hidden by the request before.
    // The key retry queued behind it still runs.
    host.confirmsClear = false;
    center.post(AppNotifications::clearHistoryRequested);
    center.post(AppNotifications::retryEncryptionKeyRequested);
    main.runUntilIdle();
    EXPECT_THAT(since("--"), ElementsAre("host.activate", "host.confirmClearHistory", "retryEncryptionKey"));
}

// The category prompts run as alerts of the host once the popup is gone; a
// build without category services says so instead.
TEST_F(AppDelegateTest, AChangeOfSyncBackendRestartsTheCoordinatorThenLetsTheNewOneStartOver) {
    onboarded();
    launch();
    journal.push_back("--");
    services.syncStatusRoad().syncBackendDidChange();
    main.runUntilIdle();
    // The order matters: the coordinator is restarted first, so the note about the changed backend
    // reaches the new one and not the one being replaced.
    EXPECT_THAT(since("--"), ElementsAre("restartSyncCoordinator", "noteSyncBackendChanged"));
}

TEST_F(AppDelegateTest, CategoryAndSavedSearchRequestsHideThePopupAndAskForTheirServices) {
    onboarded();
    launch();
    auto& requests = services.popupShellRequestRoad();
    journal.push_back("--");
    host.popupVisible = true;
    // services.categories is not set in this test, so the delegate asks for the service, gets none
    // and logs that. The popup is hidden before the service is asked for, and stays hidden when
    // there is none.
    requests.categoryComposerRequested({CategoryComposerRequest::Action::create, std::nullopt, std::nullopt});
    main.runUntilIdle();
    EXPECT_THAT(since("--"), ElementsAre("host.hidePopup", "categoryOrganization"));
    EXPECT_TRUE(logged("Categories are not available in this build"));

    journal.push_back("--");
    host.popupVisible = true;
    requests.saveSearchRequested("invoice");
    main.runUntilIdle();
    EXPECT_THAT(since("--"), ElementsAre("host.hidePopup", "categoryOrganization"));
    EXPECT_TRUE(logged("Saved searches are not available in this build"));
    EXPECT_TRUE(host.alerts.empty());
}

// The category services of a build that has them, over a real sealed category store.
struct PromptCategories {
    class Metadata final : public CategoryMetadataTable {
    public:
        std::optional<ClipboardMetadata> retrieveClipboardMetadata(const std::string&) override { return std::nullopt; }
        void storeClipboardMetadata(const ClipboardMetadata&, const std::string&) override {}
    };
    // The order of these members is part of the setup. They are built from top to bottom, and the
    // coordinator comes last because it is given the ones above it; on destruction it goes first.
    // The bench leads, since it makes the store and supplies the notification center and the
    // clock.
    CategoryStoreBench bench;
    std::unique_ptr<CategoryStore> store = bench.makeStore();
    ManualExecutor queue;
    std::unique_ptr<UserDefaults> defaults = UserDefaults::makeInMemory();
    ClipGenreModel genre{queue};
    ClipCategorizer categorizer{queue, *defaults, genre, ClipCategorizerModel::unavailable()};
    Metadata table;
    CategoryOrganizationCoordinator coordinator{CategoryOrganizationCoordinator::Dependencies{
        .main = queue,
        .defaults = *defaults,
        .categoryStore = *store,
        .categorizer = categorizer,
        .notificationCenter = bench.center,
        .metadataTable = table,
        .clock = bench.clock,
    }};
};

// New Category… chosen in the popup: the popup goes while the prompt shows and comes back where
// it was once it is answered either way, shown again without a second device-owner check.
TEST_F(AppDelegateTest, TheNewCategoryPromptBringsThePopupBackWhereItWasAfterCreateOrCancel) {
    onboarded();
    launch();
    PromptCategories categories;
    // The coordinator is put in place after the launch and is still found, so the delegate looks
    // it up when a request arrives and not once at startup.
    services.categories = &categories.coordinator;
    const PopupPanelHost::Rect where{300, 200, 440, 560};
    for (const bool create : {true, false}) {
        SCOPED_TRACE(create ? "Create" : "Cancel");
        host.popupVisible = true;
        host.frame = where;
        // An answer is queued for the first pass alone. In the second pass the alert finds none
        // waiting, which the host treats as Cancel.
        if (create) host.alertAnswers = {ModalAlertResponse{0, "Invoices"}};
        host.alerts.clear();
        journal.push_back("--");
        services.popupShellRequestRoad().categoryComposerRequested(
            {CategoryComposerRequest::Action::create, std::nullopt, std::nullopt});
        main.runUntilIdle();
        EXPECT_EQ(host.alerts, std::vector<std::string>{"New Category"});
        const auto steps = since("--");
        // The search for host.showPopup starts at the hide, so the popup has to be shown after it
        // went away; a show before the hide would not count.
        const auto hidden = std::find(steps.begin(), steps.end(), "host.hidePopup");
        ASSERT_NE(hidden, steps.end());
        EXPECT_NE(std::find(hidden, steps.end(), "host.showPopup"), steps.end()) << "the popup comes back";
        EXPECT_TRUE(host.popupVisible);
        // The position is compared as well as the visibility, because a popup that came back at a
        // newly chosen place would pass the check above.
        EXPECT_EQ(host.frame.x, where.x);
        EXPECT_EQ(host.frame.y, where.y);
    }
}

TEST_F(AppDelegateTest, ACopyOutcomeGivesItsFeedback) {
    onboarded();
    launch();
    // The outcome is both stored in the services and announced on the road, and the feedback
    // appears once the executor has run. A saved copy gives the saved mark without the cross or a
    // sound, which the log line writes as mark=1 cross=0 sound=0.
    services.copyOutcome = CopyOutcomeRecord{CopyOutcome::saved(false), Date(800000000)};
    services.copyRoad.copyOutcomeRecorded(*services.copyOutcome);
    main.runUntilIdle();
    ASSERT_TRUE(delegate().lastCopyFeedback().has_value());
    EXPECT_TRUE(delegate().lastCopyFeedback()->showsSavedMark);
    EXPECT_THAT(since("--"), ElementsAre("host.flash:copySaved"));
    EXPECT_TRUE(logged("Copy feedback: mark=1 cross=0 sound=0"));
}

TEST_F(AppDelegateTest, LinksOfOtherSchemesAreIgnoredSilently) {
    launch();
    // The first address contains the word a real confirmation link uses, so it is the scheme that
    // decides and not the text behind it. The last entry has no scheme at all and must be passed
    // over in the same way.
    delegate().openURLs({"https://example.com/confirmed", "mailto:someone@example.com", "no scheme"});
    main.runUntilIdle();
    EXPECT_TRUE(since("--").empty());
    EXPECT_FALSE(logged("Handling velmora:// deep link(s)"));
}

TEST_F(AppDelegateTest, AConfirmationLinkOpensAccountSettingsAndIsAnnounced) {
    launch();
    host.hasSettingsWindow = true;
    int confirmations = 0;
    auto token = services.notificationCenter().addObserver(AppNotifications::emailConfirmationDeepLink,
                                                           [&](const Notification&) { ++confirmations; });
    delegate().openURLs({"VELMORA://Confirmed/"});
    EXPECT_TRUE(logged("Handling velmora:// deep link(s)"));
    EXPECT_EQ(services.settings().stringForKey("selectedSettingsTab"), "AccountSync");
    EXPECT_THAT(since("--"), ElementsAre("host.openSettings"));
    EXPECT_EQ(confirmations, 1);
}

TEST_F(AppDelegateTest, OnlyTheLastAddAccountLinkWaitsAndNothingOfItIsLogged) {
    launch();
    const std::string first = "first@example.com", second = "second@example.com";
    const auto firstKey = AccountSecretKey::generate(first);
    const auto secondKey = AccountSecretKey::generate(second);
    int deliveries = 0;
    auto token = services.notificationCenter().addObserver(AppNotifications::addAccountDeepLink,
                                                           [&](const Notification&) { ++deliveries; });
    // Both links arrive in one call. They are reduced to the last one before anything is
    // announced, so observers hear a single notification and the inbox holds the second address
    // with its key.
    delegate().openURLs({"velmora://add-account?email=" + first + "&key=" + firstKey,
                         "velmora://add-account?email=" + second + "&key=" + secondKey});
    EXPECT_EQ(deliveries, 1);
    // The notification is just a signal here; the link itself is fetched from the shared inbox.
    // Taking it also keeps it from waiting there for a later test in the same process.
    const auto link = AddAccountLinkInbox::shared().take();
    ASSERT_TRUE(link.has_value());
    EXPECT_EQ(link->email, second);
    EXPECT_EQ(link->secretKey, secondKey);
    for (const auto& line : logs) {
        EXPECT_EQ(line.find(second), std::string::npos) << line;
        // Six characters from inside the key are searched for instead of the whole key, so a log
        // line that shows a shortened key fails as well.
        EXPECT_EQ(line.find(secondKey.substr(3, 6)), std::string::npos) << line;
    }
}

TEST_F(AppDelegateTest, ASecondLaunchBringsTheAppForwardAndHandsOverItsLinks) {
    launch();
    host.hasSettingsWindow = true;
    // The arguments are those of a second process: its own path, a link and an option. The path
    // and the option are passed over. The app is brought forward before the link is handled, which
    // openURLs() on its own does not do.
    delegate().handleHandOff({"/usr/bin/velmora", "velmora://confirmed", "--ignored-flag"});
    EXPECT_THAT(since("--"), ElementsAre("host.activate", "host.openSettings"));
    EXPECT_TRUE(logged("Handling velmora:// deep link(s)"));
}

// A browser sign-in's callback goes to the sign-in waiting for it, opens nothing and is never logged
// (it carries the authorization code); one that finds no sign-in waiting is only logged.
TEST_F(AppDelegateTest, ASignInCallbackReachesTheWaitingSignInAndOnlyAStrayOneIsLogged) {
    launch();
    host.hasSettingsWindow = true;
    std::vector<std::string> received;
    // The waiting callback captures received by reference while the inbox is shared by the whole
    // process. The hand-off below uses up the wait, so nothing in the inbox still refers to this
    // local when the test ends.
    AuthCallbackInbox::shared().wait({[&received](const std::string& url) { received.push_back(url); },
                                      [](const OAuthSignInError&) {}});
    const std::string callback = "velmora://auth/callback?code=Q0RFLXNlY3JldA&state=s1";
    delegate().handleHandOff({"/usr/bin/velmora", callback});
    EXPECT_THAT(received, ElementsAre(callback));
    // A settings window is available, yet host.activate stands alone: the callback brings the app
    // forward and opens nothing.
    EXPECT_THAT(since("--"), ElementsAre("host.activate"));
    EXPECT_FALSE(logged("Ignoring stray auth/callback deep link — no sign-in is waiting"));

    // The first callback ended the wait, so this one finds nobody. The received count stays at 1
    // and the stray line is logged.
    delegate().openURLs({"velmora://auth/callback?code=Q0RFLWxhdGU&state=s1"});
    EXPECT_EQ(received.size(), 1u);
    EXPECT_TRUE(logged("Ignoring stray auth/callback deep link — no sign-in is waiting"));
    // Both codes begin with the same four characters, so one search covers the delivered callback
    // and the stray one, including the line logged for the latter.
    for (const auto& line : logs) EXPECT_EQ(line.find("Q0RF"), std::string::npos) << line;
}

// The join window an invitation link opens, as the delegate reaches it.
class RecordingJoinWindows final : public JoinPinboardWindows {
public:
    // It writes to the journal the host also uses, so the order of showing this window and hiding
    // the popup can be checked. The journal is held by reference and has to outlive this object.
    explicit RecordingJoinWindows(Journal& journal) : journal_(journal) {}
    bool showJoinPinboardWindow(const std::string& prefilledToken) override {
        // The token is kept before the answer is given, so a refused window still shows which
        // token it was offered.
        tokens.push_back(prefilledToken);
        journal_.push_back("join.show");
        return opens;
    }
    void presentJoinedPinboard(const Uuid&) override { journal_.push_back("join.present"); }
    bool opens = true;
    std::vector<std::string> tokens;

private:
    Journal& journal_;
};

// Invitation links come only with collaboration switched on.
class InvitationLinkTest : public AppDelegateTest {
protected:
    // The switches are set before the test body runs, and so before it launches the delegate. The
    // destructor removes them again, because the environment belongs to the process and would
    // carry over into the tests that follow.
    InvitationLinkTest() {
        setenv("ENABLE_CLOUDKIT", "1", 1);
        setenv("ENABLE_COLLABORATION", "1", 1);
    }
    ~InvitationLinkTest() override {
        unsetenv("ENABLE_CLOUDKIT");
        unsetenv("ENABLE_COLLABORATION");
    }
    // token has to stay above link: members are initialized in the order they are declared, and
    // link is built from token.
    const std::string token = std::string(43, 'k');
    const std::string link = "velmora://invitation?token=" + token;
};

TEST_F(InvitationLinkTest, WithoutAJoinWindowTheLinkIsOnlyLogged) {
    launch();
    // No join window was set, so the link ends in an error line with no window opened and nothing
    // else in the journal. The token must stay out of that line too.
    delegate().openURLs({link});
    EXPECT_TRUE(logged("error: Invitation deep link arrived but no live CollaborationManager is available"));
    EXPECT_TRUE(since("--").empty());
    for (const auto& line : logs) EXPECT_EQ(line.find(token), std::string::npos) << line;
}

TEST_F(InvitationLinkTest, TheJoinWindowGetsTheTokenAndThePopupGoesOnceItShows) {
    RecordingJoinWindows windows(journal);
    joinPinboardWindows = &windows;
    launch();

    host.popupVisible = true;
    // The window's answer decides about the popup. A refusal leaves it visible, so the user is not
    // left with neither; an acceptance hides it, and only after the window has been shown.
    windows.opens = false;
    delegate().openURLs({link});
    EXPECT_THAT(since("--"), ElementsAre("join.show")) << "a refused window leaves the popup";
    EXPECT_TRUE(host.popupVisible);

    journal.push_back("--");
    windows.opens = true;
    delegate().openURLs({link});
    EXPECT_THAT(since("--"), ElementsAre("join.show", "host.hidePopup"));
    EXPECT_FALSE(host.popupVisible);
    // Two entries are expected because the refused attempt was offered the token as well. The same
    // link works a second time, so a refusal does not use it up.
    EXPECT_THAT(windows.tokens, ElementsAre(token, token));
    EXPECT_FALSE(logged("no live CollaborationManager"));
    for (const auto& line : logs) EXPECT_EQ(line.find(token), std::string::npos) << line;
}

} // namespace
} // namespace velmora::testing
