#pragma once

#include "app/sync/OnboardingSyncAvailability.hpp"
#include "app/sync/SyncChoice.hpp"

#include <functional>

namespace velmora {

class SyncStatusListener;
class UserDefaults;

// Carries out the wish, made during onboarding before any account was unlocked
// here, to sync through the account: the first time the account is unlocked while
// sync is still off and nothing forbids it, sync is switched to the account and
// the wish is cleared. Holds no state of its own; main executor only.
struct FirstRunAccountSync {
    // The pending wish; absent reads as false.
    static constexpr const char* accountChosenAtFirstRunKey = "sync.accountChosenAtFirstRun";

    UserDefaults& defaults;
    SyncStatusListener& syncStatus;
    // Whether account sync may be turned on now.
    std::function<OnboardingSyncAvailability()> availability;

    // True only when it switched sync to the account. The wish stays pending while
    // the account is not unlocked or not yet usable, and is cleared when sync was
    // set up another way or the administrator or the build rules account sync out.
    bool fulfil(SyncChoiceAccountPhase phase) const;
};

} // namespace velmora
