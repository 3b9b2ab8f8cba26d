#include "core/account/unavailable/ICloudKeyBackupSwitch.hpp"

#include "core/account/AccountAuthError.hpp"
#include "core/account/unavailable/ICloudVaultKeyBackup.hpp"
#include "platform/runtime/ResumeOn.hpp"

namespace velmora {

namespace {

constexpr const char* backupAvailabilityKey = "backupAvailability";

} // namespace

ICloudKeyBackupSwitch::ICloudKeyBackupSwitch(Executor& queue) : queue_(queue) {}

// The session is composed without a backup (there is no cloud keychain here), so the switch has
// nothing to turn on or off in either direction.
Task<void> ICloudKeyBackupSwitch::setICloudKeyBackup(bool, std::optional<std::string>,
                                                     std::optional<VaultKeyCommitmentSource>) {
    co_await resumeOn(queue_);
    logger_.notice("Cloud keychain backup of the account Vault Key not switched: this computer has no cloud keychain");
    throw AccountAuthError::accountCapabilityDisabled();
}

ObservationToken ICloudKeyBackupSwitch::observeICloudKeyBackupAvailability(std::function<void()> onChange) {
    return availabilityWatchers_.add(backupAvailabilityKey, std::move(onChange));
}

Task<std::optional<bool>> ICloudKeyBackupSwitch::iCloudKeyBackupAvailable(std::string userID) {
    co_await resumeOn(queue_);
    const auto known = backupAvailable_.find(userID);
    if (known == backupAvailable_.end()) co_return std::nullopt;
    co_return known->second;
}

// No backup was ever written or restored here.
Task<std::optional<ICloudVaultKeyBackupWrite>> ICloudKeyBackupSwitch::lastICloudBackupResult() {
    co_await resumeOn(queue_);
    co_return std::nullopt;
}

Task<std::optional<std::string>> ICloudKeyBackupSwitch::accountWithSavedICloudBackup() {
    co_await resumeOn(queue_);
    co_return std::nullopt;
}

// There is no copy to judge or remove.
Task<void> ICloudKeyBackupSwitch::removeICloudCopyUnlessHeld(std::string, bool) { co_await resumeOn(queue_); }

} // namespace velmora
