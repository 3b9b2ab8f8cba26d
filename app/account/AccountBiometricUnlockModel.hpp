#pragma once

#include "app/account/AccountScreenState.hpp"
#include "app/account/AccountViewModelFields.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/runtime/Task.hpp"

#include <memory>
#include <optional>

namespace velmora {

class AccountEnrollment;
enum class BiometricSetupOfferKind;

// Biometric unlock, as the unlock forms and the settings would offer it. This desktop has no
// biometric unlock: the account layer reports no biometry, so nothing is offered or on, and asking
// to switch it on says so on the error line. Plain C++ on the main executor over the phase the
// account screens share: leaving the unlocked phase takes any setup offer away. Built with make()
// and held shared.
class AccountBiometricUnlockModel : public std::enable_shared_from_this<AccountBiometricUnlockModel> {
public:
    struct Dependencies {
        std::shared_ptr<AccountScreenState> screen{};    // required
        std::shared_ptr<AccountEnrollment> enrollment{}; // required
    };

    // Throws std::invalid_argument without the shared screen state or a facade.
    static std::shared_ptr<AccountBiometricUnlockModel> make(Dependencies dependencies);
    AccountBiometricUnlockModel(const AccountBiometricUnlockModel&) = delete;
    AccountBiometricUnlockModel& operator=(const AccountBiometricUnlockModel&) = delete;

    // The text of a refused biometric unlock or switch.
    static constexpr const char* unavailableText = "Biometric unlock isn't available on this computer.";

    // --- watched fields ---

    AccountModelState<bool> biometricUnlockOffered{false};
    AccountModelState<bool> biometricUnlockEnabled{false};
    AccountModelState<bool> biometryAvailable{false};
    AccountModelState<bool> biometricPromptBusy{false};
    AccountModelState<std::optional<BiometricSetupOfferKind>> biometricSetupOffer{};

    // --- operations ---

    // The fields from the account layer (biometry is never available on this desktop).
    Task<void> refreshBiometricUnlockState();
    Task<void> setBiometricUnlock(bool on);                          // refused here
    void considerBiometricSetupOffer(BiometricSetupOfferKind after); // no offer without biometry
    void surfaceBiometricRefreshFailure();                           // shows a failed renewal

private:
    explicit AccountBiometricUnlockModel(Dependencies dependencies);
    void phaseDidChange(const AccountPhase& next);

    Dependencies deps_;
    AccountScreenState& screen_;
    Logger logger_{"AccountViewModel"};
};

} // namespace velmora
