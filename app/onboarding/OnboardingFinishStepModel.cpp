/*
 * Keeps a launch-at-login switch in step with the system and announces the clipboard answer after
 * a short delay. A change of the switch, from the user or from a refresh on entry, goes through
 * applyLaunchAtLogin, which writes it and then adopts what the system reports. The clipboard
 * answer takes its own path: firstItemSnapshot turns it into text and either announces it or arms
 * a timer that can be cancelled. The flow's callbacks are tested before use, so an empty one
 * counts as false or as nothing to do.
 */
#include "app/onboarding/OnboardingFinishStepModel.hpp"

#include "app/desktop/launch/LaunchAtLoginManaging.hpp"
#include "app/onboarding/OnboardingLaunchAtLoginAction.hpp"
#include "app/onboarding/OnboardingScreenTexts.hpp"
#include "platform/runtime/Executor.hpp"

#include <chrono>

namespace velmora {

namespace {

constexpr auto finishStepAnnouncementDelay = std::chrono::milliseconds(300);
constexpr const char* finishStepLaunchAtLoginUnavailable = "Launch at login isn't available here.";

} // namespace

OnboardingFinishStepModel::OnboardingFinishStepModel(Executor& main, LaunchAtLoginManaging* launchAtLogin,
                                                     NewestHistoryClip newestHistoryClip, Flow flow)
    : main_(main),
      launchAtLoginManager_(launchAtLogin),
      newestHistoryClip_(std::move(newestHistoryClip)),
      flow_(std::move(flow)) {}

OnboardingFinishStepModel::~OnboardingFinishStepModel() {
    *alive_ = false;
    announcementBeat_.cancel();
}

void OnboardingFinishStepModel::refreshLaunchAtLogin() {
    if (!launchAtLoginManager_) return;
    launchAtLoginNeedsApproval_ = launchAtLoginManager_->requiresApproval();
    // A registration waiting for approval counts as on: with isEnabled() false and approval
    // pending, the switch still shows on. No changed() follows here, so the caller has to send it.
    const bool wanted = launchAtLoginManager_->isEnabled() || launchAtLoginNeedsApproval_;
    if (launchAtLogin_ != wanted) applyLaunchAtLogin(wanted, false);
}

void OnboardingFinishStepModel::setLaunchAtLogin(bool on) {
    if (isCompleted()) return;
    if (!launchAtLoginManager_) {
        launchAtLogin_ = false;
        launchAtLoginNotice_ = finishStepLaunchAtLoginUnavailable;
        changed();
        return;
    }
    if (on == launchAtLogin_) return;
    applyLaunchAtLogin(on, false);
    changed();
}

// Calls itself at most once more, with `correcting` true. Example: on = true and the system
// reports off with a failure; the failure is kept as the notice, false is applied, and the notice
// of that second call is ignored so the reason stays visible. If the second outcome differs as
// well, it is taken as it is, which ends the exchange. The manager must not be null.
void OnboardingFinishStepModel::applyLaunchAtLogin(bool on, bool correcting) {
    launchAtLogin_ = on;
    const auto outcome = OnboardingLaunchAtLoginAction::apply(on, *launchAtLoginManager_);
    launchAtLoginNeedsApproval_ = outcome.needsApproval;
    if (!correcting) launchAtLoginNotice_ = outcome.failure;
    if (outcome.isOn == launchAtLogin_) return;
    // The switch follows what the system now says, and that value is applied once more.
    if (correcting) {
        launchAtLogin_ = outcome.isOn;
        return;
    }
    applyLaunchAtLogin(outcome.isOn, true);
}

void OnboardingFinishStepModel::openLoginItems() {
    if (launchAtLoginManager_) {
        launchAtLoginManager_->openSystemSettingsLoginItems();
    } else {
        launchAtLoginNotice_ = finishStepLaunchAtLoginUnavailable;
        changed();
    }
}

void OnboardingFinishStepModel::firstItemSnapshot(bool foundItem) {
    if (isCompleted() || !(flow_.isShown && flow_.isShown())) return;
    const std::string text = OnboardingFinishStep::announcement(foundItem);
    if (flow_.reduceMotion && flow_.reduceMotion()) {
        announce(text);
        return;
    }
    // A newer answer replaces one still waiting, so two looks within 300 ms give one announcement.
    announcementBeat_.cancel();
    // The task holds only a weak reference to alive_, which dies with the model, so a task run
    // late finds nothing to lock and leaves `this` alone.
    std::weak_ptr<bool> alive = alive_;
    announcementBeat_ = main_.postAfter(finishStepAnnouncementDelay, [this, alive, text] {
        if (alive.lock()) announce(text);
    });
}

void OnboardingFinishStepModel::cancelAnnouncement() { announcementBeat_.cancel(); }

void OnboardingFinishStepModel::announce(const std::string& text) {
    if (flow_.announce) flow_.announce(text);
}

void OnboardingFinishStepModel::changed() {
    if (flow_.changed) flow_.changed();
}

} // namespace velmora
