// Recovery of a forgotten master password: the e-mailed reset code (asked for at most once a
// minute), the Recovery Key from the Emergency Kit and a new master password. A success shows
// the new Emergency Kit and ends unlocked. Also the Emergency Kit form of an account without a
// master password, whose Recovery Key opens its vault on this computer, and the reading of the
// kit files handed to those forms.
#include "app/account/AccountRecoveryModel.hpp"

#include "app/account/AccountBiometricUnlockModel.hpp"
#include "app/account/AccountMessages.hpp"
#include "app/account/AccountSecretKeyModel.hpp"
#include "app/account/AccountSignInModel.hpp"
#include "core/account/AccountAuthError.hpp"
#include "core/account/enrollment/AccountEnrollment.hpp"
#include "core/account/keys/AccountCrypto.hpp"
#include "core/account/keys/AccountSecretKey.hpp"
#include "core/account/keys/AccountSecretKeyError.hpp"
#include "core/account/keys/BiometricSetupOfferLedger.hpp"
#include "core/account/keys/EmergencyKitDocument.hpp"
#include "platform/foundation/ErrorTypeName.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/runtime/Executor.hpp"
#include "platform/runtime/ResumeOn.hpp"

#include <cctype>
#include <cmath>
#include <stdexcept>

namespace velmora {

namespace {

// The Recovery Key as typed: every white-space character removed wherever it stands.
std::string recoveryKeyWithoutSpaces(const std::string& typed) {
    std::string key;
    key.reserve(typed.size());
    for (const char c : typed) {
        if (!std::isspace(static_cast<unsigned char>(c))) key.push_back(c);
    }
    return key;
}

constexpr double recoveryCodeInterval = 60.0;

// Whole seconds left before another code may be asked for, rounded up; 0 when none is left.
long recoveryCodeWaitLeft(const std::optional<Date>& lastSentAt) {
    if (!lastSentAt) return 0;
    const double left = recoveryCodeInterval - Date::now().timeIntervalSince(*lastSentAt);
    if (left <= 0) return 0;
    return static_cast<long>(std::ceil(left));
}

// The Recovery Key as the service takes it: no white space anywhere, lower case.
std::string normalisedRecoveryKey(const std::string& typed) {
    std::string key;
    key.reserve(typed.size());
    for (const char c : typed) {
        if (std::isspace(static_cast<unsigned char>(c))) continue;
        key.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
    return key;
}

// The code trimmed of spaces and tabs at both ends only: a line break is part of what was pasted.
std::string trimmedRecoveryCode(const std::string& typed) {
    const std::size_t first = typed.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const std::size_t last = typed.find_last_not_of(" \t");
    return typed.substr(first, last - first + 1);
}

Task<std::optional<std::string>> secretKeyForRecoveredKit(std::shared_ptr<AccountEnrollment> enrollment,
                                                          std::string address) {
    co_await resumeOn(enrollment->executor());
    co_return enrollment->secretKeyCustody().secretKeyForNewKit(address);
}

// Two addresses name the same account when their login salts are equal.
bool sameAccount(const std::string& a, const std::string& b) {
    return AccountCrypto::loginSalt(a) == AccountCrypto::loginSalt(b);
}

} // namespace

std::shared_ptr<AccountRecoveryModel> AccountRecoveryModel::make(Dependencies dependencies) {
    if (!dependencies.screen) throw std::invalid_argument("AccountRecoveryModel needs the account screens' state");
    if (!dependencies.enrollment) throw std::invalid_argument("AccountRecoveryModel needs the account facade");
    if (!dependencies.main) throw std::invalid_argument("AccountRecoveryModel needs the main executor");
    if (!dependencies.signIn || !dependencies.secretKey || !dependencies.biometric || !dependencies.recoveryKit ||
        !dependencies.signup) {
        throw std::invalid_argument(
            "AccountRecoveryModel needs the sign-in, Secret Key, biometric, kit and setup models");
    }
    if (!dependencies.requestReauth || !dependencies.askForMasterPassword || !dependencies.forgetLeftAccount) {
        throw std::invalid_argument("AccountRecoveryModel needs the re-authentication and the local cleanup");
    }
    if (dependencies.kitPDFReader && !dependencies.kitReading) {
        throw std::invalid_argument("AccountRecoveryModel needs an executor to read kit PDFs on");
    }
    return std::shared_ptr<AccountRecoveryModel>(new AccountRecoveryModel(std::move(dependencies)));
}

AccountRecoveryModel::AccountRecoveryModel(Dependencies dependencies)
    : deps_(std::move(dependencies)), screen_(*deps_.screen) {}

std::string AccountRecoveryModel::recoveryAddress() const {
    if (recoveryReturnPhase_.is(AccountPhase::Kind::locked)) return recoveryReturnPhase_.email;
    return screen_.email.get();
}

void AccountRecoveryModel::showKitFileRefusal(std::string reason) { screen_.errorMessage.set(std::move(reason)); }

void AccountRecoveryModel::beginRecovery() {
    screen_.errorMessage.set(std::nullopt);
    const AccountPhase current = screen_.phase.get();
    recoveryReturnPhase_ = current.is(AccountPhase::Kind::locked) ? current : AccountPhase::signedOut();
    screen_.setPhase(AccountPhase::recoveryRequest());
}

void AccountRecoveryModel::cancelRecovery() {
    screen_.errorMessage.set(std::nullopt);
    recoveryOTP.set({});
    recoveryKeyInput.set({});
    newPassword.set({});
    const AccountPhase back = recoveryReturnPhase_;
    if (back.is(AccountPhase::Kind::locked)) {
        screen_.email.set(back.email);
        screen_.setPhase(back);
    } else {
        screen_.setPhase(AccountPhase::signedOut());
    }
    recoveryReturnPhase_ = AccountPhase::signedOut();
    // recoveryCodeLastSentAt stays: the wait before the next code survives a cancel.
}

Task<void> AccountRecoveryModel::sendRecoveryCode() {
    if (recoveryBusy.get()) co_return; // the request button is disabled while one runs
    const std::string address = recoveryAddress();
    // The wait is for the account the last code went to: an address changed since then has been
    // sent nothing, so the service is asked for it and its answer is what the form says.
    const bool sameAddressAsLastCode =
        !recoveryCodeSentTo.get().empty() && sameAccount(recoveryCodeSentTo.get(), address);
    if (const long left = recoveryCodeWaitLeft(recoveryCodeLastSentAt.get()); left > 0 && sameAddressAsLastCode) {
        screen_.errorMessage.set("A code was just sent \u2014 check your email. You can request another in " +
                                 std::to_string(left) + "s.");
        screen_.setPhase(AccountPhase::recoveryRedeem());
        co_return;
    }
    screen_.errorMessage.set(std::nullopt);
    recoveryBusy.set(true);
    const std::uint64_t startedAt = screen_.phaseTransitions();
    std::exception_ptr failure;
    try {
        Task<void> request = deps_.enrollment->recovery().recover(address);
        co_await std::move(request);
    } catch (...) {
        failure = std::current_exception();
    }
    recoveryBusy.set(false);
    if (failure) {
        // A failure that comes back after the user left recovery is not shown on another screen.
        if (screen_.phaseTransitions() == startedAt)
            screen_.errorMessage.set(AccountMessages::recoveryMessage(failure));
        co_return;
    }
    // The code was sent either way; the wait counts from now.
    recoveryCodeSentTo.set(address);
    recoveryCodeLastSentAt.set(Date::now());
    if (screen_.phaseTransitions() == startedAt) screen_.setPhase(AccountPhase::recoveryRedeem());
}

Task<void> AccountRecoveryModel::resendRecoveryCode() {
    if (!screen_.phase.get().is(AccountPhase::Kind::recoveryRedeem) || recoveryBusy.get()) co_return;
    if (recoveryCodeWaitLeft(recoveryCodeLastSentAt.get()) >= 1) co_return; // the screen shows the wait
    screen_.errorMessage.set(std::nullopt);
    recoveryBusy.set(true);
    const std::uint64_t startedAt = screen_.phaseTransitions();
    try {
        const std::string address = recoveryAddress();
        Task<void> request = deps_.enrollment->recovery().recover(address);
        co_await std::move(request);
        recoveryCodeSentTo.set(address);
        recoveryCodeLastSentAt.set(Date::now());
    } catch (...) {
        if (screen_.phaseTransitions() == startedAt) {
            screen_.errorMessage.set(AccountMessages::recoveryMessage(std::current_exception()));
        }
    }
    recoveryBusy.set(false);
}

Task<AccountRecoveryModel::RedeemOutcome> AccountRecoveryModel::checkRecoveryKey() {
    if (recoveryBusy.get()) co_return RedeemOutcome::refused; // the button is disabled while a step runs
    const std::shared_ptr<AccountRecoveryModel> keepAlive = shared_from_this();
    screen_.errorMessage.set(std::nullopt);
    recoveryBusy.set(true);
    const std::uint64_t startedAt = screen_.phaseTransitions();
    std::exception_ptr failure;
    try {
        Task<void> checking = deps_.enrollment->recovery().checkRecoveryKey(
            recoveryAddress(), trimmedRecoveryCode(recoveryOTP.get()), normalisedRecoveryKey(recoveryKeyInput.get()));
        co_await std::move(checking);
    } catch (...) {
        failure = std::current_exception();
    }
    recoveryBusy.set(false);
    if (screen_.phaseTransitions() != startedAt) co_return RedeemOutcome::refused; // recovery was left meanwhile
    if (!failure) co_return RedeemOutcome::done;
    screen_.errorMessage.set(AccountMessages::recoveryMessage(failure));
    co_return AccountAuthError::codeOf(failure) == AccountAuthError::Code::codeExpiredOrInvalid
        ? RedeemOutcome::codeRefused
        : RedeemOutcome::refused;
}

Task<AccountRecoveryModel::RedeemOutcome> AccountRecoveryModel::completeRecovery() {
    if (recoveryBusy.get()) co_return RedeemOutcome::refused; // the redeem button is disabled while this runs
    screen_.errorMessage.set(std::nullopt);
    recoveryBusy.set(true);
    const std::string address = recoveryAddress();
    const std::string recoveryKey = normalisedRecoveryKey(recoveryKeyInput.get());
    const std::uint64_t startedAt = screen_.phaseTransitions();
    std::optional<std::string> secretKey;
    std::exception_ptr failure;
    try {
        Task<std::string> redeem = deps_.enrollment->recovery().recoverAccount(address, trimmedRecoveryCode(recoveryOTP.get()),
                                                                    recoveryKey, newPassword.get());
        secretKey = co_await std::move(redeem);
    } catch (...) {
        failure = std::current_exception();
    }

    if (!failure) {
        // The account's password is reset and its vault open, whatever screen is up now: the kit
        // must reach the user, since it is the only place the Recovery Key they used is printed
        // again with the new Secret Key.
        screen_.setHasMasterPassword(true);
        // The new master password was derived with a new Secret Key: the earlier kit's no longer signs in.
        deps_.recoveryKit->showRecoveryKit(recoveryKey, RecoveryKitAddress{RecoveryKitAddress::Kind::account, address},
                                           secretKey, RecoveryKitOccasion::secretKeyReplaced);
        recoveryOTP.set({});
        recoveryKeyInput.set({});
        newPassword.set({});
        deps_.signIn->password.set({});
        recoveryCodeLastSentAt.set(std::nullopt);
        recoveryReturnPhase_ = AccountPhase::signedOut();
        if (screen_.phaseTransitions() == startedAt) {
            screen_.setPhase(AccountPhase::unlocked());
            recoveryBusy.set(false);
            Task<void> refresh = deps_.secretKey->refreshCurrentSecretKeyState();
            co_await std::move(refresh);
        } else {
            recoveryBusy.set(false);
            logger_.info("A recovery finished after the screen had moved on; its phase was left as it is");
        }
        co_return RedeemOutcome::done;
    }

    if (AccountAuthError::codeOf(failure) == AccountAuthError::Code::recoveryCompletedSessionChanged) {
        std::optional<std::string> kitKey;
        try {
            Task<std::optional<std::string>> ask = secretKeyForRecoveredKit(deps_.enrollment, address);
            kitKey = co_await std::move(ask);
        } catch (...) {
            logger_.error("The Secret Key for the new Emergency Kit could not be read; no kit is shown");
        }
        if (kitKey) {
            screen_.setHasMasterPassword(true);
            deps_.recoveryKit->showRecoveryKit(recoveryKey,
                                               RecoveryKitAddress{RecoveryKitAddress::Kind::account, address}, kitKey,
                                               RecoveryKitOccasion::secretKeyReplaced);
        }
        recoveryOTP.set({});
        recoveryKeyInput.set({});
        newPassword.set({});
        const std::string trimmed = Text::trimmingSpacesAndNewlines(address);
        screen_.errorMessage.set(AccountMessages::recoveryCompletedMessage(
            trimmed.empty() ? std::nullopt : std::optional<std::string>(trimmed)));
    } else if (AccountAuthError::codeOf(failure) == AccountAuthError::Code::recoveryPasswordSetVaultNotOpened ||
               AccountAuthError::codeOf(failure) == AccountAuthError::Code::reauthCommitmentMissing ||
               AccountAuthError::codeOf(failure) == AccountAuthError::Code::reauthUnavailable ||
               AccountAuthError::codeOf(failure) == AccountAuthError::Code::reauthCommitmentConflict) {
        // The code is spent (or cannot be used this way): the user asks for another.
        recoveryOTP.set({});
        screen_.errorMessage.set(AccountMessages::recoveryMessage(failure));
    } else {
        screen_.errorMessage.set(AccountMessages::recoveryMessage(failure));
        if (AccountAuthError::codeOf(failure) == AccountAuthError::Code::codeExpiredOrInvalid) {
            recoveryBusy.set(false);
            co_return RedeemOutcome::codeRefused;
        }
    }
    recoveryBusy.set(false);
    co_return RedeemOutcome::refused;
}

Task<void> AccountRecoveryModel::applyEmergencyKitRecovery(std::string pdfBytes) {
    const std::shared_ptr<AccountRecoveryModel> keepAlive = shared_from_this();
    Task<std::optional<KitCredentials>> reading = readEmergencyKit(std::move(pdfBytes));
    const std::optional<KitCredentials> read = co_await std::move(reading);
    if (!read) co_return; // a later kit was handed over meanwhile
    const KitCredentials& found = *read;
    const std::string target = Text::trimmingSpacesAndNewlines(recoveryAddress());
    if (!target.empty()) {
        bool anotherAccount = false;
        if (found.email) {
            anotherAccount = !sameAccount(*found.email, target);
        } else if (found.secretKey) {
            try {
                (void)AccountSecretKey::parse(*found.secretKey, target);
            } catch (...) {
                logger_.info("The kit's Secret Key does not parse for the address being recovered ({}); it counts as "
                             "another account's",
                             {pub(currentExceptionTypeName())});
                anotherAccount = true;
            }
        }
        if (anotherAccount) {
            screen_.errorMessage.set(AccountMessages::friendlyMessage(
                std::make_exception_ptr(AccountSecretKeyError(AccountSecretKeyError::Code::anotherAccount))));
            co_return;
        }
    }
    if (!found.recoveryKeyHex) {
        screen_.errorMessage.set("No Recovery Key was found in that file. Choose your Velmora Emergency Kit PDF.");
        co_return;
    }
    recoveryKeyInput.set(EmergencyKitDocument::grouped(*found.recoveryKeyHex));
    screen_.errorMessage.set(std::nullopt);
}

// --- the Emergency Kit form ---

Task<void> AccountRecoveryModel::unlockWithEmergencyKit() {
    if (!screen_.phase.get().is(AccountPhase::Kind::needsVaultKey) || recoveryBusy.get() ||
        deps_.biometric->biometricPromptBusy.get()) {
        co_return;
    }
    screen_.errorMessage.set(std::nullopt);
    recoveryBusy.set(true);
    const std::string key = recoveryKeyWithoutSpaces(recoveryKeyInput.get());
    std::exception_ptr failure;
    try {
        Task<void> opening = deps_.enrollment->unlock().unlockWithRecoveryKey(key);
        co_await std::move(opening);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // The typed key stays, so the user can correct it.
        screen_.errorMessage.set(AccountMessages::recoveryMessage(failure));
        recoveryBusy.set(false);
        co_return;
    }
    recoveryKeyInput.set({});
    screen_.setPhase(AccountPhase::unlocked());
    deps_.biometric->surfaceBiometricRefreshFailure();
    deps_.biometric->considerBiometricSetupOffer(BiometricSetupOfferKind::recoveryKey);
    Task<void> secretKeyState = deps_.secretKey->refreshCurrentSecretKeyState();
    co_await std::move(secretKeyState);
    recoveryBusy.set(false);
}

Task<void> AccountRecoveryModel::cancelVaultKeyPrompt() {
    if (!screen_.phase.get().is(AccountPhase::Kind::needsVaultKey) || deps_.biometric->biometricPromptBusy.get() ||
        recoveryBusy.get()) {
        co_return;
    }
    recoveryKeyInput.set({});
    try {
        Task<void> signingOut = deps_.enrollment->signOut();
        co_await std::move(signingOut);
    } catch (const std::exception& error) {
        // The form still leaves: the model shows signed out whatever the service said.
        logger_.notice("Signing out from the Emergency Kit form failed: {}", {pub(std::string(typeid(error).name()))});
    } catch (...) {
        logger_.notice("Signing out from the Emergency Kit form failed with an unknown error");
    }
    screen_.setPhase(AccountPhase::signedOut());
    deps_.forgetLeftAccount();
}

// --- kit files ---

Task<std::optional<AccountRecoveryModel::KitCredentials>> AccountRecoveryModel::readEmergencyKit(std::string bytes) {
    const std::shared_ptr<AccountRecoveryModel> keepAlive = shared_from_this();
    const std::uint64_t generation = ++kitReadGeneration_;
    const Bytes data(bytes.begin(), bytes.end());
    const std::shared_ptr<const EmergencyKitPDFReader> reader = deps_.kitPDFReader;
    KitCredentials found;
    if (!reader) {
        found = EmergencyKitDocument::extractCredentialsFromPDFData(data, nullptr);
        co_return found;
    }
    co_await resumeOn(*deps_.kitReading);
    try {
        found = EmergencyKitDocument::extractCredentialsFromPDFData(data, reader.get());
    } catch (...) {
        // Only running out of memory gets here; the file then gives nothing, as an unreadable one.
        logger_.error("A kit file could not be read ({})", {pub(currentExceptionTypeName())});
        found = {};
    }
    co_await resumeOn(*deps_.main);
    if (generation != kitReadGeneration_) co_return std::nullopt;
    co_return found;
}

} // namespace velmora
