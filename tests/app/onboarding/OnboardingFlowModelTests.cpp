/*
 * Runs the whole onboarding flow model without a window, through a rig that supplies stored
 * settings, a clock, timers, a login item, a hotkey grabber and a journal of outgoing calls. A
 * test sets the rig's options first, then calls open() to get the model, presses its buttons and
 * compares the step, the stored keys, the journal and the events. Options and stored values that
 * should shape the start must therefore be in place before open(). Time moves only when a test
 * advances it, so the timed beats can be checked to the millisecond.
 */
#include "OnboardingFlowRig.hpp"

#include "app/onboarding/OnboardingScreenTexts.hpp"
#include "core/account/profile/TermsAcceptance.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace velmora {
namespace {

using testing::OnboardingFlowRig;
using Step = OnboardingStep;
using Keys = std::vector<std::string>;
using namespace std::chrono_literals;

// The three ways to leave or act on a step. The quiet button's meaning depends on the step, for
// example Skip on the welcome and "Maybe later" on the permission step.
enum class FlowAction { back, quiet, primary };

const char* flowActionName(FlowAction action) {
    switch (action) {
    case FlowAction::back: return "Back";
    case FlowAction::quiet: return "quiet";
    case FlowAction::primary: return "primary";
    }
    // The switch has no default, so a compiler can warn when an enumerator is added without a
    // name. This return covers a value outside the enumerators.
    return "";
}

void runFlowAction(OnboardingFlowModel& model, FlowAction action) {
    switch (action) {
    case FlowAction::back: model.back(); break;
    case FlowAction::quiet: model.quietAction(); break;
    case FlowAction::primary: model.primaryAction(); break;
    }
}

// Each row opens the model directly on its step, so a failure points to one step and one button
// instead of a whole walk through the flow.
TEST(OnboardingFlowModelTest, EachStepAndActionLeadsToItsNextStepAndWrites) {
    struct Case {
        Step from;
        FlowAction action;
        // Given before the window opens.
        bool termsAcceptedBefore = false;
        bool sandboxed = false;
        bool trusted = true;
        // Then:
        std::optional<Step> to;  // none: the window closed, the onboarding complete
        // The exact list of onboarding keys stored afterwards, not only those the action added.
        // Where the terms were accepted beforehand, acceptedTermsDate is there from the setup.
        Keys writes;
        // The journal entries caused by the action, in order; an empty list demands that nothing
        // was called.
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {Step::welcome, FlowAction::primary, false, false, true, Step::smartHistory, {"acceptedTermsDate"}, {"termsAccepted"}},
        {Step::welcome, FlowAction::quiet, true, false, true, std::nullopt, {"acceptedTermsDate", "hasCompletedOnboarding"}, {"complete"}},
        // No Skip on a first run: the quiet action does nothing.
        {Step::welcome, FlowAction::quiet, false, false, true, Step::welcome, {}, {}},
        {Step::welcome, FlowAction::back, false, false, true, Step::welcome, {}, {}},
        {Step::smartHistory, FlowAction::primary, true, false, true, Step::keyboard, {"acceptedTermsDate"}, {}},
        {Step::smartHistory, FlowAction::back, true, false, true, Step::welcome, {"acceptedTermsDate"}, {}},
        {Step::smartHistory, FlowAction::quiet, true, false, true, std::nullopt, {"acceptedTermsDate", "hasCompletedOnboarding"}, {"complete"}},
        // The first press of "Show me" stays and confirms.
        {Step::keyboard, FlowAction::primary, true, false, true, Step::keyboard, {"acceptedTermsDate"},
         {"announce You opened your clipboard history."}},
        {Step::keyboard, FlowAction::quiet, true, false, true, Step::trust, {"acceptedTermsDate"}, {}},
        {Step::keyboard, FlowAction::back, true, false, true, Step::smartHistory, {"acceptedTermsDate"}, {}},
        {Step::trust, FlowAction::primary, true, false, true, Step::sharing, {"acceptedTermsDate"}, {}},
        {Step::trust, FlowAction::quiet, true, false, true, std::nullopt, {"acceptedTermsDate", "hasCompletedOnboarding"}, {"complete"}},
        {Step::sharing, FlowAction::primary, true, false, true, Step::sync, {"acceptedTermsDate"}, {}},
        {Step::sync, FlowAction::primary, true, false, true, Step::permission, {"acceptedTermsDate"}, {}},
        {Step::sync, FlowAction::back, true, false, true, Step::sharing, {"acceptedTermsDate"}, {}},
        {Step::sync, FlowAction::quiet, true, false, true, std::nullopt, {"acceptedTermsDate", "hasCompletedOnboarding"}, {"complete"}},
        // Auto-paste already possible (an X11 session): "Continue" with no quiet button.
        {Step::permission, FlowAction::primary, true, false, true, Step::finish, {"acceptedTermsDate"}, {}},
        {Step::permission, FlowAction::quiet, true, false, true, Step::permission, {"acceptedTermsDate"}, {}},
        // A desktop that lets no application send keystrokes has nothing to grant: move on.
        {Step::permission, FlowAction::primary, true, false, false, Step::finish, {"acceptedTermsDate"}, {}},
        // In a sandbox the primary asks and stays; "Maybe later" moves on.
        {Step::permission, FlowAction::primary, true, true, false, Step::permission, {"acceptedTermsDate"}, {"requestPostEvent"}},
        {Step::permission, FlowAction::quiet, true, true, false, Step::finish, {"acceptedTermsDate"}, {}},
        {Step::permission, FlowAction::back, true, false, true, Step::sync, {"acceptedTermsDate"}, {}},
        {Step::finish, FlowAction::primary, true, false, true, std::nullopt, {"acceptedTermsDate", "hasCompletedOnboarding"}, {"complete"}},
        {Step::finish, FlowAction::back, true, false, true, Step::permission, {"acceptedTermsDate"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(name(c.from)) + " " + flowActionName(c.action));
        OnboardingFlowRig rig;
        // Recorded before open(), so the model starts out with the terms already accepted and
        // offers its Skip.
        if (c.termsAcceptedBefore) TermsAcceptance::record(TermsAcceptance::currentTermsDate, rig.clock, *rig.defaults);
        // The presence of this variable makes the model treat itself as sandboxed, where the
        // permission step has something to ask for.
        if (c.sandboxed) rig.options.sandbox.environment["APP_SANDBOX_CONTAINER_ID"] = "velmora";
        rig.trusted = c.trusted;
        rig.options.initialStep = c.from;
        auto& model = rig.open();
        // Drops whatever opening the model put in the journal, so that the comparison below sees
        // the action's calls alone.
        rig.journal.clear();
        runFlowAction(model, c.action);
        if (c.to) {
            EXPECT_FALSE(model.isCompleted());
            EXPECT_EQ(model.step(), *c.to);
        } else {
            EXPECT_TRUE(model.isCompleted());
        }
        EXPECT_EQ(rig.onboardingKeys(), c.writes);
        EXPECT_EQ(rig.journal, c.calls);
    }
}

// The user goes forward with the primary button, answering on the sharing step and switching
// launch at login on at the finish, and quits before pressing anything on `quitAt`.
TEST(OnboardingFlowModelTest, QuittingAtAnyStepLeavesOnlyWhatWasDecidedAndTheOnboardingComesBack) {
    struct Case {
        Step quitAt;
        Keys written;
        bool launchesAtLogin;
    };
    const Keys terms{"acceptedTermsDate"};
    const Keys answered{"acceptedTermsDate", "velmora.telemetry.usageConsent.v1", "velmora.telemetry.crashConsent.v1"};
    // A row holds what was stored before anything was pressed on quitAt. Sharing therefore still
    // shows only the terms, and sync is the first step that shows the answers, which are given
    // just before sharing is left. Launch at login is true only for the finish, where the switch
    // is turned on.
    const Case cases[] = {
        {Step::welcome, {}, false},        {Step::smartHistory, terms, false}, {Step::keyboard, terms, false},
        {Step::trust, terms, false},       {Step::sharing, terms, false},      {Step::sync, answered, false},
        {Step::permission, answered, false}, {Step::finish, answered, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(name(c.quitAt));
        OnboardingFlowRig rig;
        rig.options.syncChoice = OnboardingSyncChoice::velmoraAccount;
        auto& model = rig.open();
        while (model.step() != c.quitAt) {
            if (model.step() == Step::sharing) {
                model.answerUsage(false);
                model.answerCrashReports(true);
            }
            // Without a detected chord, the next primary press would only confirm the shortcut and
            // stay on this step. Detecting it first lets one press move on.
            if (model.step() == Step::keyboard) model.keyboard().triggerChordDetected();
            model.primaryAction();
        }
        if (model.step() == Step::finish) model.finish().setLaunchAtLogin(true);
        rig.quit();

        EXPECT_EQ(rig.onboardingKeys(), c.written);
        EXPECT_EQ(rig.login.isEnabled(), c.launchesAtLogin);
        // Quitting is not completing: the completion call must not have been made, or the
        // onboarding would not come back.
        EXPECT_EQ(std::count(rig.journal.begin(), rig.journal.end(), "complete"), 0);

        // The next launch: the onboarding opens again, from the start, with what was kept.
        auto& again = rig.open();
        EXPECT_EQ(again.step(), Step::welcome);
        // The primary button on the welcome accepts the terms, so quitting on any later step finds
        // them accepted, and with them the Skip button.
        EXPECT_EQ(again.termsAccepted(), c.quitAt != Step::welcome);
        EXPECT_EQ(again.quietButton().has_value(), c.quitAt != Step::welcome);
        // True for the sync, permission and finish rows. The usage answer is then false, which has
        // to stay distinct from the nullopt of a question not yet answered.
        const bool answeredBefore = c.written == answered;
        EXPECT_EQ(again.sharing().usage, answeredBefore ? std::optional<bool>(false) : std::nullopt);
        EXPECT_EQ(again.sharing().crashReports, answeredBefore ? std::optional<bool>(true) : std::nullopt);
        EXPECT_EQ(again.syncChoice(), OnboardingSyncChoice::velmoraAccount);
    }
}

TEST(OnboardingFlowModelTest, AFirstRunOffersNoSkipUntilTheTermsAreAccepted) {
    OnboardingFlowRig rig;
    auto& model = rig.open();
    EXPECT_FALSE(model.showsBack());
    EXPECT_EQ(model.quietButton(), std::nullopt);
    EXPECT_TRUE(model.showsTermsNotice());
    // Closing is held back together with Skip, so a first run cannot get past the welcome without
    // accepting the terms.
    EXPECT_FALSE(model.closeButtonEnabled());
    EXPECT_EQ(model.primaryTitle(), "Take a quick tour");

    model.primaryAction();
    EXPECT_EQ(rig.defaults->stringForKey("acceptedTermsDate"), std::string(TermsAcceptance::currentTermsDate));
    EXPECT_TRUE(model.termsAccepted());
    EXPECT_TRUE(model.closeButtonEnabled());
    EXPECT_EQ(rig.journal, std::vector<std::string>{"termsAccepted"});
    EXPECT_FALSE(model.showsTermsNotice());

    // Returning to the welcome shows that Skip depends on the acceptance and not on the step: the
    // same page now offers it.
    model.back();
    EXPECT_EQ(model.quietButton(), OnboardingFlowModel::QuietButton{"Skip"});
}

TEST(OnboardingFlowModelTest, AReplayKeepsTheFirstAcceptanceOfTheSameTerms) {
    OnboardingFlowRig rig;
    TermsAcceptance::record(TermsAcceptance::currentTermsDate, rig.clock, *rig.defaults);
    // Together with the recorded terms this makes the state of a finished earlier run, so the
    // welcome opens with Skip and an enabled close button.
    rig.defaults->set("hasCompletedOnboarding", DefaultsValue(true));
    const auto firstTimestamp = rig.defaults->stringForKey("acceptedTermsTimestamp");
    // Moves the clock to another time, so that a second recording of the same terms would change
    // the stored timestamp and fail the comparison below.
    rig.clock = Date::fromTimeIntervalSince1970(1'766'000'000);

    auto& model = rig.open();
    EXPECT_EQ(model.quietButton(), OnboardingFlowModel::QuietButton{"Skip"});
    EXPECT_TRUE(model.closeButtonEnabled());
    model.primaryAction();
    EXPECT_EQ(rig.defaults->stringForKey("acceptedTermsTimestamp"), firstTimestamp);
    // The acceptance is still handed over on a replay, even though the stored timestamp stays the
    // first one.
    EXPECT_EQ(rig.journal, std::vector<std::string>{"termsAccepted"});
}

TEST(OnboardingFlowModelTest, TheAppStoreChannelRecordsNoTermsAndShowsNoNotice) {
    OnboardingFlowRig rig;
    rig.options.channel = DistributionChannel::macAppStore;
    auto& model = rig.open();
    EXPECT_FALSE(model.showsTermsNotice());
    // This channel has no terms to wait for, so Skip is offered on a first run, and moving on
    // writes none of the onboarding keys.
    EXPECT_EQ(model.quietButton(), OnboardingFlowModel::QuietButton{"Skip"});
    model.primaryAction();
    EXPECT_EQ(model.step(), Step::smartHistory);
    EXPECT_EQ(rig.onboardingKeys(), Keys{});
}

// One dot per page: the current one is the step's place, and on the finish none is current (every
// dot then reads as done).
TEST(OnboardingFlowModelTest, ThereIsOneProgressDotPerStepAndNoneIsCurrentOnTheFinish) {
    EXPECT_EQ(static_cast<std::size_t>(OnboardingFlowModel::progressDotCount), allOnboardingSteps.size());
    for (Step step : allOnboardingSteps) {
        OnboardingFlowRig rig;
        rig.options.initialStep = step;
        auto& model = rig.open();
        if (step == Step::finish) {
            EXPECT_EQ(model.currentProgressDot(), std::nullopt);
        } else {
            // The dot is the step's raw value, so the numbering of the steps and the row of dots
            // must stay in line. A step inserted in the middle shifts the dots after it.
            EXPECT_EQ(model.currentProgressDot(), rawValue(step)) << name(step);
        }
    }
}

TEST(OnboardingFlowModelTest, EveryShowingOfAStepHandsItsEventOverAndTheCompletionComesLast) {
    OnboardingFlowRig rig;
    auto& model = rig.open();
    model.primaryAction();
    model.back();
    model.primaryAction();
    // Skip works here because the first primary press accepted the terms. The walk is welcome,
    // history, welcome, history and then completion, which makes five events.
    model.quietAction();
    EXPECT_EQ(rig.events, (std::vector<std::string>{"onboarding_step_welcome", "onboarding_step_smart_history",
                                                    "onboarding_step_welcome", "onboarding_step_smart_history",
                                                    "onboarding_completed"}));
    // The window is closed: later presses do nothing.
    model.primaryAction();
    EXPECT_EQ(rig.events.size(), 5u);
    EXPECT_EQ(std::count(rig.journal.begin(), rig.journal.end(), "complete"), 1);
}

TEST(OnboardingFlowModelTest, HidingAndShowingTheWindowStopsTheStepAndRecordsNoSecondShowing) {
    OnboardingFlowRig rig;
    rig.options.initialStep = Step::keyboard;
    auto& model = rig.open();
    // Hiding has to stop the chord monitor, or a hidden window would go on consuming the shortcut.
    // Showing it again resumes the same step, so the event list still holds one entry.
    model.disappeared();
    EXPECT_FALSE(model.keyboard().isChordMonitorRunning());
    model.appeared();
    EXPECT_TRUE(model.keyboard().isChordMonitorRunning());
    EXPECT_EQ(rig.events, std::vector<std::string>{"onboarding_step_keyboard"});
}

TEST(OnboardingFlowModelTest, ThisBuildsWindowAsksNoSharingQuestionAndStartsAtTheWelcome) {
    OnboardingFlowRig rig;
    rig.options = OnboardingFlowModel::optionsForThisBuild(*rig.defaults, SandboxEnvironment{});
    // Replaces the build's own starting step to reach the sharing page directly; the last line of
    // the test asks for fresh options to check the untouched one.
    rig.options.initialStep = Step::sharing;
    auto& model = rig.open();
    EXPECT_TRUE(model.sharingQuestions().empty());
    EXPECT_EQ(model.channel(), DistributionChannel::direct);
    // With no question on offer the answer is dropped, so no key is written even though the press
    // arrives.
    model.answerUsage(true);
    EXPECT_EQ(rig.onboardingKeys(), Keys{});
    EXPECT_EQ(OnboardingFlowModel::optionsForThisBuild(*rig.defaults, SandboxEnvironment{}).initialStep, Step::welcome);
}

TEST(OnboardingFlowModelTest, EachNewStepAsksForTheTitleToTakeTheFocus) {
    OnboardingFlowRig rig;
    auto& model = rig.open();
    // The counter is compared with its value after opening, so the starting number does not
    // matter. It goes up by one for a move in either direction, which lets a view notice the
    // change and move the focus.
    const int first = model.headingFocusRevision();
    model.primaryAction();
    EXPECT_EQ(model.headingFocusRevision(), first + 1);
    model.back();
    EXPECT_EQ(model.headingFocusRevision(), first + 2);
}

// --- the sync answer at completion ----------------------------------------------------------

TEST(OnboardingFlowModelTest, SkippingAppliesNoSyncChoiceAndFinishingOpensTheAccountSettingsAfterClosing) {
    {
        OnboardingFlowRig rig;
        rig.options.initialStep = Step::sync;
        auto& model = rig.open();
        model.chooseSync(OnboardingSyncChoice::velmoraAccount);
        // Skipping completes the onboarding but does not reach the finish, so the chosen account
        // leaves no request and opens no settings.
        model.quietAction();
        EXPECT_EQ(rig.defaults->objectForKey("sync.accountChosenAtFirstRun"), std::nullopt);
        EXPECT_EQ(rig.journal, std::vector<std::string>{"complete"});
    }
    {
        OnboardingFlowRig rig;
        rig.options.initialStep = Step::sync;
        auto& model = rig.open();
        model.chooseSync(OnboardingSyncChoice::velmoraAccount);
        // Two presses lead from sync over permission to the finish. The choice made on the sync
        // page is held by the model all the way and stored only by the third press.
        model.primaryAction();
        model.primaryAction();
        ASSERT_EQ(model.step(), Step::finish);
        model.primaryAction();
        EXPECT_EQ(rig.defaults->objectForKey("sync.accountChosenAtFirstRun"), DefaultsValue(true));
        // The order matters: the onboarding is completed first and the account settings open after
        // it.
        EXPECT_EQ(rig.journal, (std::vector<std::string>{"complete", "openAccountSettings"}));
        EXPECT_EQ(rig.events.back(), "onboarding_completed");
    }
}

TEST(OnboardingFlowModelTest, AnOverrideAvailabilityDecidesInsteadOfTheLiveOne) {
    OnboardingFlowRig rig;
    OnboardingSyncAvailability forbidden;
    forbidden.isCloudSyncAllowedByAdmin = false;
    forbidden.isAccountEnabled = true;
    rig.options.syncAvailability = forbidden;
    // The account is chosen in advance although the override forbids it. Completing must judge the
    // choice by the override, so it stores no request and opens no settings.
    rig.options.syncChoice = OnboardingSyncChoice::velmoraAccount;
    rig.options.initialStep = Step::finish;
    auto& model = rig.open();
    EXPECT_FALSE(model.syncAvailability().isCloudSyncAllowedByAdmin);
    model.primaryAction();
    EXPECT_EQ(rig.defaults->objectForKey("sync.accountChosenAtFirstRun"), std::nullopt);
    EXPECT_EQ(rig.journal, std::vector<std::string>{"complete"});
}

TEST(OnboardingFlowModelTest, TheSyncCardAndTheFinishCaptionFollowTheOverrideAndTheChoice) {
    OnboardingFlowRig rig;
    OnboardingSyncAvailability forbidden;
    forbidden.isCloudSyncAllowedByAdmin = false;
    forbidden.isAccountEnabled = true;
    rig.options.syncAvailability = forbidden;
    rig.options.initialStep = Step::sync;
    auto& model = rig.open();
    auto rows = model.syncRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_FALSE(rows[1].isAvailable);
    // rows[1] is the account option, not available here. A press on it is ignored, and the choice
    // stays on keeping sync off.
    model.pressSyncRow(rows[1]);
    EXPECT_EQ(model.syncChoice(), OnboardingSyncChoice::keepOnThisMac);

    OnboardingFlowRig allowed;
    allowed.options.initialStep = Step::sync;
    auto& open = allowed.open();
    rows = open.syncRows();
    ASSERT_EQ(rows.size(), 2u);
    // There is no caption while the choice is to keep sync off, as nothing opens after the finish.
    // It appears once the account is chosen.
    EXPECT_EQ(open.finishNextStepCaption(), std::nullopt);
    open.pressSyncRow(rows[1]);
    EXPECT_EQ(open.syncChoice(), OnboardingSyncChoice::velmoraAccount);
    // The rows are asked for again, because the list taken earlier is a copy from before the press
    // and does not show the new selection.
    EXPECT_TRUE(open.syncRows()[1].isSelected);
    EXPECT_EQ(open.finishNextStepCaption(),
              std::string("Settings opens next, so you can sign in or create your account. Sync turns on once "
                          "you're signed in."));
}

TEST(OnboardingFlowModelTest, SyncAlreadyOnWhenTheWindowOpensReachesTheAvailability) {
    OnboardingFlowRig rig;
    // Stored before open(), as the model reports the state found when the window opened. The same
    // value must reach the availability, on which the completion decides whether a request is
    // still needed.
    rig.defaults->set("sync.accountSyncEnabled", DefaultsValue(true));
    auto& model = rig.open();
    EXPECT_TRUE(model.syncAlreadyOnAtOpen());
    EXPECT_TRUE(model.syncAvailability().isSyncAlreadyOn);
}

// --- the keyboard step ----------------------------------------------------------------------

TEST(OnboardingFlowModelTest, ThePopupShortcutPressedOnTheKeyboardStepConfirmsOnce) {
    OnboardingFlowRig rig;
    rig.options.initialStep = Step::keyboard;
    auto& model = rig.open();
    EXPECT_EQ(model.primaryTitle(), "Show me");
    EXPECT_TRUE(model.keyboard().isChordMonitorRunning());

    // The result says whether the press was consumed. Ctrl+V lacks Alt, so it passes on and does
    // not confirm the step.
    EXPECT_FALSE(rig.pressPopupShortcut("v", KeyCombination::control));
    EXPECT_FALSE(model.keyboard().chordDetected());
    EXPECT_TRUE(rig.pressPopupShortcut());
    // The repeat is consumed as well, but it confirms nothing new: the journal below holds a
    // single announcement.
    EXPECT_TRUE(rig.pressPopupShortcut());
    EXPECT_TRUE(model.keyboard().chordDetected());
    EXPECT_EQ(model.primaryTitle(), "Lock it in");
    EXPECT_EQ(rig.journal, std::vector<std::string>{"announce You opened your clipboard history."});

    model.primaryAction();
    EXPECT_EQ(model.step(), Step::trust);
    EXPECT_FALSE(model.keyboard().isChordMonitorRunning());
    // Leaving the step stops its monitor, so the same shortcut now passes through unconsumed.
    EXPECT_FALSE(rig.pressPopupShortcut());

    // Coming back keeps the detection and listens again.
    model.back();
    EXPECT_TRUE(model.keyboard().chordDetected());
    EXPECT_TRUE(model.keyboard().isChordMonitorRunning());
    model.disappeared();
    EXPECT_FALSE(rig.pressPopupShortcut());
}

TEST(OnboardingFlowModelTest, TheShortcutPickerChangesWhatTheStepListensForAndSays) {
    OnboardingFlowRig rig;
    rig.options.initialStep = Step::keyboard;
    auto& model = rig.open();
    EXPECT_EQ(model.keyboard().shortcutGlyphs(), "Ctrl+Alt+V");

    EXPECT_EQ(model.keyboard().keyboardHeadline(), "Try it \u2014 press Ctrl+Alt+V.");

    // The revision counts changes to the shortcut: clearing makes it 1, recording 2 and resetting
    // 3. With none set, the keycaps still show the shipped default, though the headline asks the
    // user to pick one.
    model.keyboard().clearShortcut();
    EXPECT_EQ(model.keyboard().shortcutGlyphs(), std::nullopt);
    EXPECT_EQ(model.keyboard().shortcutRevision(), 1);
    EXPECT_EQ(model.keyboard().keycaps(), OnboardingKeyboardStep::shippedDefaultSymbols());
    EXPECT_EQ(model.keyboard().keyboardHeadline(), "Pick a shortcut to open your history.");
    EXPECT_EQ(model.finishShortcutLine(),
              "Everything you copy lands here now. Set a shortcut in Settings to bring it up anytime.");
    // With none set the default chord still counts.
    EXPECT_TRUE(rig.pressPopupShortcut());

    // The new shortcut goes into the shared store, and shortcutRecorded() then tells the step
    // about it, which raises the revision. The monitor now takes Ctrl+F5 and lets the old
    // Ctrl+Alt+V pass.
    rig.shortcuts.record(GlobalHotkeys::showClipboard, KeyCombination{"f5", KeyCombination::control});
    model.keyboard().shortcutRecorded();
    EXPECT_EQ(model.keyboard().shortcutRevision(), 2);
    EXPECT_FALSE(rig.pressPopupShortcut());
    EXPECT_TRUE(rig.pressPopupShortcut("f5", KeyCombination::control));
    EXPECT_EQ(model.keyboard().keycaps(), (std::vector<std::string>{"Ctrl", "F5"}));

    model.keyboard().resetShortcutToDefault();
    EXPECT_EQ(model.keyboard().shortcutGlyphs(), "Ctrl+Alt+V");
    EXPECT_EQ(model.keyboard().shortcutNotice(), std::nullopt);
    EXPECT_EQ(model.keyboard().shortcutRevision(), 3);
}

TEST(OnboardingFlowModelTest, ADefaultAnotherProgramHoldsIsRefusedWithAReason) {
    OnboardingFlowRig rig;
    rig.options.initialStep = Step::keyboard;
    auto& model = rig.open();
    // Clearing comes first, so that the reset has to obtain the default anew. By then the
    // combination is listed as held elsewhere, so the reset is refused and the shortcut stays
    // unset.
    model.keyboard().clearShortcut();
    rig.grabber.takenElsewhere.push_back(KeyCombination{"v", KeyCombination::control | KeyCombination::alt});
    model.keyboard().resetShortcutToDefault();
    EXPECT_EQ(model.keyboard().shortcutGlyphs(), std::nullopt);
    ASSERT_TRUE(model.keyboard().shortcutNotice().has_value());
    // Looks only for the phrase that gives the reason, so the rest of the notice can be reworded.
    EXPECT_NE(model.keyboard().shortcutNotice()->find("another program"), std::string::npos);
}

// --- the permission step --------------------------------------------------------------------

TEST(OnboardingFlowModelTest, AGrantMovesToTheFinishOnceWhetherTheAppIsInFrontOrComesBack) {
    struct Case {
        const char* what;
        bool activeAtGrant;
        bool maybeLaterFirst;
        Step afterGrant;
        Step afterActive;
    };
    const Case cases[] = {
        {"in front", true, false, Step::finish, Step::finish},
        {"in the background", false, false, Step::permission, Step::finish},
        {"after maybe later", true, true, Step::finish, Step::finish},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OnboardingFlowRig rig;
        TermsAcceptance::record(TermsAcceptance::currentTermsDate, rig.clock, *rig.defaults);
        // In a sandbox without the permission the step has something to ask, which is what makes
        // "Maybe later" appear.
        rig.options.sandbox.environment["APP_SANDBOX_CONTAINER_ID"] = "velmora";
        rig.options.initialStep = Step::permission;
        auto& model = rig.open();
        EXPECT_FALSE(model.hasAccessibility());
        EXPECT_EQ(model.quietButton(), OnboardingFlowModel::QuietButton{"Maybe later"});
        if (c.maybeLaterFirst) {
            // "Maybe later" goes to the finish and back() returns to the permission step. The
            // finish has then been visited once, so a later grant turns the permission on without
            // moving the user again.
            model.quietAction();
            model.back();
        }
        // A grant that arrives while another application is in front is noted at once, but the
        // move to the finish waits until this application becomes active.
        rig.active = c.activeAtGrant;
        rig.postGrant();
        EXPECT_TRUE(model.hasAccessibility());
        EXPECT_EQ(model.step(), c.maybeLaterFirst ? Step::permission : c.afterGrant);
        rig.active = true;
        // Makes a fresh reading of the permission agree with the grant, since the model may read
        // it again on becoming active.
        rig.mayPostEvents = true;
        rig.postBecameActive();
        EXPECT_EQ(model.step(), c.maybeLaterFirst ? Step::permission : c.afterActive);
        // Never a second time.
        model.back();
        rig.postGrant();
        rig.postBecameActive();
        // Going back ends on the permission step in the first two cases and on sync in the third.
        // What they share is that repeated signals do not bring the finish up again.
        EXPECT_NE(model.step(), Step::finish);
    }
}

TEST(OnboardingFlowModelTest, AGrantNeverPassesOverTheTermsOfAFirstRun) {
    OnboardingFlowRig rig;
    auto& model = rig.open();
    // The grant is remembered but not acted on, because jumping from the welcome to the finish
    // would skip the acceptance of the terms.
    rig.postGrant();
    rig.postBecameActive();
    EXPECT_EQ(model.step(), Step::welcome);
    EXPECT_TRUE(model.permissionGranted());
    // Once the terms are accepted, the next return to the application moves on.
    model.primaryAction();
    rig.postBecameActive();
    EXPECT_EQ(model.step(), Step::finish);
    EXPECT_TRUE(model.celebrationPlayed());
}

TEST(OnboardingFlowModelTest, TheStepReadsThePermissionAfreshUnlessAnOverrideFixesIt) {
    OnboardingFlowRig rig;
    rig.options.sandbox.environment["APP_SANDBOX_CONTAINER_ID"] = "velmora";
    rig.options.initialStep = Step::sync;
    auto& model = rig.open();
    EXPECT_EQ(model.permissionAsk().ctaTitle, "Allow Velmora to Paste");
    // Changed while the sync step is showing, with no signal sent. Entering the permission step
    // has to notice it, turning the request into "Auto-paste is on." with a plain Continue.
    rig.mayPostEvents = true;
    model.primaryAction();
    ASSERT_EQ(model.step(), Step::permission);
    EXPECT_TRUE(model.hasAccessibility());
    EXPECT_EQ(model.permissionAsk().headline, "Auto-paste is on.");
    EXPECT_EQ(model.quietButton(), std::nullopt);
    EXPECT_EQ(model.primaryTitle(), "Continue");

    OnboardingFlowRig fixed;
    // A fixed answer wins over both the return to the application and the grant. The grant itself
    // is still recorded, so permissionGranted() and hasAccessibility() differ here on purpose of
    // the override.
    fixed.options.accessibilityGranted = false;
    fixed.options.initialStep = Step::permission;
    auto& overridden = fixed.open();
    fixed.postBecameActive();
    EXPECT_FALSE(overridden.hasAccessibility());
    EXPECT_TRUE(overridden.permissionAsk().asksNothing);
    fixed.postGrant();
    EXPECT_FALSE(overridden.hasAccessibility());
    EXPECT_TRUE(overridden.permissionGranted());
}

// --- timed beats ----------------------------------------------------------------------------

TEST(OnboardingFlowModelTest, TheWelcomeChipLocksAfterItsBeatUnlessTheStepIsLeftFirst) {
    OnboardingFlowRig rig;
    TermsAcceptance::record(TermsAcceptance::currentTermsDate, rig.clock, *rig.defaults);
    auto& model = rig.open();
    rig.main.advance(200ms);
    EXPECT_FALSE(model.secretChipShowsLocked());
    // Leaving the step cancels the pending beat, so a full second later the chip is still
    // unlocked.
    model.primaryAction();
    rig.main.advance(1s);
    EXPECT_FALSE(model.secretChipLocked());
    model.back();
    // Coming back starts the beat from zero: the 200 ms spent earlier do not count. It is still
    // unlocked at 440 ms and locks at 450 ms.
    rig.main.advance(440ms);
    EXPECT_FALSE(model.secretChipLocked());
    rig.main.advance(10ms);
    EXPECT_TRUE(model.secretChipShowsLocked());

    OnboardingFlowRig still;
    still.options.reduceMotion = true;
    auto& reduced = still.open();
    EXPECT_TRUE(reduced.secretChipShowsLocked());
    // With reduced motion the chip is shown locked at once, and no timer may be left waiting.
    EXPECT_EQ(still.main.pendingCount(), 0u);
}

TEST(OnboardingFlowModelTest, TheFinishAnnouncementWaitsItsBeatAndIsDroppedWhenTheStepIsLeft) {
    struct Case {
        bool reduceMotion;
        bool leaveEarly;
        bool foundItem;
        std::vector<std::string> announced;
    };
    const Case cases[] = {
        {false, false, true, {"announce Your vault is open. Your most recent copy is saved as your first item."}},
        {false, true, true, {}},
        {true, false, false, {"announce Your vault is open. Copy anything and it will land here."}},
    };
    for (const Case& c : cases) {
        OnboardingFlowRig rig;
        rig.options.reduceMotion = c.reduceMotion;
        rig.options.initialStep = Step::finish;
        auto& model = rig.open();
        // Tells the step whether a first item was found, which decides between the two sentences
        // announced.
        model.finish().firstItemSnapshot(c.foundItem);
        rig.main.advance(200ms);
        // Leaves after 200 ms, before the announcement is due. The next 200 ms would be enough for
        // it to be spoken, so an empty journal shows that it was cancelled.
        if (c.leaveEarly) model.back();
        rig.main.advance(200ms);
        EXPECT_EQ(rig.journal, c.announced);
    }
}

// --- launch at login on the finish step -----------------------------------------------------

TEST(OnboardingFlowModelTest, TheLoginSwitchStartsFromTheSystemAndFallsBackWhenRefused) {
    {
        OnboardingFlowRig rig;
        // The login item is already enabled before the step opens, so enable() logs its call and
        // returns before "register".
        rig.login.current = LaunchAtLoginManaging::Status::enabled;
        rig.options.initialStep = Step::finish;
        auto& model = rig.open();
        EXPECT_TRUE(model.finish().launchAtLogin());
        EXPECT_FALSE(model.finish().launchAtLoginNeedsApproval());
        // Applied once with on: nothing registered anew.
        EXPECT_EQ(rig.login.calls, std::vector<std::string>{"enable"});
    }
    {
        OnboardingFlowRig rig;
        // The failing enable() throws and leaves the status at notRegistered. The disable() that
        // follows therefore logs its call and stops short of "unregister", which is why only two
        // entries are expected.
        rig.login.enableFails = true;
        rig.options.initialStep = Step::finish;
        auto& model = rig.open();
        EXPECT_FALSE(model.finish().launchAtLogin());
        model.finish().setLaunchAtLogin(true);
        EXPECT_FALSE(model.finish().launchAtLogin());
        ASSERT_TRUE(model.finish().launchAtLoginNotice().has_value());
        // The switch follows the system back to off, and off is applied once more.
        EXPECT_EQ(rig.login.calls, (std::vector<std::string>{"enable", "disable"}));
    }
    {
        OnboardingFlowRig rig;
        // Opens the model with no login item to control. Turning the switch on then has nothing to
        // act on, so it stays off and a notice explains why.
        rig.withLaunchAtLogin = false;
        rig.options.initialStep = Step::finish;
        auto& model = rig.open();
        model.finish().setLaunchAtLogin(true);
        EXPECT_FALSE(model.finish().launchAtLogin());
        EXPECT_EQ(model.finish().launchAtLoginNotice(), std::string("Launch at login isn't available here."));
    }
}

} // namespace
} // namespace velmora
