#pragma once

#include <optional>
#include <string>

namespace velmora {

class LaunchAtLoginManaging;

// The finish step's "Start automatically at login" switch: registers or removes the login item
// and reads back what the system now says. Never throws; main thread.
struct OnboardingLaunchAtLoginAction {
    struct Outcome {
        // On, or registered and waiting only for the user's approval.
        bool isOn = false;
        // The system wants the user's approval first (never on a desktop session here).
        bool needsApproval = false;
        // Why turning it on failed, for the user; none when nothing failed. Removing the item
        // never reports a failure: the switch shows off regardless.
        std::optional<std::string> failure;
        bool operator==(const Outcome&) const = default;
    };

    static Outcome apply(bool desired, LaunchAtLoginManaging& manager);
};

} // namespace velmora
