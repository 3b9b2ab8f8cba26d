// Two members of the account facade that its composition calls and that are written with the
// facade's session and key members. Until those files are merged, these definitions keep the
// composition linking; they do what those members do. When AccountEnrollment+Session.cpp defines
// removeBiometricUnlock and AccountEnrollment+Keys.cpp defines
// purgeICloudSecretKeyIfDisabledByAdmin, the link fails with a duplicate definition: delete this
// file then.

#include "core/account/AccountEnrollment.hpp"

#include "core/account/BiometricVaultKeyStore.hpp"
#include "platform/runtime/ResumeOn.hpp"

namespace velmora {

namespace {

const Logger& standInEnrollmentLogger() {
    static const Logger logger("AccountEnrollment");
    return logger;
}

} // namespace

std::exception_ptr AccountEnrollment::removeBiometricUnlock(const std::shared_ptr<BiometricVaultKeyStoring>& cache,
                                                            const std::string& userID) {
    if (!cache) return nullptr;
    std::exception_ptr first;
    try {
        cache->clear(userID);
    } catch (const std::exception& error) {
        standInEnrollmentLogger().error("Biometric key entry could not be removed: {}", {pub(error.what())});
        first = std::current_exception();
    }
    try {
        cache->clearOptIn(userID);
    } catch (const std::exception& error) {
        standInEnrollmentLogger().error("Biometric opt-in could not be removed: {}", {pub(error.what())});
        if (!first) first = std::current_exception();
    }
    return first;
}

Task<void> AccountEnrollment::purgeICloudSecretKeyIfDisabledByAdmin() {
    co_await resumeOn(queue_);
    auto purging = secretKeyCustody_->purgeICloudSecretKeyIfDisabledByAdmin();
    co_await std::move(purging);
}

} // namespace velmora
