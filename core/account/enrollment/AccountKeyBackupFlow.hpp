#pragma once

#include "platform/foundation/ObservationToken.hpp"
#include "platform/runtime/Task.hpp"

#include <functional>
#include <optional>

namespace velmora {

class EnrollmentContext;
struct ICloudVaultKeyBackupWrite;

// The cloud keychain backup of the vault key, as the account facade runs it. No cloud keychain
// exists on this desktop: the switch is never offered, the queries answer false or none, both
// directions of the switch throw accountCapabilityDisabled, and the notices never fire. Owned by
// the facade and run on its queue; it keeps no state of its own.
class AccountKeyBackupFlow {
public:
    explicit AccountKeyBackupFlow(EnrollmentContext& context) : context_(context) {}
    AccountKeyBackupFlow(const AccountKeyBackupFlow&) = delete;
    AccountKeyBackupFlow& operator=(const AccountKeyBackupFlow&) = delete;

    Task<bool> iCloudKeyBackupOffered();
    Task<std::optional<bool>> iCloudKeyBackupAvailable();
    [[nodiscard]] ObservationToken observeICloudKeyBackupAvailability(std::function<void()> onChange);
    Task<bool> iCloudKeyBackupEnabled();
    Task<void> setICloudKeyBackup(bool enabled);
    Task<bool> iCloudKeyBackupTurnedOnElsewhere();
    Task<bool> takeICloudKeyBackupSavedNotice();
    Task<std::optional<ICloudVaultKeyBackupWrite>> lastICloudBackupResult();

    // Runs the administrator's ban of the synchronised Secret Key copy while the facade exists;
    // installed by AccountServiceFacade::install on the policy registry.
    Task<void> purgeICloudSecretKeyIfDisabledByAdmin();

private:
    EnrollmentContext& context_;
};

} // namespace velmora
