#pragma once

#include "app/onboarding/FirstHistoryClip.hpp"
#include "platform/runtime/TimerHandle.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace velmora {

class Executor;
class LaunchAtLoginManaging;

// The first-run window's finish step: the launch-at-login switch (following what the system says
// once applied) and its login-items link, and the first-item card, whose look at the clipboard is
// announced a beat later. The flow owns it, refreshes the switch as the step comes on screen and
// cancels the beat as it leaves; the step's screen reads and acts on it. Main executor only.
class OnboardingFinishStepModel {
public:
    // What the step asks of the flow around it.
    struct Flow {
        // Whether the onboarding was completed: the switch and the card then change nothing.
        std::function<bool()> isCompleted;
        // Whether the finish step is the one shown: the card's answer counts only then.
        std::function<bool()> isShown;
        // The desktop's animation setting switched off: the card's answer is announced at once.
        std::function<bool()> reduceMotion;
        // An accessibility announcement (screen readers).
        std::function<void(const std::string& text)> announce;
        // Told after every change of what the window shows.
        std::function<void()> changed;
    };

    // `launchAtLogin` null: the switch refuses and says so. `newestHistoryClip` empty: the card
    // invites a first copy.
    OnboardingFinishStepModel(Executor& main, LaunchAtLoginManaging* launchAtLogin, NewestHistoryClip newestHistoryClip,
                              Flow flow);
    ~OnboardingFinishStepModel();
    OnboardingFinishStepModel(const OnboardingFinishStepModel&) = delete;
    OnboardingFinishStepModel& operator=(const OnboardingFinishStepModel&) = delete;

    bool launchAtLogin() const { return launchAtLogin_; }
    bool launchAtLoginNeedsApproval() const { return launchAtLoginNeedsApproval_; }
    // Why the last change of the launch-at-login switch failed; none when it did not.
    const std::optional<std::string>& launchAtLoginNotice() const { return launchAtLoginNotice_; }
    // The newest clip of the history, which the card shows as the first item.
    const NewestHistoryClip& newestHistoryClip() const { return newestHistoryClip_; }

    void setLaunchAtLogin(bool on);
    void openLoginItems();
    // The card looked at the clipboard.
    void firstItemSnapshot(bool foundItem);

    // The step came on screen: the switch reads the system's state again.
    void refreshLaunchAtLogin();
    // The step left the screen: an announcement still to come is dropped.
    void cancelAnnouncement();

private:
    void applyLaunchAtLogin(bool on, bool correcting);
    bool isCompleted() const { return flow_.isCompleted && flow_.isCompleted(); }
    void announce(const std::string& text);
    void changed();

    Executor& main_;
    LaunchAtLoginManaging* launchAtLoginManager_ = nullptr;
    NewestHistoryClip newestHistoryClip_;
    Flow flow_;
    bool launchAtLogin_ = false;
    bool launchAtLoginNeedsApproval_ = false;
    std::optional<std::string> launchAtLoginNotice_;
    TimerHandle announcementBeat_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace velmora
