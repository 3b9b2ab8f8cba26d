/*
 * Takes the shell's popup through its life: built ahead of time, shown, gated by an owner check,
 * dismissed by desktop events and hidden by a route that decides where the focus goes. Most tests
 * start with showOver, then hide the popup or report events through the fake monitors and lock
 * source, and compare the recorded calls, routes and activations. Reports from the monitors take
 * effect at the next runAll, while a direct hide acts at once. Retries, prompts and cache trimming
 * move with main.advance. Tables that reuse a delegate hide the popup between rows.
 */
#include "app/desktop/AppNotifications.hpp"
#include "app/popup/PopupKeyEvent.hpp"
#include "app/popup/PopupListFilters.hpp"
#include "app/popup/PopupListPane.hpp"
#include "app/popup/PopupListSearch.hpp"
#include "app/popup/PopupSelection.hpp"
#include "app/shell/ShellPopup.hpp"
#include "app/shell/statusitem/StatusItemMenuSupport.hpp"
#include "platform/pasteboard/PasteboardTypes.hpp"
#include "tests/app/shell_popup/PopupHostFixture.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

namespace velmora::testing {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using Route = ShellHost::HideRoute;
using Trigger = PopupDismissalPolicy::Trigger;

class PopupHostTest : public PopupHostFixture {};

// The second call shows that creation can be repeated without harm. The model exists at once while
// the panel and its content are queued, and the drain still yields one call of each, the panel
// first because the content is built on it.
TEST_F(PopupHostTest, CreatingThePopupBuildsTheModelThePanelAndItsContentOnce) {
    delegate().popup().createPersistentPopup();
    delegate().popup().createPersistentPopup();
    ASSERT_NE(delegate().popup().popupViewModel(), nullptr);
    // The panel's widgets wait for the work queued before them.
    EXPECT_TRUE(host.popupCalls.empty());
    runAll();
    EXPECT_EQ(host.model, delegate().popup().popupViewModel());
    EXPECT_THAT(host.popupCalls, ElementsAre("createPopupPanel", "buildPopupContent"));
    EXPECT_THAT(host.glassAmounts, ElementsAre(0.5)) << "no stored tint amount: the default";
    EXPECT_TRUE(delegate().popup().popupHosting().lifetime()->isActive);
    EXPECT_FALSE(delegate().popup().popupHosting().hostedGlassAmount().has_value());

    // The binding answers from the panel and turns a write of false into Escape.
    host.popupVisible = true;
    EXPECT_TRUE(host.showing.get());
    // Writing true leaves the visible popup as it is, so the later false accounts for the single
    // route at the end. Creating the popup does not show it, which is why visibility was set by
    // hand.
    host.showing.set(true);
    runAll();
    EXPECT_TRUE(host.popupVisible);
    host.showing.set(false);
    runAll();
    EXPECT_FALSE(host.popupVisible);
    EXPECT_THAT(host.hideRoutes, ElementsAre(Route::restorePrevious));
}

// The factory switch is cleared before the first call of delegate(), which reads it. The missing
// model stops creation before the host is touched. The later request finds no panel and ends
// before host.showPopup, so no monitors are left installed for a popup that is not there.
TEST_F(PopupHostTest, WithoutAModelOrAPanelThereIsNoPopupAndTheLogSaysSo) {
    withModelFactory = false;
    delegate().popup().createPersistentPopup();
    EXPECT_TRUE(host.popupCalls.empty());
    EXPECT_TRUE(logged("No popup view model can be made here"));

    host.hasPanel = false;
    showOver(editor);
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "host.showPopup"), 0);
    EXPECT_FALSE(delegate().popup().isShowingPopup());
    EXPECT_FALSE(host.monitorsInstalled);
}

// One flag says there is no panel yet, the other makes creating it fail. The exact list holds one
// attempt and no buildPopupContent, so content never goes onto a missing panel.
TEST_F(PopupHostTest, APanelTheHostCannotBuildIsLoggedAndNothingIsBuiltOnIt) {
    host.hasPanel = false;
    host.panelCreatable = false;
    delegate().popup().createPersistentPopup();
    runAll();
    EXPECT_THAT(host.popupCalls, ElementsAre("createPopupPanel"));
    EXPECT_TRUE(logged("The popup panel could not be created"));
    // Asking for the popup does not try the panel again.
    showOver(editor);
    EXPECT_THAT(host.popupCalls, ElementsAre("createPopupPanel"));
}

// A popup asked for before the queued work has run is shown on a panel built once.
TEST_F(PopupHostTest, APopupAskedForBeforeItsPanelIsBuiltIsShownOnIt) {
    // This only queues the build, so the request below arrives while it is still pending.
    // Whichever of the two reaches the panel first, the other must find it and not build a second,
    // hence the counts of one.
    delegate().popup().createPersistentPopup();
    ASSERT_TRUE(host.popupCalls.empty());
    showOver(editor);
    EXPECT_EQ(popupCalls("createPopupPanel"), 1u);
    EXPECT_EQ(popupCalls("buildPopupContent"), 1u);
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "host.showPopup"), 1);
    runAll();
    EXPECT_EQ(popupCalls("createPopupPanel"), 1u);
}

TEST_F(PopupHostTest, ShowingPlacesThePanelUnderThePointerAndAnnouncesWhetherItWasAlreadyVisible) {
    showOver(editor);
    EXPECT_TRUE(host.popupVisible);
    // With the pointer at (800, 700), x is 800 - 440 / 2 = 580 and y is 700 - 20 - 560 = 120. As y
    // grows upwards, the panel's top edge sits at 680, 20 below the pointer.
    EXPECT_EQ(host.frame, (ShellHost::Rect{580, 120, 440, 560}));
    EXPECT_EQ(popupCalls("placePopup:pointer"), 1u);
    EXPECT_TRUE(delegate().popup().isShowingPopup());
    EXPECT_TRUE(host.monitorsInstalled);
    EXPECT_EQ(delegate().popup().popupOriginBundleID(), editor.bundleID);
    EXPECT_EQ(delegate().popup().pasteTarget().window(), editor);

    // A second request while shown re-places it and says it was already visible.
    showOver(ownWindow, ShellHost::Point{1590, 970});
    // Centring on x 1590 would start the panel at 1370 and end it at 1810, past the screen's 1600,
    // so x is pulled back to 1600 - 440 = 1160. Under an anchor the gap is 4, not 20: 970 - 4 -
    // 560 = 406.
    EXPECT_EQ(host.frame, (ShellHost::Rect{1160, 406, 440, 560}));
    EXPECT_EQ(popupCalls("placePopup:anchored"), 1u);
    EXPECT_THAT(willShows, ElementsAre(false, true));
    EXPECT_EQ(delegate().popup().pasteTarget().window(), editor) << "our own window never replaces the paste target";
}

TEST_F(PopupHostTest, EachShowingTakesTheDesktopsAnimationSettingAsItIsThen) {
    delegate().popup().createPersistentPopup();
    showOver(editor);
    ASSERT_NE(delegate().popup().popupViewModel(), nullptr);
    EXPECT_FALSE(delegate().popup().popupViewModel()->listPane().reduceMotion());

    // The popup is not hidden between these showings, so the setting has to be read again on a
    // request that finds it already visible. A value kept from creation would fail here.
    host.reducedMotion = true;
    showOver(editor);
    EXPECT_TRUE(delegate().popup().popupViewModel()->listPane().reduceMotion());

    host.reducedMotion = false;
    showOver(editor);
    EXPECT_FALSE(delegate().popup().popupViewModel()->listPane().reduceMotion());
}

// didHide marks the change from shown to hidden, so listeners hear one end for one showing. The
// monitors, the lock observers and the origin belong to that showing and go with it. The paste
// target outlives it, because a paste hides the popup and still needs the window to paste into.
TEST_F(PopupHostTest, HidingTwicePostsDidHideOnceAndClearsThePresentationButKeepsThePasteTarget) {
    showOver(editor);
    delegate().popup().hideClipboardPopup(Route::userMovedAway);
    delegate().popup().hideClipboardPopup(Route::userMovedAway);
    EXPECT_EQ(didHides, 1);
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "host.hidePopup"), 2)
        << "each hide still orders the panel out";
    EXPECT_FALSE(delegate().popup().isShowingPopup());
    EXPECT_FALSE(host.monitorsInstalled);
    EXPECT_EQ(lockBoundaries.observers(), 0u);
    EXPECT_FALSE(delegate().popup().popupOriginBundleID().has_value());
    EXPECT_EQ(delegate().popup().pasteTarget().window(), editor);
}

// Return in the popup travels the paste road the assembly lays: the popup's own history hands
// the request to the shell, which pastes with the popup's route (it hides the popup and brings
// the window it came from back) and shows the outcome.
TEST_F(PopupHostTest, ReturnInThePopupReachesTheShellsPasteWithThePopupsRoute) {
    host.statusItemShown = true;
    // Put in place before the popup is created: the model factory makes a history of its own when
    // it finds none, and the clip loaded here is the one Return has to paste.
    useHistory(makePastingHistory());
    manager->adoptLoadedItems({clip("c1", 100)});
    delegate().setupNotificationObservers();
    delegate().popup().createPersistentPopup();
    runAll();
    showOver(editor);
    ClipboardPopupViewModel* model = delegate().popup().popupViewModel();
    ASSERT_NE(model, nullptr);
    model->selection().setSelectedIndex(0);
    // Our own window is in front by now, so the paste can learn about the editor only from the
    // target noted at the showing.
    windows.front = ownWindow;
    journal.push_back("--");

    EXPECT_TRUE(model->listPane().handleKeyPress(PopupKeyEvent::named(PopupKey::returnKey)));
    runAll();
    EXPECT_EQ(pasteboard.string(PasteboardTypes::plainTextUTF8), clip("c1", 100).content);
    EXPECT_EQ(host.hideRoutes, std::vector<Route>{Route::yieldToPasteTarget}) << "the popup's route";
    EXPECT_EQ(windows.activations, std::vector<std::uint64_t>{editor.windowID});
    // No keystroke can be sent in this fixture: once the wait for the window ends, the paste's
    // outcome reaches the shell as a failure.
    main.advance(1s);
    runAll();
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "host.flash:pasteFailed"), 1);
}

// Showing the popup 50 s after the first hide calls off the pending emptying, and five more
// minutes prove it gone. The second hide starts a full minute anew: 59 s leave the pictures alone
// and one more second empties them, once.
TEST_F(PopupHostTest, ThePopupsPicturesAreEmptiedAMinuteAfterAHideUnlessItIsShownAgainFirst) {
    std::vector<std::string> emptied;
    imageCaches.addCache([&emptied] { emptied.push_back("rows"); });
    showOver(editor);
    delegate().popup().hideClipboardPopup(Route::userMovedAway);
    main.advance(50s);
    showOver(editor);
    main.advance(5min);
    EXPECT_TRUE(emptied.empty()) << "shown again within the minute";

    delegate().popup().hideClipboardPopup(Route::userMovedAway);
    main.advance(59s);
    EXPECT_TRUE(emptied.empty());
    main.advance(1s);
    EXPECT_EQ(emptied, std::vector<std::string>{"rows"});
}

// Two rounds of showing and hiding give two chances to log, and one line is expected. The switch
// is turned off before the first showOver because that call builds the delegate.
TEST_F(PopupHostTest, WithoutATrimmerHidingSaysSoOnce) {
    withImageCaches = false;
    for (int i = 0; i < 2; ++i) {
        showOver(editor);
        delegate().popup().hideClipboardPopup(Route::userMovedAway);
    }
    EXPECT_EQ(
        std::count_if(logs.begin(), logs.end(),
                      [](const std::string& line) { return line.find("No image cache trimmer") != std::string::npos; }),
        1);
}

// Showing the panel asks for the keyboard itself: it is asked for again only once the
// window manager has had a retry interval to hand it over, never in the same turn.
TEST_F(PopupHostTest, KeyFocusIsTakenBackThreeTimesEveryHundredAndFiftyMillisecondsAfterTheShowing) {
    host.keyStaysWithPopup = false; // something takes the keyboard each time
    showOver(editor);
    EXPECT_EQ(popupCalls("makePopupKey"), 0u);
    EXPECT_THAT(willShows, ElementsAre(false));
    // The attempts fall 150, 300 and 450 ms after the showing. Stepping to 149 ms and then by one
    // more pins the first of them to its millisecond, and the full second at the end shows that no
    // fourth follows.
    main.advance(149ms);
    runAll();
    EXPECT_EQ(popupCalls("makePopupKey"), 0u);
    main.advance(1ms);
    runAll();
    EXPECT_EQ(popupCalls("makePopupKey"), 1u);
    main.advance(150ms);
    runAll();
    EXPECT_EQ(popupCalls("makePopupKey"), 2u);
    main.advance(150ms);
    runAll();
    EXPECT_EQ(popupCalls("makePopupKey"), 3u);
    main.advance(1s);
    runAll();
    EXPECT_EQ(popupCalls("makePopupKey"), 3u) << "three attempts in all";
    // Every attempt announces the showing again, flagged as already visible, so whoever listens
    // for showings must cope with repeats of the same one.
    EXPECT_THAT(willShows, ElementsAre(false, true, true, true));
}

TEST_F(PopupHostTest, KeyFocusIsLeftAloneWhileThePanelHoldsItOrOnceItIsHidden) {
    showOver(editor);
    main.advance(1s);
    runAll();
    EXPECT_EQ(popupCalls("makePopupKey"), 0u);
    EXPECT_THAT(willShows, ElementsAre(false));

    host.keyStaysWithPopup = false;
    host.popupKey = false;
    // Called directly, this asks for the keyboard at once instead of waiting out the first 150 ms,
    // which accounts for the single call below. The hide then has to stop the attempts that are
    // left.
    delegate().popup().reassertPopupKeyFocus(3);
    delegate().popup().hideClipboardPopup(Route::keepFocus);
    main.advance(1s);
    runAll();
    EXPECT_EQ(popupCalls("makePopupKey"), 1u) << "the retries stop once the popup is hidden";
}

// An alert the popup opened (a link no program opens) has the keyboard: the popup does not take
// it back, however many retries were left.
TEST_F(PopupHostTest, KeyFocusIsLeftToADialogThePopupOpened) {
    host.keyStaysWithPopup = false;
    showOver(editor);
    main.advance(150ms);
    runAll();
    EXPECT_EQ(popupCalls("makePopupKey"), 1u);
    // Raised after one attempt of three, so two would still be due. They neither ask for the
    // keyboard nor announce a showing, as willShows gains no further entry.
    host.dialogOverPopup = true;
    main.advance(1s);
    runAll();
    EXPECT_EQ(popupCalls("makePopupKey"), 1u);
    EXPECT_THAT(willShows, ElementsAre(false, true));
}

TEST_F(PopupHostTest, TheFirstLaunchTermsShowTheOnboardingWindowInsteadOfTheHistory) {
    // Undoes what the fixture's constructor stored: onboarding becomes unfinished and both parts
    // of the terms record go. The journal is compared whole, so the request has to end at the
    // onboarding window with no call to show the popup after it.
    services.settings().set("hasCompletedOnboarding", DefaultsValue(false));
    services.settings().removeObject(TermsAcceptance::acceptedTermsDateKey);
    services.settings().removeObject(TermsAcceptance::acceptedTermsTimestampKey);
    showOver(editor);
    EXPECT_THAT(journal, ElementsAre("host.showOnboardingWindow:awaiting", "host.activate"));
    EXPECT_FALSE(host.popupVisible);
}

// The popup opens when the check is off or confirms in time; a refusal, a missing check and a
// timeout all leave it closed. The last row's check would say yes after 600 s, so it is the time
// limit that refuses there, not the answer.
TEST_F(PopupHostTest, TheDeviceOwnerCheckGatesShowingWhenAskedFor) {
    struct Case {
        std::string name;
        bool required;
        std::shared_ptr<RevealAuthenticating> check;
        bool shownAfter;
        std::string logLine;
    };
    const std::vector<Case> cases = {
        {"not required", false, nullptr, true, ""},
        {"confirmed", true, std::make_shared<ScriptedOwnerCheck>(main, true, 2s), true, ""},
        {"refused", true, std::make_shared<ScriptedOwnerCheck>(main, false, 2s), false,
         "Biometric gate cancelled/failed"},
        {"no check given: refuses", true, nullptr, false, "Biometric gate cancelled/failed"},
        {"never answers: times out", true, std::make_shared<ScriptedOwnerCheck>(main, true, 600s), false,
         "Biometric gate cancelled/failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        logs.clear();
        host.popupVisible = false;
        ownerCheck = c.check;
        services.settings().set(AppDelegate::requireBiometricUnlockKey, DefaultsValue(c.required));
        // Each row gets its own delegate, which hides the fixture's method of the same name,
        // because the check is handed over at construction. Host and services are shared between
        // rows, hence the visibility, journal and logs reset by hand.
        AppDelegate delegate(
            {services, host, main, {"velmora"}, &clock, nullptr, nullptr, &windows, {}, ownerCheck, &lockBoundaries});
        windows.front = editor;
        delegate.showClipboardPopup(std::nullopt, {});
        // Long enough for the 2 s answers and for the gate to give up, yet far short of 600 s. The
        // count of prompts in flight has to return to zero on each of these paths, since a prompt
        // holds back several ways of dismissing the popup.
        main.advance(121s);
        runAll();
        EXPECT_EQ(host.popupVisible, c.shownAfter);
        EXPECT_EQ(delegate.popup().popupAuthenticationsInFlight(), 0);
        if (!c.logLine.empty()) {
            EXPECT_TRUE(logged(c.logLine));
        }
        // Only a check that cannot run at all is told to the user.
        const bool toldLocked =
            std::find(journal.begin(), journal.end(), "host.notice:Clipboard history stays locked") != journal.end();
        EXPECT_EQ(toldLocked, c.check == nullptr && c.required);
        journal.clear();
        delegate.popup().hideClipboardPopup(Route::keepFocus);
    }
}

TEST_F(PopupHostTest, ASecondRequestDuringThePromptIsDroppedAndTheFirstOriginStays) {
    auto check = std::make_shared<ScriptedOwnerCheck>(main, true, 5s);
    ownerCheck = check;
    services.settings().set(AppDelegate::requireBiometricUnlockKey, DefaultsValue(true));
    int presented = 0;
    windows.front = editor;
    delegate().showClipboardPopup(std::nullopt, [&] { ++presented; });
    runAll();
    EXPECT_EQ(delegate().popup().popupAuthenticationsInFlight(), 1);
    // The check answers after 5 s, so the second request comes in mid-prompt with the
    // authentication agent in front. It is dropped whole: no second question, no call of its
    // callback and no new origin. Otherwise a later paste would aim at the agent.
    windows.front = polkitAgent;
    delegate().showClipboardPopup(std::nullopt, [&] { ++presented; });
    runAll();
    EXPECT_EQ(check->reasons.size(), 1u);
    main.advance(5s);
    runAll();
    EXPECT_EQ(presented, 1);
    EXPECT_EQ(delegate().popup().popupOriginBundleID(), editor.bundleID);
    EXPECT_EQ(delegate().popup().pasteTarget().window(), editor) << "the prompt in front never becomes the paste target";
}

// One delegate serves the whole table, with a new showing over the editor for each row. An empty
// route means the popup stays up; a hide must take the monitors with it.
TEST_F(PopupHostTest, TheMonitorsReportsDismissThePopupAccordingToThePolicy) {
    struct Case {
        std::string name;
        std::function<void(PopupHostFixture&)> report;
        std::optional<Route> route;
    };
    const std::vector<Case> cases = {
        {"press far outside",
         [](PopupHostFixture& f) {
             f.host.monitors.outsidePress({100, 900}, true);
         },
         Route::userMovedAway},
        {"press on the popup's edge",
         [](PopupHostFixture& f) {
             // The panel starts at x 580, so this press lies 3 outside it and falls in the edge
             // band, the same distance the policy's own tests use.
             f.host.monitors.outsidePress({577, 300}, true);
         },
         std::nullopt},
        {"press on the settings window",
         [](PopupHostFixture& f) {
             f.host.monitors.ownWindowPress({100, 900}, true);
         },
         Route::keepFocus},
        {"application deactivated", [](PopupHostFixture& f) { f.host.monitors.applicationDeactivated(); },
         Route::userMovedAway},
        {"the origin window activated",
         [](PopupHostFixture& f) {
             f.windows.front = f.editor;
             f.host.monitors.activeWindowChanged();
         },
         std::nullopt},
        {"our own window activated",
         [](PopupHostFixture& f) {
             f.windows.front = f.ownWindow;
             f.host.monitors.activeWindowChanged();
         },
         std::nullopt},
        {"no window in front",
         [](PopupHostFixture& f) {
             // With no front window reported, a change of window does not dismiss the popup. The
             // check made when the last prompt ends reads the same state the other way and hides
             // it.
             f.windows.front.reset();
             f.host.monitors.activeWindowChanged();
         },
         std::nullopt},
        {"a third application activated",
         [](PopupHostFixture& f) {
             f.windows.front = f.browser;
             f.host.monitors.activeWindowChanged();
         },
         Route::userMovedAway},
        {"screen locked", [](PopupHostFixture& f) { f.lockBoundaries.send(LockBoundaryEvent::screenLocked); },
         Route::restorePrevious},
        {"screensaver", [](PopupHostFixture& f) { f.lockBoundaries.send(LockBoundaryEvent::screensaverDidStart); },
         Route::restorePrevious},
        {"sleep", [](PopupHostFixture& f) { f.lockBoundaries.send(LockBoundaryEvent::willSleep); },
         Route::restorePrevious},
        {"session switch",
         [](PopupHostFixture& f) { f.lockBoundaries.send(LockBoundaryEvent::sessionDidResignActive); },
         Route::restorePrevious},
        {"wake", [](PopupHostFixture& f) { f.lockBoundaries.send(LockBoundaryEvent::didWake); }, std::nullopt},
        {"workspace switched", [](PopupHostFixture& f) { f.host.monitors.workspaceChanged(); }, Route::userMovedAway},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host.hideRoutes.clear();
        showOver(editor);
        ASSERT_TRUE(host.monitorsInstalled);
        c.report(*this);
        EXPECT_TRUE(host.hideRoutes.empty()) << "reports are acted on in a task of their own";
        runAll();
        if (c.route) {
            EXPECT_THAT(host.hideRoutes, ElementsAre(*c.route));
            EXPECT_FALSE(host.monitorsInstalled);
        } else {
            EXPECT_TRUE(host.hideRoutes.empty());
            EXPECT_TRUE(host.popupVisible);
        }
        // Rows that keep the popup open would otherwise pass it on still visible. The extra route
        // this records is dropped when the next row clears hideRoutes.
        delegate().popup().hideClipboardPopup(Route::keepFocus);
    }
}

TEST_F(PopupHostTest, ALeftPressOnTheTrayIconIsLeftToTheIconsOwnClick) {
    // The icon spans x 1500 to 1524 and y 970 to 994, so both presses at (1510, 980) hit it and
    // the button alone tells them apart. Hiding on the left press would make the icon's own click
    // find a popup already closed.
    host.trayFrame = ShellHost::Rect{1500, 970, 24, 24};
    showOver(editor);
    host.monitors.outsidePress({1510, 980}, true);
    runAll();
    EXPECT_TRUE(host.popupVisible);
    host.monitors.outsidePress({1510, 980}, false);
    runAll();
    EXPECT_THAT(host.hideRoutes, ElementsAre(Route::userMovedAway)) << "a right press on the icon is an outside click";
}

// The result is checked without runAll, so the decision has to fall within the call itself. The
// authentication agent, this application and the origin in front leave the popup open; a third
// application hides it, and so does having nothing in front.
TEST_F(PopupHostTest, TheEndOfTheLastPromptHidesThePopupOnlyWhenAnotherApplicationIsInFront) {
    struct Case {
        std::string name;
        std::optional<PasteTargetWindow> front;
        bool hides;
    };
    const std::vector<Case> cases = {
        {"nothing in front", std::nullopt, true}, {"the authentication agent", polkitAgent, false},
        {"this application", ownWindow, false},   {"the origin", editor, false},
        {"a third application", browser, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host.hideRoutes.clear();
        showOver(editor);
        windows.front = c.front;
        delegate().popup().handlePopupAuthenticationsCleared();
        EXPECT_EQ(host.hideRoutes.size(), c.hides ? 1u : 0u);
        if (c.hides) {
            EXPECT_EQ(host.hideRoutes.front(), Route::userMovedAway);
        }
        delegate().popup().hideClipboardPopup(Route::keepFocus);
    }
}

// Bringing the origin back takes three things together: a screen reader, the restorePrevious route
// and an origin that is not our own window. Each later row takes one of them away from the first.
// The hide clears the flag even where nothing is activated, so it cannot leak into the next
// showing.
TEST_F(PopupHostTest, RestoringAfterAScreenReaderPresentationBringsBackTheOriginOnly) {
    struct Case {
        std::string name;
        PasteTargetWindow over;
        Route route;
        bool screenReader;
        std::vector<std::uint64_t> activations;
    };
    const std::vector<Case> cases = {
        {"origin restored", editor, Route::restorePrevious, true, {editor.windowID}},
        {"yield leaves it to the paste", editor, Route::yieldToPasteTarget, true, {}},
        {"moved away", editor, Route::userMovedAway, true, {}},
        {"no screen reader", editor, Route::restorePrevious, false, {}},
        {"opened over our own window", ownWindow, Route::restorePrevious, true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        windows.activations.clear();
        host.screenReader = c.screenReader;
        showOver(c.over);
        EXPECT_EQ(delegate().popup().popupActivatedForVoiceOver(), c.screenReader);
        delegate().popup().hideClipboardPopup(c.route);
        EXPECT_EQ(windows.activations, c.activations);
        EXPECT_FALSE(delegate().popup().popupActivatedForVoiceOver());
    }
}

TEST_F(PopupHostTest, TheScreenReaderIsAskedWithoutWaitingAndALateAnswerCountsForItsOwnShowingOnly) {
    host.screenReader = true;
    // The host now keeps the callbacks in screenReaderAnswers, so the popup is up before the
    // answer is known. The flag follows the answer, and a hide after it brings the editor back
    // just as if the answer had come at once.
    host.screenReaderAnswersLater = true;
    showOver(editor);
    EXPECT_FALSE(delegate().popup().popupActivatedForVoiceOver()) << "not answered yet";
    ASSERT_EQ(host.screenReaderAnswers.size(), 1u);
    host.screenReaderAnswers[0](true);
    EXPECT_TRUE(delegate().popup().popupActivatedForVoiceOver());
    windows.activations.clear();
    delegate().popup().hideClipboardPopup(Route::restorePrevious);
    EXPECT_EQ(windows.activations, (std::vector<std::uint64_t>{editor.windowID}));

    // An answer that comes after its showing ended changes nothing, in a later showing neither.
    host.screenReaderAnswers.clear();
    showOver(editor);
    ASSERT_EQ(host.screenReaderAnswers.size(), 1u);
    // Moved out so that it survives the clear and can be called twice: once with the popup hidden
    // and once during the next showing, which has a question of its own pending. Without a tie
    // between an answer and its showing, the stale yes would set the flag for a showing that is
    // then answered with no.
    auto late = std::move(host.screenReaderAnswers[0]);
    delegate().popup().hideClipboardPopup(Route::keepFocus);
    late(true);
    EXPECT_FALSE(delegate().popup().popupActivatedForVoiceOver());
    host.screenReaderAnswers.clear();
    showOver(editor);
    late(true);
    EXPECT_FALSE(delegate().popup().popupActivatedForVoiceOver());
    host.screenReaderAnswers.at(0)(false);
    EXPECT_FALSE(delegate().popup().popupActivatedForVoiceOver());
    delegate().popup().hideClipboardPopup(Route::keepFocus);
}

// The popup made on its own, with no application around it: the window it hands the focus back
// to is the one it noted and the tray it repaints on waking is the one it was made with.
TEST_F(PopupHostTest, ThePopupAloneReachesTheApplicationOnlyThroughWhatItIsMadeWith) {
    StatusItemMenuSupport menuSupport;
    int repaints = 0;
    // The one host fills two of the places in this list. With no AppDelegate around, the test also
    // does what the application would do before presenting: it notes the paste target and the
    // origin itself.
    ShellPopup::Dependencies dependencies{services, host, host, main, menuSupport};
    dependencies.lockBoundaries = &lockBoundaries;
    dependencies.pasteTargets = &windows;
    dependencies.repaintStatusItem = [&repaints] { ++repaints; };
    ShellPopup popup(std::move(dependencies));
    popup.notePasteTarget(editor);

    host.screenReader = true;
    popup.notePopupOrigin(editor.bundleID);
    popup.presentClipboardPopup(std::nullopt);
    runAll();
    EXPECT_TRUE(popup.isShowingPopup());
    EXPECT_EQ(willShows, (std::vector<bool>{false}));
    // Waking comes through the same lock source whose lock and sleep events dismiss the popup, but
    // it leads to the repaint callback instead. The drain lets the report be acted on before the
    // count is read.
    lockBoundaries.send(LockBoundaryEvent::didWake);
    runAll();
    EXPECT_EQ(repaints, 1);
    EXPECT_TRUE(host.popupVisible) << "waking leaves the popup alone";

    windows.activations.clear();
    popup.hideClipboardPopup(Route::restorePrevious);
    EXPECT_EQ(windows.activations, (std::vector<std::uint64_t>{editor.windowID}));
    EXPECT_FALSE(popup.popupOriginBundleID().has_value());
    EXPECT_EQ(didHides, 1);
}

// A changed tint is picked up at the next showing, which rebuilds the content. 0.5 is the default
// used at creation. 0.8 arrives while the popup is hidden and clears the search and the sort
// order; 0.2 arrives while it is visible and keeps what was typed.
TEST_F(PopupHostTest, AChangedTintRebuildsTheContentResettingBrowsingOnlyWhenThePopupWasHidden) {
    delegate().popup().createPersistentPopup();
    runAll();
    auto& model = *delegate().popup().popupViewModel();
    // Held from before the rebuild, to show that replacing the content ends the old content's
    // lifetime.
    const auto first = host.lifetimes.back();

    model.listPane().search().setSearchText("invoice");
    model.listPane().filters().setSortOrder(ClipboardPopupViewModel::SortOrder::dateAscending);
    runAll();
    services.settings().set("NSGlassTintAmount", DefaultsValue(0.8));
    showOver(editor);
    EXPECT_EQ(host.glassAmounts.back(), 0.8);
    EXPECT_FALSE(first->isActive);
    EXPECT_EQ(model.listPane().search().searchText.get(), "");
    EXPECT_EQ(model.listPane().filters().sortOrder.get(), ClipboardPopupViewModel::SortOrder::dateDescending);

    model.listPane().search().setSearchText("receipt");
    runAll();
    services.settings().set("NSGlassTintAmount", DefaultsValue(0.2));
    showOver(editor); // already visible
    EXPECT_THAT(host.glassAmounts, ElementsAre(0.5, 0.8, 0.2));
    EXPECT_EQ(model.listPane().search().searchText.get(), "receipt");

    showOver(editor); // unchanged tint: no rebuild
    EXPECT_EQ(host.glassAmounts.size(), 3u);
}

// The lockdown notice travels through the observers set up here and hides with restorePrevious,
// while openSettings hides within its own call and keeps the focus where it is. Routes and
// didHides grow by one together, so neither caller closes the popup without the announcement.
TEST_F(PopupHostTest, TheLockdownNoticeAndEveryOwnWindowCallerGoThroughTheOneHide) {
    delegate().setupNotificationObservers();
    showOver(editor);
    services.securityLockdown.securityLockdownActivated("Manual lock");
    runAll();
    EXPECT_THAT(host.hideRoutes, ElementsAre(Route::restorePrevious));
    EXPECT_EQ(didHides, 1);

    showOver(editor);
    delegate().openSettings();
    EXPECT_THAT(host.hideRoutes, ElementsAre(Route::restorePrevious, Route::keepFocus));
    EXPECT_EQ(didHides, 2);
}

} // namespace
} // namespace velmora::testing
