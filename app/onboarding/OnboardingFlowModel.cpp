/*
 * Drives the first-run window from step to step until it is completed. Navigation, whether by a
 * button or by a permission grant, goes through go(), which leaves the old step, switches step_
 * and enters the new one. completeOnboarding() is the one place that sets completed_, after which
 * navigation stops. The keyboard and finish models reach back through callbacks that capture this
 * object, so they see its state as it is when they call. appeared() and disappeared() start and
 * stop what a step runs while visible, and changed() tells the single observer about new state.
 */
#include "app/onboarding/OnboardingFlowModel.hpp"

#include "app/desktop/AppNotifications.hpp"
#include "app/diagnostics/TelemetryEvent.hpp"
#include "app/sync/SyncChoice.hpp"
#include "core/account/profile/TermsAcceptance.hpp"
#include "platform/foundation/MissingCollaborators.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/runtime/Executor.hpp"

#include <chrono>

namespace velmora {

namespace {

constexpr auto flowWelcomeChipDelay = std::chrono::milliseconds(450);

} // namespace

OnboardingFlowModel::Options OnboardingFlowModel::optionsForThisBuild(const UserDefaults& settings,
                                                                     SandboxEnvironment sandbox) {
    Options options;
    options.sandbox = std::move(sandbox);
    options.offersUsage = OnboardingSharingAnswers::buildOffersUsage(settings);
    options.offersCrashReports = OnboardingSharingAnswers::buildOffersCrashReports(settings);
    options.channel = thisBuildDistributionChannel;
    return options;
}

// Members are built in declaration order, so env_ and options_ must stay declared ahead of step_,
// sharing_, keyboard_ and finish_, which read them. The parameters have been moved from by then
// and must not be used. The callbacks handed to both step models hold `this`, so the flow has to
// stay at one address and outlive them, which it does by owning them.
OnboardingFlowModel::OnboardingFlowModel(Environment environment, Options options)
    : env_(std::move(environment)),
      options_(std::move(options)),
      step_(options_.initialStep),
      sharing_(OnboardingSharingAnswers::make(env_.sharingWriter, options_.offersUsage, options_.offersCrashReports)),
      keyboard_(env_.shortcuts, env_.chordKeys,
                {.isCompleted = [this] { return completed_; },
                 .announce = [this](const std::string& text) { announce(text); },
                 .changed = [this] { changed(); }}),
      finish_(env_.main, env_.launchAtLogin, env_.newestHistoryClip,
              {.isCompleted = [this] { return completed_; },
               .isShown = [this] { return step_ == OnboardingStep::finish; },
               .reduceMotion = [this] { return options_.reduceMotion; },
               .announce = [this](const std::string& text) { announce(text); },
               .changed = [this] { changed(); }}) {
    // Nothing here stops construction: each absent collaborator is noted with its consequence, and
    // the notes are reported together.
    MissingCollaborators missing;
    missing.note(static_cast<bool>(env_.onComplete), "the close-the-window callback", "the window stays open");
    missing.note(static_cast<bool>(env_.onOpenAccountSettings), "the account settings",
                 "they do not open after choosing account sync");
    missing.note(static_cast<bool>(env_.recordTelemetry), "the telemetry recorder", "no step is recorded");
    missing.note(static_cast<bool>(env_.now), "the clock", "the terms acceptance takes the system time");
    missing.note(static_cast<bool>(env_.openExternalURL), "the browser", "the terms links say they cannot open");
    missing.note(static_cast<bool>(env_.announce), "the screen-reader announcer", "nothing is announced");
    // A fixed answer in the options replaces the live check, so the check is noted as missing only
    // when both are absent. The sync availability below follows the same rule.
    missing.note(options_.accessibilityGranted.has_value() || static_cast<bool>(env_.isTrustedAccessibilityClient),
                 "the keystroke check", "auto-paste counts as off");
    missing.note(static_cast<bool>(env_.isApplicationActive), "the active-application check",
                 "a grant moves on only when the application becomes active");
    missing.note(env_.shortcuts != nullptr, "the keyboard shortcuts", "the shortcut picker refuses");
    missing.note(env_.chordKeys != nullptr, "the key-down source", "the shortcut is confirmed with the button only");
    missing.note(options_.syncAvailability.has_value() || static_cast<bool>(env_.liveSyncAvailability),
                 "the sync availability", "account sync is not offered");
    missing.note(env_.launchAtLogin != nullptr, "launch at login", "the switch refuses");
    missing.note(static_cast<bool>(env_.newestHistoryClip), "the history", "the finish step shows no first item");
    missing.report(logger_, "The onboarding window");

    termsAccepted_ = TermsAcceptance::hasAccepted(env_.termsDefaults);
    disclosureExpanded_ = options_.disclosuresExpanded;
    syncChoice_ = options_.syncChoice.value_or(OnboardingSyncChoice::keepOnThisMac);
    // Read once and kept, so later reads of the availability are told what was true when the
    // window was made, even if the setting changes meanwhile.
    syncAlreadyOnAtOpen_ = env_.defaults.boolForKey(SyncChoiceKeys::accountSyncEnabled);
    hasAccessibility_ = checkAccessibility();

    // Observers are added last, when the state their handlers read has been filled in. Each
    // handler locks the weak reference first and does nothing once the flow, and alive_ with it,
    // is gone.
    std::weak_ptr<bool> alive = alive_;
    grantObservation_ = env_.notifications.addObserver(AppNotifications::accessibilityPermissionGranted,
                                                       [this, alive](const Notification&) {
                                                           if (alive.lock()) accessibilityGrantReported();
                                                       });
    activeObservation_ = env_.notifications.addObserver(AppNotifications::applicationDidBecomeActive,
                                                        [this, alive](const Notification&) {
                                                            if (alive.lock()) applicationBecameActive();
                                                        });
}

OnboardingFlowModel::~OnboardingFlowModel() {
    *alive_ = false;
    welcomeBeat_.cancel();
    finish_.cancelAnnouncement();
    keyboard_.stopChordMonitor();
}

// --- on screen ---------------------------------------------------------------------------------

void OnboardingFlowModel::appeared() {
    // The onScreen_ test keeps a repeated call from starting a step's monitor or beat twice, and a
    // completed flow is not entered again.
    if (onScreen_ || completed_) return;
    onScreen_ = true;
    // Coming back on screen runs the step's hooks again but sends no second event, since
    // everShown_ stays true after the first time.
    enter(step_, !everShown_);
    everShown_ = true;
    changed();
}

void OnboardingFlowModel::disappeared() {
    if (!onScreen_) return;
    // Leaving keeps step_, so the next appeared() enters the same step.
    leave(step_);
    onScreen_ = false;
    changed();
}

void OnboardingFlowModel::setReduceMotion(bool reduceMotion) {
    if (options_.reduceMotion == reduceMotion) return;
    options_.reduceMotion = reduceMotion;
    changed();
}

// The old step is left while step_ still names it; with the order reversed, the new step would be
// stopped and the old one's monitor or beat would run on. The observer is told once, after both
// halves are done.
void OnboardingFlowModel::go(OnboardingStep to) {
    if (completed_) return;
    if (onScreen_) leave(step_);
    step_ = to;
    if (onScreen_) {
        enter(step_);
    } else {
        // A grant can move a hidden window on: the step is shown, its screen's hooks wait.
        ++headingFocusRevision_;
        recordStep(step_);
    }
    changed();
}

// Starts what a step needs while visible and moves the title focus. It does not call changed()
// itself, except later from the welcome beat, so callers must do so once it returns.
void OnboardingFlowModel::enter(OnboardingStep step, bool recordsEvent) {
    ++headingFocusRevision_;
    if (recordsEvent) recordStep(step);
    std::weak_ptr<bool> alive = alive_;
    switch (step) {
    case OnboardingStep::welcome:
        // Under reduced motion no beat is needed, because secretChipShowsLocked() is already true.
        // Otherwise the chip locks after 450 ms and stays locked, as secretChipLocked_ is never
        // set back.
        if (!options_.reduceMotion) {
            welcomeBeat_.cancel();
            welcomeBeat_ = env_.main.postAfter(flowWelcomeChipDelay, [this, alive] {
                if (!alive.lock()) return;
                secretChipLocked_ = true;
                changed();
            });
        }
        break;
    case OnboardingStep::keyboard: keyboard_.startChordMonitor(); break;
    case OnboardingStep::permission: refreshAccessibility(); break;
    case OnboardingStep::finish: finish_.refreshLaunchAtLogin(); break;
    default: break;
    }
}

// Undoes what enter() started. The permission step has no case because its hook is a single check
// with nothing left running. Stopping may happen again on a step already left, for example when
// the window disappears after completion.
void OnboardingFlowModel::leave(OnboardingStep step) {
    switch (step) {
    case OnboardingStep::welcome: welcomeBeat_.cancel(); break;
    case OnboardingStep::keyboard: keyboard_.stopChordMonitor(); break;
    case OnboardingStep::finish: finish_.cancelAnnouncement(); break;
    default: break;
    }
}

void OnboardingFlowModel::recordStep(OnboardingStep step) { record(telemetryEvent(step)); }

void OnboardingFlowModel::record(const TelemetryEvent& event) {
    if (env_.recordTelemetry) env_.recordTelemetry(event);
}

// --- the frame ---------------------------------------------------------------------------------

std::optional<int> OnboardingFlowModel::currentProgressDot() const {
    if (step_ == OnboardingStep::finish) return std::nullopt;
    return rawValue(step_);
}

bool OnboardingFlowModel::showsBack() const { return step_ != OnboardingStep::welcome; }

std::optional<OnboardingFlowModel::QuietButton> OnboardingFlowModel::quietButton() const {
    switch (step_) {
    case OnboardingStep::welcome: {
        // Without a stored acceptance there is no Skip, and quietAction() refuses too, so the
        // terms cannot be passed over this way.
        if (awaitsTermsAcceptance()) return std::nullopt;
        return QuietButton{"Skip"};
    }
    case OnboardingStep::smartHistory:
    case OnboardingStep::trust:
    case OnboardingStep::sharing:
    case OnboardingStep::sync: return QuietButton{"Skip"};
    case OnboardingStep::keyboard: return QuietButton{"I'll try later"};
    case OnboardingStep::permission:
        // With the permission held, or nothing to ask for, there is nothing to put off; the
        // primary button alone moves on.
        if (hasAccessibility_ || permissionAsk().asksNothing) return std::nullopt;
        return QuietButton{"Maybe later"};
    case OnboardingStep::finish: return std::nullopt;
    }
    return std::nullopt;
}

std::string OnboardingFlowModel::primaryTitle() const {
    switch (step_) {
    case OnboardingStep::welcome: return "Take a quick tour";
    case OnboardingStep::keyboard: return keyboard_.chordDetected() ? "Lock it in" : "Show me";
    case OnboardingStep::permission: return permissionAsk().ctaTitle;
    case OnboardingStep::finish: return "Start using Velmora";
    default: return "Continue";
    }
}

bool OnboardingFlowModel::showsTermsNotice() const {
    return options_.channel == DistributionChannel::direct && step_ == OnboardingStep::welcome;
}

// Applies to the direct channel only. A completed onboarding recorded in termsDefaults counts as
// enough, even without a stored acceptance. Both automatic jumps to the finish step and the Skip
// on the welcome step depend on this answer.
bool OnboardingFlowModel::awaitsTermsAcceptance() const {
    return options_.channel == DistributionChannel::direct && !termsAccepted_ &&
           !env_.termsDefaults.boolForKey(hasCompletedOnboardingKey);
}

bool OnboardingFlowModel::closeButtonEnabled() const {
    return termsAccepted_ || env_.defaults.boolForKey(hasCompletedOnboardingKey);
}

OnboardingPermissionAsk OnboardingFlowModel::permissionAsk() const {
    if (hasAccessibility_) return OnboardingPermissionAsk::granted(isSandboxed());
    // In a sandbox the user can allow keystroke posting; otherwise a desktop that does not let
    // this process send keystrokes has nothing to grant.
    if (isSandboxed()) {
        // `true` is the sandboxed case. The ask also gets the chord state and the glyphs, so its
        // text can name the shortcut just used on the keyboard step.
        return OnboardingPermissionAsk::ungranted(true, keyboard_.chordDetected(), keyboard_.shortcutGlyphs());
    }
    return OnboardingPermissionAsk::unavailableOnThisDesktop();
}

OnboardingSyncAvailability OnboardingFlowModel::syncAvailability() const {
    if (options_.syncAvailability) return *options_.syncAvailability;
    if (env_.liveSyncAvailability) return env_.liveSyncAvailability(syncAlreadyOnAtOpen_);
    // With neither an override nor a live source, account sync is reported as not enabled, while
    // the state read at open is still passed on.
    OnboardingSyncAvailability unknown;
    unknown.isAccountEnabled = false;
    unknown.isSyncAlreadyOn = syncAlreadyOnAtOpen_;
    return unknown;
}

std::vector<OnboardingSharingStep::Question> OnboardingFlowModel::sharingQuestions() const {
    return OnboardingSharingStep::questions(sharing_.offersUsage, sharing_.offersCrashReports);
}

std::string OnboardingFlowModel::sharingFootnote() const {
    return OnboardingSharingStep::footnote(sharing_.offersUsage, sharing_.offersCrashReports);
}

std::vector<OnboardingSyncStep::OptionRow> OnboardingFlowModel::syncRows() const {
    return OnboardingSyncStep::rows(syncAvailability(), syncChoice_);
}

std::string OnboardingFlowModel::finishShortcutLine() const {
    return OnboardingFinishStep::shortcutLine(keyboard_.shortcutGlyphs());
}

std::optional<std::string> OnboardingFlowModel::finishNextStepCaption() const {
    return OnboardingFinishStep::nextStepCaption(syncChoice_, syncAvailability());
}

// --- navigation --------------------------------------------------------------------------------

void OnboardingFlowModel::back() {
    if (completed_) return;
    if (auto previous = previousStep(step_)) go(*previous);
}

void OnboardingFlowModel::quietAction() {
    // Tests the same condition that shows the button, so a call while it is hidden, such as on the
    // welcome step before the terms are accepted, does nothing.
    if (completed_ || !quietButton()) return;
    switch (step_) {
    case OnboardingStep::welcome:
    case OnboardingStep::smartHistory:
    case OnboardingStep::trust:
    case OnboardingStep::sharing:
    // Skipping ends the onboarding from any of these steps. The sync choice held so far still goes
    // to the writer, with reachedFinish false to tell the two endings apart.
    case OnboardingStep::sync: completeOnboarding(false); break;
    case OnboardingStep::keyboard: go(OnboardingStep::trust); break;
    case OnboardingStep::permission:
        // Going on without the permission uses up the one automatic jump, so a grant arriving
        // later updates the state but does not pull the user back to the finish step.
        celebrationPlayed_ = true;
        go(OnboardingStep::finish);
        break;
    case OnboardingStep::finish: break;
    }
}

void OnboardingFlowModel::primaryAction() {
    if (completed_) return;
    switch (step_) {
    case OnboardingStep::welcome:
        // The acceptance is recorded before the step changes, so in the direct channel this button
        // never leads past the welcome step without one.
        if (options_.channel == DistributionChannel::direct) recordTermsAcceptance();
        go(OnboardingStep::smartHistory);
        break;
    case OnboardingStep::keyboard:
        // Without a caught chord, the first press stands in for the keystroke and stays on the
        // step; once chordDetected() holds, the next press moves on.
        if (!keyboard_.chordDetected()) {
            keyboard_.triggerChordDetected();
        } else {
            go(OnboardingStep::trust);
        }
        break;
    case OnboardingStep::permission: {
        if (hasAccessibility_) {
            go(OnboardingStep::finish);
            break;
        }
        const OnboardingPermissionAsk ask = permissionAsk();
        // Nothing can be granted here, so the step is passed as with "Maybe later", automatic jump
        // included.
        if (ask.asksNothing) {
            celebrationPlayed_ = true;
            go(OnboardingStep::finish);
        } else if (ask.opensAccessibilitySettings) {
            // Asking does not move the step. The flow waits for the grant notification, or for the
            // application to become active, and hasAccessibility_ then changes what this button
            // does.
            if (env_.requestAccessibilityPermission) env_.requestAccessibilityPermission();
            if (env_.accessibilitySettingsURL && env_.openExternalURL) env_.openExternalURL(*env_.accessibilitySettingsURL);
        } else if (env_.requestPostEventPermission) {
            env_.requestPostEventPermission();
        } else {
            logger_.error("The keystroke permission cannot be asked for: no request was given to the onboarding");
        }
        break;
    }
    case OnboardingStep::finish: completeOnboarding(true); break;
    default:
        // The steps without a case of their own follow the order given by nextStep(); at its end
        // nothing happens.
        if (auto next = nextStep(step_)) go(*next);
        break;
    }
}

void OnboardingFlowModel::recordTermsAcceptance() {
    // The clock can be supplied from outside; without one the system time is taken.
    const Date at = env_.now ? env_.now() : Date::now();
    TermsAcceptance::record(TermsAcceptance::currentTermsDate, at, env_.termsDefaults);
    termsAccepted_ = true;
    // Called after both the stored record and termsAccepted_ are set, so a callback that asks the
    // flow already sees the terms as accepted.
    if (env_.onTermsAccepted) env_.onTermsAccepted();
}

// Ends the onboarding once; the guard makes later calls do nothing. `reachedFinish` is true only
// from the finish step's primary button.
void OnboardingFlowModel::completeOnboarding(bool reachedFinish) {
    if (completed_) return;
    // The availability is taken before anything is written, so the writer judges the choice by the
    // state that held when the user finished.
    const OnboardingSyncAvailability availability = syncAvailability();
    env_.defaults.set(hasCompletedOnboardingKey, DefaultsValue(true));
    const bool opensAccountSettings = env_.syncWriter.complete(syncChoice_, availability, reachedFinish);
    // The step is stopped before completed_ is set, and completed_ is set before the callbacks
    // run, so anything that calls back into the flow finds it finished and cannot navigate.
    if (onScreen_) leave(step_);
    completed_ = true;
    // The callback must not destroy this flow: env_, the telemetry and the observer are still used
    // after it. The account settings are opened second, once the window has been told to close.
    if (env_.onComplete) env_.onComplete();
    if (opensAccountSettings && env_.onOpenAccountSettings) env_.onOpenAccountSettings();
    record(TelemetryEvent::onboardingCompleted);
    changed();
}

void OnboardingFlowModel::setDisclosureExpanded(bool expanded) {
    if (disclosureExpanded_ == expanded) return;
    disclosureExpanded_ = expanded;
    changed();
}

void OnboardingFlowModel::openTermsOfService() {
    if (env_.openExternalURL) {
        env_.openExternalURL(TermsAcceptance::termsURL);
    } else {
        logger_.error("The terms of service cannot be opened: the onboarding has no browser");
    }
}

void OnboardingFlowModel::openPrivacyPolicy() {
    if (env_.openExternalURL) {
        env_.openExternalURL(TermsAcceptance::privacyURL);
    } else {
        logger_.error("The privacy policy cannot be opened: the onboarding has no browser");
    }
}

// --- sharing and sync --------------------------------------------------------------------------

void OnboardingFlowModel::answerUsage(bool share) {
    if (sharing_.answerUsage(share)) changed();
}

void OnboardingFlowModel::answerCrashReports(bool send) {
    if (sharing_.answerCrashReports(send)) changed();
}

void OnboardingFlowModel::chooseSync(OnboardingSyncChoice choice) {
    syncChoice_ = choice;
    changed();
}

void OnboardingFlowModel::pressSyncRow(const OnboardingSyncStep::OptionRow& row) {
    // press() decides which choice results from the row and the current choice, and a row that is
    // ruled out gives back the current one. The observer is told in either case.
    chooseSync(OnboardingSyncStep::press(row, syncChoice_));
}

// --- permission --------------------------------------------------------------------------------

bool OnboardingFlowModel::checkAccessibility() const {
    // The order decides: a fixed answer wins, then the sandbox's own check, then the desktop's. A
    // check that was not supplied counts as no permission, so the result is never assumed to be
    // yes.
    if (options_.accessibilityGranted) return *options_.accessibilityGranted;
    if (isSandboxed()) return env_.mayPostEvents ? env_.mayPostEvents() : false;
    return env_.isTrustedAccessibilityClient ? env_.isTrustedAccessibilityClient() : false;
}

void OnboardingFlowModel::refreshAccessibility() {
    // A fixed answer was already stored by the constructor and does not change.
    if (options_.accessibilityGranted) return;
    hasAccessibility_ = checkAccessibility();
}

void OnboardingFlowModel::accessibilityGrantReported() {
    if (completed_) return;
    // The notification itself is taken as proof, with no new check, unless the options fix the
    // answer.
    if (!options_.accessibilityGranted) hasAccessibility_ = true;
    // Remembered apart from hasAccessibility_ so that a grant which cannot move the window now can
    // still do so later. Example: the user grants it in another application, so `active` is false
    // and the step stays; on return applicationBecameActive() finds this flag and goes to the
    // finish step.
    permissionGranted_ = true;
    const bool active = env_.isApplicationActive && env_.isApplicationActive();
    // The jump may start from any step but happens once. While the terms are outstanding it is
    // held back, and a later activation after their acceptance carries it out.
    if (active && !celebrationPlayed_ && !awaitsTermsAcceptance()) {
        celebrationPlayed_ = true;
        go(OnboardingStep::finish);
        return;
    }
    changed();
}

void OnboardingFlowModel::applicationBecameActive() {
    if (completed_) return;
    // The user may have changed the permission elsewhere, so it is checked again; this can also
    // turn hasAccessibility_ off, while permissionGranted_ stays set.
    refreshAccessibility();
    // Needs a reported grant, not merely a check that succeeds: a permission held from the start
    // does not skip the tour.
    if (permissionGranted_ && !celebrationPlayed_ && !awaitsTermsAcceptance()) {
        celebrationPlayed_ = true;
        go(OnboardingStep::finish);
        return;
    }
    changed();
}

// --- finish step -------------------------------------------------------------------------------

void OnboardingFlowModel::announce(const std::string& text) {
    if (env_.announce) env_.announce(text);
}

void OnboardingFlowModel::changed() {
    // Runs the observer directly, so state has to be complete before this is called; the methods
    // above therefore call it last.
    if (observer_) observer_();
}

} // namespace velmora
