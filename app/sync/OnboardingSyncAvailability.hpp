#pragma once

namespace velmora {

// Whether account sync may be turned on, as onboarding evaluates it. The
// onboarding flow fills it in; first-run account sync reads the first two.
struct OnboardingSyncAvailability {
    // The administrator's policy allows cloud sync (true when no policy is in force).
    bool isCloudSyncAllowedByAdmin{true};
    // Accounts are enabled in this build and environment.
    bool isAccountEnabled{false};
    // Sync was already on when onboarding opened.
    bool isSyncAlreadyOn{false};
};

} // namespace velmora
