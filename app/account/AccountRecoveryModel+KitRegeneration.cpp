// A new Emergency Kit from the account settings: a new Recovery Key replaces the old one, which
// then opens nothing. The account layer takes the change only inside a "keys" window, so the
// flow goes through the master-password prompt or the e-mailed code when none is open.
#include "app/account/AccountRecoveryModel.hpp"

#include "app/account/AccountMessages.hpp"
#include "app/account/AccountSignupModel.hpp"
#include "core/account/AccountAuthError.hpp"
#include "core/account/enrollment/AccountEnrollment.hpp"
#include "core/account/identity/SessionReauthRecords.hpp"
#include "core/account/keys/AccountCryptoError.hpp"
#include "core/account/keys/RegeneratedEmergencyKit.hpp"
#include "core/account/profile/AccountProfileError.hpp"
#include "platform/foundation/ErrorTypeName.hpp"
#include "platform/foundation/Hex.hpp"

#include <string_view>

namespace velmora {

namespace {

constexpr const char* kitNotIssued = "We couldn't issue a new Emergency Kit, so your current one still works. ";
constexpr const char* kitNotIssuedKeepIt =
    "We couldn't issue a new Emergency Kit, so your current one still works. Keep it and try again.";

} // namespace

std::string AccountRecoveryModel::regenerationMessage(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const AccountCryptoError& crypto) {
        if (crypto.code() == AccountCryptoError::Code::unwrapFailed)
            return "Unlock your vault first \u2014 a new Emergency Kit is made from the key this computer is holding.";
    } catch (const AccountProfileError& profile) {
        switch (profile.code()) {
        case AccountProfileError::Code::noRowMatched:
            return kitNotIssuedKeepIt;
        case AccountProfileError::Code::writeNotConfirmed:
            return "We couldn't confirm the new Emergency Kit. Another device may have issued one \u2014 check your "
                   "other devices, then generate a new kit and save it.";
        case AccountProfileError::Code::writeOutcomeUnknown:
            return "We couldn't tell whether a new Emergency Kit was issued, so your current one may no longer work. "
                   "Reconnect, generate a new kit, and save it.";
        default:
            break;
        }
    } catch (const AccountAuthError& auth) {
        switch (auth.code()) {
        case AccountAuthError::Code::reauthRequired:
            return kitNotIssuedKeepIt;
        case AccountAuthError::Code::rateLimited:
            return "Too many attempts. Please wait a moment before trying again.";
        case AccountAuthError::Code::sessionRevoked:
            return AccountMessages::sessionRevokedMessage();
        default:
            break;
        }
    } catch (...) {
        // Any other failure: the words below.
    }
    return "Something went wrong. Check your connection and try again, and test your Emergency Kit before relying on "
           "it.";
}

std::string AccountRecoveryModel::kitProofStartFailureMessage(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const AccountAuthError& auth) {
        switch (auth.code()) {
        case AccountAuthError::Code::rateLimited:
        case AccountAuthError::Code::sessionRevoked:
            return regenerationMessage(error);
        case AccountAuthError::Code::reauthCommitmentMissing:
        case AccountAuthError::Code::reauthUnavailable:
        case AccountAuthError::Code::reauthCommitmentConflict: {
            const std::string_view description = auth.what();
            return std::string(kitNotIssued) +
                   (description.empty() ? AccountMessages::friendlyMessage(error) : std::string(description));
        }
        default:
            break;
        }
    } catch (...) {
        // Any other failure: the words below.
    }
    return kitNotIssuedKeepIt;
}

Task<void> AccountRecoveryModel::regenerateEmergencyKit() {
    if (!screen_.phase.get().is(AccountPhase::Kind::unlocked)) {
        screen_.errorMessage.set(
            "Unlock your vault first \u2014 a new Emergency Kit is made from the key this computer is holding.");
        co_return;
    }
    if (recoveryBusy.get()) co_return; // the button is disabled while a kit is being made
    screen_.errorMessage.set(std::nullopt);
    const std::uint64_t startedAt = screen_.phaseTransitions();
    if (screen_.hasMasterPassword.get()) {
        bool windowOpen = false;
        try {
            Task<bool> ask = deps_.enrollment->reauth().holdsReauthWindow(SessionReauthPurpose::keys);
            windowOpen = co_await std::move(ask);
        } catch (...) {
            // An unreadable window is no window: the prompt proves the password instead.
            logger_.info("Whether a password check is still fresh could not be read ({}); the password is asked for",
                         {pub(currentExceptionTypeName())});
            windowOpen = false;
        }
        if (screen_.phaseTransitions() != startedAt) co_return; // the vault locked or the session ended meanwhile
        if (!windowOpen) {
            deps_.askForMasterPassword(ReauthAction::regenerateEmergencyKit());
            co_return;
        }
    }
    Task<std::exception_ptr> regenerate = runRegenerateEmergencyKit(std::nullopt);
    const std::exception_ptr refusal = co_await std::move(regenerate);
    if (!refusal) co_return;
    if (screen_.phaseTransitions() != startedAt) co_return;
    bool needsWindow = false;
    try {
        std::rethrow_exception(refusal);
    } catch (const AccountAuthError& auth) {
        needsWindow = auth.code() == AccountAuthError::Code::reauthRequired;
    } catch (...) {
        // Any other failure needs no fresh password check: its words are set below.
    }
    if (!needsWindow) {
        screen_.errorMessage.set(regenerationMessage(refusal));
        co_return;
    }
    // No keys window could be used: open one (the e-mailed code for an account confirmed to have
    // no master password, else the password prompt), and the proof's confirmation makes the kit.
    Task<void> ask = deps_.requestReauth(ReauthAction::regenerateEmergencyKit());
    co_await std::move(ask);
}

Task<std::exception_ptr> AccountRecoveryModel::runRegenerateEmergencyKit(std::optional<std::string> masterPassword) {
    recoveryBusy.set(true);
    const std::uint64_t startedAt = screen_.phaseTransitions();
    std::optional<RegeneratedEmergencyKit> kit;
    std::exception_ptr failure;
    try {
        Task<RegeneratedEmergencyKit> make =
            deps_.enrollment->creation().regenerateEmergencyKit(std::nullopt, std::move(masterPassword));
        kit = co_await std::move(make);
    } catch (...) {
        failure = std::current_exception();
    }
    recoveryBusy.set(false);
    if (kit) {
        // The old kit opens nothing now: the new one is shown whatever screen is up, until the
        // user acknowledges it.
        screen_.recordMasterPassword(kit->hasMasterPassword);
        deps_.recoveryKit->showRecoveryKit(lowerHex(kit->recoveryKey), RecoveryKitAddress::of(kit->email),
                                           kit->secretKey);
        deps_.signup->dismissSetupNotice();
        co_return nullptr;
    }
    try {
        std::rethrow_exception(failure);
    } catch (const AccountAuthError&) {
        co_return failure;
    } catch (...) {
        logger_.error("A new Emergency Kit could not be made ({}); the account screen says why",
                      {pub(exceptionTypeName(failure))});
    }
    if (screen_.phaseTransitions() == startedAt) screen_.errorMessage.set(regenerationMessage(failure));
    co_return nullptr;
}

} // namespace velmora
