#include "core/account/enrollment/AccountEnrollment.hpp"

#include "core/account/keychain/KeychainSeamError.hpp"
#include "core/account/profile/AccountProfileStore.hpp"
#include "core/account/unavailable/ICloudBackupLedgers.hpp"
#include "core/account/unavailable/ICloudKeyBackupSettingError.hpp"
#include "core/account/unavailable/ICloudVaultKeyBackup.hpp"
#include "platform/runtime/ResumeOn.hpp"

namespace velmora {

namespace {

const Logger& keyBackupSwitchLogger() {
    static const Logger logger("AccountEnrollment");
    return logger;
}

} // namespace

// The session manager of this desktop holds no cloud keychain backup (there is no cloud keychain),
// so the switch is never offered, is never on, and turning it on is refused before anything is
// asked of the account.
Task<bool> AccountEnrollment::iCloudKeyBackupOffered() {
    co_await resumeOn(queue_);
    co_return false;
}

Task<std::optional<bool>> AccountEnrollment::iCloudKeyBackupAvailable() {
    co_await resumeOn(queue_);
    if (!capabilityEnabled_) co_return std::nullopt;
    auto asking = deps_.sessions->currentUserID();
    const std::optional<std::string> userID = co_await std::move(asking);
    if (!userID) co_return std::nullopt;
    auto reading = deps_.sessions->iCloudKeyBackupAvailable(*userID);
    const std::optional<bool> available = co_await std::move(reading);
    co_await resumeOn(queue_);
    co_return available;
}

ObservationToken AccountEnrollment::observeICloudKeyBackupAvailability(std::function<void()> onChange) {
    if (!capabilityEnabled_) return ObservationToken();
    return deps_.sessions->observeICloudKeyBackupAvailability(std::move(onChange));
}

Task<bool> AccountEnrollment::iCloudKeyBackupEnabled() {
    co_await resumeOn(queue_);
    co_return false;
}

Task<void> AccountEnrollment::setICloudKeyBackup(bool enabled) {
    co_await resumeOn(queue_);
    if (!capabilityEnabled_) throw AccountAuthError::accountCapabilityDisabled();
    // Turning on needs the backup on this computer before anything else; there is none.
    if (enabled) throw AccountAuthError::accountCapabilityDisabled();

    // Turning off: this computer's side first, then the account's flag, even when this computer's
    // keychain step failed. A refusal by the session manager itself (no backup here, nobody signed
    // in) is thrown as it is, before the account is touched.
    auto reading = deps_.sessions->currentUserID();
    const std::optional<std::string> userID = co_await std::move(reading);
    co_await resumeOn(queue_);
    std::optional<KeychainSeamError> keychainFailure;
    try {
        auto switching = deps_.sessions->setICloudKeyBackup(false, std::nullopt, std::nullopt);
        co_await std::move(switching);
    } catch (const KeychainSeamError& failure) {
        keychainFailure = failure;
    }
    co_await resumeOn(queue_);

    std::exception_ptr accountFailure;
    try {
        if (!userID) throw AccountAuthError::notSignedIn();
        auto tokenCall = deps_.sessions->currentAccessToken(false, *userID);
        const std::string token = co_await std::move(tokenCall);
        auto recording = deps_.profiles->setICloudKeyBackupOff(*userID, token);
        co_await std::move(recording);
    } catch (...) {
        accountFailure = std::current_exception();
    }
    co_await resumeOn(queue_);
    if (accountFailure) {
        keyBackupSwitchLogger().error("iCloud key backup turned off on this computer, but the account was not updated: {}",
                                      {pub(commitmentFailure(accountFailure))});
        if (keychainFailure) throw ICloudKeyBackupSettingError::accountAndKeychainNotUpdated(*keychainFailure);
        throw ICloudKeyBackupSettingError::make(ICloudKeyBackupSettingError::Code::accountNotUpdated);
    }
    // The off ledger that would note the account's confirmation belongs to the backup, which this
    // computer does not have.
    if (keychainFailure) throw *keychainFailure;
}

Task<bool> AccountEnrollment::iCloudKeyBackupTurnedOnElsewhere() {
    co_await resumeOn(queue_);
    co_return false;
}

Task<bool> AccountEnrollment::takeICloudKeyBackupSavedNotice() {
    co_await resumeOn(queue_);
    if (!capabilityEnabled_) co_return false;
    auto asking = deps_.sessions->accountWithSavedICloudBackup();
    const std::optional<std::string> saved = co_await std::move(asking);
    co_await resumeOn(queue_);
    if (!saved || !deps_.iCloudBackupNoticeLedger || deps_.iCloudBackupNoticeLedger->wasShown(*saved)) co_return false;
    deps_.iCloudBackupNoticeLedger->recordShown(*saved);
    co_return true;
}

Task<std::optional<ICloudVaultKeyBackupWrite>> AccountEnrollment::lastICloudBackupResult() {
    co_await resumeOn(queue_);
    if (!capabilityEnabled_) co_return std::nullopt;
    auto reading = deps_.sessions->lastICloudBackupResult();
    const std::optional<ICloudVaultKeyBackupWrite> result = co_await std::move(reading);
    co_await resumeOn(queue_);
    co_return result;
}

} // namespace velmora
