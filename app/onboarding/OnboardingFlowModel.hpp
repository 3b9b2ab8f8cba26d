#pragma once

#include "app/desktop/DistributionChannel.hpp"
#include "app/desktop/SandboxEnvironment.hpp"
#include "app/onboarding/FirstHistoryClip.hpp"
#include "app/onboarding/OnboardingFinishStepModel.hpp"
#include "app/onboarding/OnboardingKeyboardStepModel.hpp"
#include "app/onboarding/OnboardingLaunchAtLoginAction.hpp"
#include "app/onboarding/OnboardingPermissionAsk.hpp"
#include "app/onboarding/OnboardingScreenTexts.hpp"
#include "app/onboarding/OnboardingSharingAnswers.hpp"
#include "app/onboarding/OnboardingStep.hpp"
#include "app/onboarding/OnboardingSyncChoice.hpp"
#include "platform/foundation/Dates.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/foundation/ObservationToken.hpp"
#include "platform/runtime/TimerHandle.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

class ChordKeySource;
class Executor;
class KeyboardShortcuts;
class LaunchAtLoginManaging;
class NotificationCenter;
struct TelemetryEvent;
class UserDefaults;

// The first-run window's state and rules: the eight steps, the navigation bar (Back, the quiet
// leading button, the primary), the terms acceptance on "Take a quick tour", the sharing and sync
// answers, the popup shortcut caught on the keyboard step, the auto-paste permission and a grant
// arriving later (which moves to the finish step once), the launch-at-login switch, the step
// events and the completion. The keyboard and finish steps keep their own models, which the flow
// owns and hands to their screens. The window's view shows it and calls its operations; everything is
// written the moment it is decided, and nothing here but the completion marks the onboarding done,
// so a first run quit half-way comes back at the next launch, at the welcome. (The shell's close
// of the window once the terms are accepted marks it done too.) Main executor only.
class OnboardingFlowModel {
public:
    static constexpr const char* hasCompletedOnboardingKey = "hasCompletedOnboarding";
    // One dot per step, the finish included (all of them done there).
    static constexpr int progressDotCount = 8;
    static constexpr const char* chordAnnouncement = OnboardingKeyboardStepModel::chordAnnouncement;

    // What the window is made with. Every function may be missing; a missing one is logged when the
    // model is made, and the action that needs it refuses visibly or falls back as said.
    struct Environment {
        Executor& main;
        // The standard settings: "hasCompletedOnboarding" and "sync.accountSyncEnabled".
        UserDefaults& defaults;
        // Where the terms acceptance is read and recorded.
        UserDefaults& termsDefaults;
        NotificationCenter& notifications;
        OnboardingSyncWriter syncWriter;
        OnboardingSharingWriter sharingWriter;

        // The shell closes the window.
        std::function<void()> onComplete{};
        // Selects the account settings and opens the settings window.
        std::function<void()> onOpenAccountSettings{};
        // Right after the terms acceptance is recorded.
        std::function<void()> onTermsAccepted{};
        // The step events and "onboarding_completed"; the telemetry keeps them only with consent.
        std::function<void(const TelemetryEvent&)> recordTelemetry{};
        std::function<Date()> now{};
        std::function<void(const std::string& url)> openExternalURL{};
        // An accessibility announcement (screen readers).
        std::function<void(const std::string& text)> announce{};

        // Without a prompt: may this process send keystrokes (an X11 session with XTEST), and, in
        // an application sandbox, may it post events.
        std::function<bool()> isTrustedAccessibilityClient{};
        std::function<bool()> mayPostEvents{};
        std::function<void()> requestAccessibilityPermission{};
        std::function<void()> requestPostEventPermission{};
        std::function<bool()> isApplicationActive{};
        std::optional<std::string> accessibilitySettingsURL{};

        // The popup shortcut; null: none can be read or changed here.
        KeyboardShortcuts* shortcuts = nullptr;
        // The key-downs the chord monitor listens to; null: the shortcut can only be confirmed with
        // the primary button.
        ChordKeySource* chordKeys = nullptr;
        // The availability of account sync as things stand, given whether sync was on at open.
        std::function<OnboardingSyncAvailability(bool syncAlreadyOnAtOpen)> liveSyncAvailability{};
        // Null: the launch-at-login switch refuses and says so.
        LaunchAtLoginManaging* launchAtLogin = nullptr;
        // The newest clip of the history, which the finish step shows as the first item; empty:
        // its card invites a first copy.
        NewestHistoryClip newestHistoryClip{};
    };

    struct Options {
        OnboardingStep initialStep = OnboardingStep::welcome;
        bool disclosuresExpanded = false;
        bool unconstrainedHeight = false;
        // Fixes whether keystrokes may be sent; no live check is then made.
        std::optional<bool> accessibilityGranted;
        SandboxEnvironment sandbox;
        // Used instead of the live availability.
        std::optional<OnboardingSyncAvailability> syncAvailability;
        std::optional<OnboardingSyncChoice> syncChoice;
        // The questions are asked only when the build has somewhere to send the data.
        bool offersUsage = false;
        bool offersCrashReports = false;
        DistributionChannel channel = DistributionChannel::direct;
        // The desktop's animation setting switched off.
        bool reduceMotion = false;
    };

    // The quiet button left of the primary.
    struct QuietButton {
        std::string title;
        bool operator==(const QuietButton&) const = default;
    };

    // The options the application's window is made with: the welcome step first, details closed, the
    // live checks, account sync remembered as not chosen, the sharing questions this build can act
    // on (`settings` name its destinations), this build's channel.
    static Options optionsForThisBuild(const UserDefaults& settings, SandboxEnvironment sandbox);

    OnboardingFlowModel(Environment environment, Options options);
    ~OnboardingFlowModel();
    OnboardingFlowModel(const OnboardingFlowModel&) = delete;
    OnboardingFlowModel& operator=(const OnboardingFlowModel&) = delete;

    // Called after every change of what the window shows.
    void setChangeObserver(std::function<void()> observer) { observer_ = std::move(observer); }

    // --- the window on screen ---------------------------------------------------------------
    // The window came on screen: the current step is entered (the title focused, its screen's hooks
    // run, and, the first time only, its event recorded). Later calls do nothing until it disappears.
    void appeared();
    // The window left the screen: the current step's monitor and beats stop.
    void disappeared();
    void setReduceMotion(bool reduceMotion);

    // --- state ------------------------------------------------------------------------------
    OnboardingStep step() const { return step_; }
    bool isCompleted() const { return completed_; }
    bool termsAccepted() const { return termsAccepted_; }
    // The terms notice applies and no acceptance is stored: nothing may pass over the welcome step.
    bool awaitsTermsAcceptance() const;
    bool disclosureExpanded() const { return disclosureExpanded_; }
    bool unconstrainedHeight() const { return options_.unconstrainedHeight; }
    bool reduceMotion() const { return options_.reduceMotion; }
    bool hasAccessibility() const { return hasAccessibility_; }
    bool permissionGranted() const { return permissionGranted_; }
    bool celebrationPlayed() const { return celebrationPlayed_; }
    bool secretChipLocked() const { return secretChipLocked_; }
    // The chip as drawn: locked under reduced motion or once its beat ran.
    bool secretChipShowsLocked() const { return options_.reduceMotion || secretChipLocked_; }
    // Goes up each time a new step's title should take the screen reader's focus.
    int headingFocusRevision() const { return headingFocusRevision_; }
    OnboardingSyncChoice syncChoice() const { return syncChoice_; }
    bool syncAlreadyOnAtOpen() const { return syncAlreadyOnAtOpen_; }
    const OnboardingSharingAnswers& sharing() const { return sharing_; }
    bool isSandboxed() const { return options_.sandbox.isSandboxed(); }
    DistributionChannel channel() const { return options_.channel; }
    // What the illustrations are made with: the main executor their beats run on and the
    // screen-reader announcer (empty: none).
    Executor& mainExecutor() const { return env_.main; }
    const std::function<void(const std::string& text)>& announcer() const { return env_.announce; }

    // The keyboard step: the popup shortcut caught on the keyboard and its picker.
    OnboardingKeyboardStepModel& keyboard() { return keyboard_; }
    // The finish step: the launch-at-login switch and the first-item card.
    OnboardingFinishStepModel& finish() { return finish_; }

    // --- what the frame shows ---------------------------------------------------------------
    // The current dot: the step's position; none on the finish step, where every dot reads as done.
    std::optional<int> currentProgressDot() const;
    bool showsBack() const;
    std::optional<QuietButton> quietButton() const;
    std::string primaryTitle() const;
    // The terms sentence under the navigation bar.
    bool showsTermsNotice() const;
    // The window's close button: the terms were accepted, or the onboarding was completed before.
    bool closeButtonEnabled() const;
    OnboardingPermissionAsk permissionAsk() const;
    // The override when one was given, else the live availability.
    OnboardingSyncAvailability syncAvailability() const;

    // --- what the step screens show, from the state above -------------------------------------
    std::vector<OnboardingSharingStep::Question> sharingQuestions() const;
    std::string sharingFootnote() const;
    std::vector<OnboardingSyncStep::OptionRow> syncRows() const;
    std::string finishShortcutLine() const;
    std::optional<std::string> finishNextStepCaption() const;

    // --- actions ----------------------------------------------------------------------------
    void back();
    void quietAction();
    void primaryAction();
    void setDisclosureExpanded(bool expanded);
    void openTermsOfService();
    void openPrivacyPolicy();
    // Sharing step: "Share" (true) or "Not now" (false), written at once.
    void answerUsage(bool share);
    void answerCrashReports(bool send);
    // Sync step: remembered until the completion. A press of a row the availability rules out
    // changes nothing.
    void chooseSync(OnboardingSyncChoice choice);
    void pressSyncRow(const OnboardingSyncStep::OptionRow& row);

private:
    void go(OnboardingStep to);
    void enter(OnboardingStep step, bool recordsEvent = true);
    void leave(OnboardingStep step);
    void recordStep(OnboardingStep step);
    void record(const TelemetryEvent& event);
    void recordTermsAcceptance();
    void completeOnboarding(bool reachedFinish);
    bool checkAccessibility() const;
    void refreshAccessibility();
    void accessibilityGrantReported();
    void applicationBecameActive();
    void announce(const std::string& text);
    void changed();

    Environment env_;
    Options options_;
    Logger logger_{"Onboarding"};
    std::function<void()> observer_;

    OnboardingStep step_;
    bool onScreen_ = false;
    bool everShown_ = false;
    bool completed_ = false;
    bool termsAccepted_ = false;
    bool disclosureExpanded_ = false;
    bool hasAccessibility_ = false;
    bool permissionGranted_ = false;
    bool celebrationPlayed_ = false;
    bool secretChipLocked_ = false;
    int headingFocusRevision_ = 0;
    OnboardingSyncChoice syncChoice_ = OnboardingSyncChoice::keepOnThisMac;
    bool syncAlreadyOnAtOpen_ = false;
    OnboardingSharingAnswers sharing_;
    OnboardingKeyboardStepModel keyboard_;
    OnboardingFinishStepModel finish_;

    TimerHandle welcomeBeat_;
    ObservationToken grantObservation_;
    ObservationToken activeObservation_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace velmora
