// Biometric unlock. There is none on this desktop: the account layer reports no biometry, and the
// members that would switch it on refuse and say so.
#include "app/account/AccountBiometricUnlockModel.hpp"

#include "core/account/enrollment/AccountEnrollment.hpp"
#include "core/account/keys/AccountVaultKeyCustody.hpp"
#include "core/account/keys/BiometricSetupOfferLedger.hpp"
#include "platform/runtime/ResumeOn.hpp"

#include <stdexcept>
#include <string>

namespace velmora {

namespace {

struct BiometricUnlockFacts {
    bool available = false;
    bool enabled = false;
    bool ready = false;
};

// Read on the facade's queue, where its custody rules run.
Task<BiometricUnlockFacts> readBiometricUnlockFacts(std::shared_ptr<AccountEnrollment> enrollment) {
    co_await resumeOn(enrollment->executor());
    AccountVaultKeyCustody& custody = enrollment->vaultKeyCustody();
    co_return BiometricUnlockFacts{custody.biometryAvailable(), custody.biometricUnlockEnabled(),
                                   custody.biometricUnlockReady()};
}

} // namespace

std::shared_ptr<AccountBiometricUnlockModel> AccountBiometricUnlockModel::make(Dependencies dependencies) {
    if (!dependencies.screen) {
        throw std::invalid_argument("AccountBiometricUnlockModel needs the account screens' state");
    }
    if (!dependencies.enrollment) throw std::invalid_argument("AccountBiometricUnlockModel needs the account facade");
    std::shared_ptr<AccountBiometricUnlockModel> model(new AccountBiometricUnlockModel(std::move(dependencies)));
    const std::weak_ptr<AccountBiometricUnlockModel> weak = model;
    model->screen_.addPhaseListener([weak](const AccountPhase& next) {
        if (const std::shared_ptr<AccountBiometricUnlockModel> alive = weak.lock()) alive->phaseDidChange(next);
    });
    return model;
}

AccountBiometricUnlockModel::AccountBiometricUnlockModel(Dependencies dependencies)
    : deps_(std::move(dependencies)), screen_(*deps_.screen) {}

void AccountBiometricUnlockModel::phaseDidChange(const AccountPhase& next) {
    if (!next.is(AccountPhase::Kind::unlocked)) biometricSetupOffer.set(std::nullopt);
}

Task<void> AccountBiometricUnlockModel::refreshBiometricUnlockState() {
    const std::shared_ptr<AccountBiometricUnlockModel> keepAlive = shared_from_this();
    Task<BiometricUnlockFacts> read = readBiometricUnlockFacts(deps_.enrollment);
    const BiometricUnlockFacts facts = co_await std::move(read);
    biometryAvailable.set(facts.available);
    biometricUnlockEnabled.set(facts.enabled);
    biometricUnlockOffered.set(facts.ready && facts.available);
}

Task<void> AccountBiometricUnlockModel::setBiometricUnlock(bool on) {
    if (biometricPromptBusy.get()) co_return;
    const std::shared_ptr<AccountBiometricUnlockModel> keepAlive = shared_from_this();
    biometricPromptBusy.set(true);
    screen_.errorMessage.set(std::nullopt);
    if (on) {
        // Nothing can be switched on here; the switch is not offered, and a call says why.
        logger_.notice("Biometric unlock was asked to be switched on, but this computer has no biometric unlock");
        screen_.errorMessage.set(std::string(unavailableText));
    }
    // Switching off: it is never on here, so there is nothing to remove.
    Task<void> refreshing = refreshBiometricUnlockState();
    co_await std::move(refreshing);
    biometricPromptBusy.set(false);
}

void AccountBiometricUnlockModel::considerBiometricSetupOffer(BiometricSetupOfferKind) {
    // The offer needs biometry, which this computer never has: an unlocked model shows no offer.
    if (screen_.phase.get().is(AccountPhase::Kind::unlocked)) biometricSetupOffer.set(std::nullopt);
}

void AccountBiometricUnlockModel::surfaceBiometricRefreshFailure() {
    // No biometric copy is ever refreshed here, so no failure of one is ever recorded.
}

} // namespace velmora
