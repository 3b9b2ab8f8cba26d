#include "core/account/enrollment/AccountKeyBackupFlow.hpp"

#include "core/account/AccountAuthError.hpp"
#include "core/account/enrollment/AccountCommitmentRecorder.hpp"
#include "core/account/enrollment/EnrollmentContext.hpp"
#include "core/account/identity/AccountSessionManager.hpp"
#include "core/account/keys/AccountSecretKeyCustody.hpp"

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
Task<bool> AccountKeyBackupFlow::iCloudKeyBackupOffered() {
    co_await resumeOn(context_.queue);
    co_return false;
}

Task<std::optional<bool>> AccountKeyBackupFlow::iCloudKeyBackupAvailable() {
    co_await resumeOn(context_.queue);
    if (!context_.capabilityEnabled) co_return std::nullopt;
    auto asking = context_.deps.sessions->currentUserID();
    const std::optional<std::string> userID = co_await std::move(asking);
    if (!userID) co_return std::nullopt;
    auto reading = context_.deps.sessions->iCloudKeyBackup()->iCloudKeyBackupAvailable(*userID);
    const std::optional<bool> available = co_await std::move(reading);
    co_await resumeOn(context_.queue);
    co_return available;
}

ObservationToken AccountKeyBackupFlow::observeICloudKeyBackupAvailability(std::function<void()> onChange) {
    if (!context_.capabilityEnabled) return ObservationToken();
    return context_.deps.sessions->iCloudKeyBackup()->observeICloudKeyBackupAvailability(std::move(onChange));
}

Task<bool> AccountKeyBackupFlow::iCloudKeyBackupEnabled() {
    co_await resumeOn(context_.queue);
    co_return false;
}

Task<void> AccountKeyBackupFlow::setICloudKeyBackup(bool enabled) {
    co_await resumeOn(context_.queue);
    if (!context_.capabilityEnabled) throw AccountAuthError::accountCapabilityDisabled();
    // Turning on needs the backup on this computer before anything else; there is none.
    if (enabled) throw AccountAuthError::accountCapabilityDisabled();

    // Turning off: this computer's side first, then the account's flag, even when this computer's
    // keychain step failed. A refusal by the session manager itself (no backup here, nobody signed
    // in) is thrown as it is, before the account is touched.
    auto reading = context_.deps.sessions->currentUserID();
    const std::optional<std::string> userID = co_await std::move(reading);
    co_await resumeOn(context_.queue);
    std::optional<KeychainSeamError> keychainFailure;
    try {
        auto switching =
            context_.deps.sessions->iCloudKeyBackup()->setICloudKeyBackup(false, std::nullopt, std::nullopt);
        co_await std::move(switching);
    } catch (const KeychainSeamError& failure) {
        keychainFailure = failure;
    }
    co_await resumeOn(context_.queue);

    std::exception_ptr accountFailure;
    try {
        if (!userID) throw AccountAuthError::notSignedIn();
        auto tokenCall = context_.deps.sessions->currentAccessToken(false, *userID);
        const std::string token = co_await std::move(tokenCall);
        auto recording = context_.deps.profiles->setICloudKeyBackupOff(*userID, token);
        co_await std::move(recording);
    } catch (...) {
        accountFailure = std::current_exception();
    }
    co_await resumeOn(context_.queue);
    if (accountFailure) {
        keyBackupSwitchLogger().error("iCloud key backup turned off on this computer, but the account was not updated: {}",
                                      {pub(AccountCommitmentRecorder::commitmentFailure(accountFailure))});
        if (keychainFailure) throw ICloudKeyBackupSettingError::accountAndKeychainNotUpdated(*keychainFailure);
        throw ICloudKeyBackupSettingError::make(ICloudKeyBackupSettingError::Code::accountNotUpdated);
    }
    // The off ledger that would note the account's confirmation belongs to the backup, which this
    // computer does not have.
    if (keychainFailure) throw *keychainFailure;
}

Task<bool> AccountKeyBackupFlow::iCloudKeyBackupTurnedOnElsewhere() {
    co_await resumeOn(context_.queue);
    co_return false;
}

Task<bool> AccountKeyBackupFlow::takeICloudKeyBackupSavedNotice() {
    co_await resumeOn(context_.queue);
    if (!context_.capabilityEnabled) co_return false;
    auto asking = context_.deps.sessions->iCloudKeyBackup()->accountWithSavedICloudBackup();
    const std::optional<std::string> saved = co_await std::move(asking);
    co_await resumeOn(context_.queue);
    if (!saved || !context_.deps.iCloudBackupNoticeLedger || context_.deps.iCloudBackupNoticeLedger->wasShown(*saved)) co_return false;
    context_.deps.iCloudBackupNoticeLedger->recordShown(*saved);
    co_return true;
}

Task<std::optional<ICloudVaultKeyBackupWrite>> AccountKeyBackupFlow::lastICloudBackupResult() {
    co_await resumeOn(context_.queue);
    if (!context_.capabilityEnabled) co_return std::nullopt;
    auto reading = context_.deps.sessions->iCloudKeyBackup()->lastICloudBackupResult();
    const std::optional<ICloudVaultKeyBackupWrite> result = co_await std::move(reading);
    co_await resumeOn(context_.queue);
    co_return result;
}

Task<void> AccountKeyBackupFlow::purgeICloudSecretKeyIfDisabledByAdmin() {
    co_await resumeOn(context_.queue);
    auto purging = context_.secretKeyCustody->purgeICloudSecretKeyIfDisabledByAdmin();
    co_await std::move(purging);
}

} // namespace velmora
