#pragma once

#include "core/account/keys/VaultKeyCommitmentLedger.hpp"
#include "platform/foundation/KeyedObservers.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/runtime/Task.hpp"

#include <functional>
#include <map>
#include <optional>
#include <string>

namespace velmora {

class Executor;
struct ICloudVaultKeyBackupWrite;

// The cloud-keychain backup of the account's vault key, as the account session holds it. No cloud
// keychain exists on this desktop, so there is no backup: nothing is uploaded, restored or
// removed, and the switch is refused with accountCapabilityDisabled.
//
// Runs on the account session's queue: every member coroutine starts there.
class ICloudKeyBackupSwitch {
public:
    // `queue` is the account session's and outlives this.
    explicit ICloudKeyBackupSwitch(Executor& queue);

    // Throws AccountAuthError::accountCapabilityDisabled: there is no backup to switch.
    Task<void> setICloudKeyBackup(bool enabled, std::optional<std::string> expectedUserID,
                                  std::optional<VaultKeyCommitmentSource> commitments);
    // Called on the session's queue each time the backup's availability or last result changes.
    [[nodiscard]] ObservationToken observeICloudKeyBackupAvailability(std::function<void()> onChange);
    // Whether the account's backup can serve it, as last learned; none when unknown.
    Task<std::optional<bool>> iCloudKeyBackupAvailable(std::string userID);
    Task<std::optional<ICloudVaultKeyBackupWrite>> lastICloudBackupResult();
    Task<std::optional<std::string>> accountWithSavedICloudBackup();
    Task<void> removeICloudCopyUnlessHeld(std::string userID, bool evenIfHeld);

private:
    Executor& queue_;
    Logger logger_{"AccountSession"};
    std::map<std::string, bool> backupAvailable_;
    KeyedObservers<> availabilityWatchers_;
};

} // namespace velmora
