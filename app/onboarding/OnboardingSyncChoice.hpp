#pragma once

#include "app/sync/OnboardingSyncAvailability.hpp"

#include <array>

namespace velmora {

struct AdminPolicy;
class UserDefaults;

// The sync step's answer: keep the history on this computer, or sync it through the account.
enum class OnboardingSyncChoice { keepOnThisMac, velmoraAccount };

inline constexpr std::array<OnboardingSyncChoice, 2> allOnboardingSyncChoices{OnboardingSyncChoice::keepOnThisMac,
                                                                              OnboardingSyncChoice::velmoraAccount};

// Account sync may be offered: the administrator allows it and accounts are on.
bool isAccountSyncAvailable(const OnboardingSyncAvailability& availability);

// The availability as things stand: the administrator's effective policy (no policy in force
// allows cloud sync, else its allowCloudSync), whether accounts are on in this process, and
// whether sync was on when the window opened.
OnboardingSyncAvailability liveOnboardingSyncAvailability(const AdminPolicy& effectivePolicy, bool isAccountEnabled,
                                                          bool syncAlreadyOnAtOpen);
// The same with this process's account switch (accounts are on unless DISABLE_ACCOUNT is "1").
OnboardingSyncAvailability liveOnboardingSyncAvailability(const AdminPolicy& effectivePolicy, bool syncAlreadyOnAtOpen);

// Applies the sync answer when the onboarding completes, through the first-run account-sync
// request that the sync layer fulfils once the account is unlocked.
struct OnboardingSyncWriter {
    UserDefaults& defaults;

    // Writes nothing and answers false when the user skipped or chose an account sync that is not
    // available. Account sync chosen: the request is stored (or, with sync already on, removed)
    // and the answer is true: the account settings open next. Keep on this computer: an earlier
    // request is removed and the answer is false; a sync already on stays on.
    bool complete(OnboardingSyncChoice selection, const OnboardingSyncAvailability& availability,
                  bool reachedFinish) const;
};

} // namespace velmora
