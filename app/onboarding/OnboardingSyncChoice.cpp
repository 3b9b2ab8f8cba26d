#include "app/onboarding/OnboardingSyncChoice.hpp"

#include "app/security/policy/AdminPolicy.hpp"
#include "core/account/AccountCapability.hpp"
#include "app/sync/FirstRunAccountSync.hpp"
#include "platform/foundation/UserDefaults.hpp"

namespace velmora {

bool isAccountSyncAvailable(const OnboardingSyncAvailability& availability) {
    return availability.isCloudSyncAllowedByAdmin && availability.isAccountEnabled;
}

OnboardingSyncAvailability liveOnboardingSyncAvailability(const AdminPolicy& effectivePolicy, bool isAccountEnabled,
                                                          bool syncAlreadyOnAtOpen) {
    OnboardingSyncAvailability availability;
    availability.isCloudSyncAllowedByAdmin = !effectivePolicy.isEnabled || effectivePolicy.allowCloudSync;
    availability.isAccountEnabled = isAccountEnabled;
    availability.isSyncAlreadyOn = syncAlreadyOnAtOpen;
    return availability;
}

OnboardingSyncAvailability liveOnboardingSyncAvailability(const AdminPolicy& effectivePolicy, bool syncAlreadyOnAtOpen) {
    return liveOnboardingSyncAvailability(effectivePolicy, AccountCapability::isEnabled(), syncAlreadyOnAtOpen);
}

bool OnboardingSyncWriter::complete(OnboardingSyncChoice selection, const OnboardingSyncAvailability& availability,
                                    bool reachedFinish) const {
    if (!reachedFinish) return false;
    constexpr const char* key = FirstRunAccountSync::accountChosenAtFirstRunKey;
    switch (selection) {
    case OnboardingSyncChoice::velmoraAccount:
        if (!isAccountSyncAvailable(availability)) return false;
        if (availability.isSyncAlreadyOn) {
            defaults.removeObject(key);
        } else {
            defaults.set(key, DefaultsValue(true));
        }
        return true;
    case OnboardingSyncChoice::keepOnThisMac:
        defaults.removeObject(key);
        return false;
    }
    return false;
}

} // namespace velmora
