// The synchronised-keychain backup of the vault key. This desktop has no synchronised keychain:
// the account layer never offers the backup, so the switch stays hidden and its notes empty; the
// switch's action still runs and shows the account layer's refusal.

#include "app/account/AccountKeyBackupModel.hpp"

#include "app/account/AccountMessages.hpp"
#include "app/account/AccountScreenState.hpp"
#include "core/account/enrollment/AccountEnrollment.hpp"
#include "core/account/keychain/KeychainSeamError.hpp"
#include "core/account/unavailable/ICloudKeyBackupSettingError.hpp"
#include "core/account/unavailable/ICloudVaultKeyBackup.hpp"

#include <stdexcept>

namespace velmora {

// Rejects a missing dependency with std::invalid_argument before anything is built, then registers
// the phase listener on the finished object. Registration needs the shared_ptr to exist first,
// because the listener captures a weak pointer taken from it. A strong capture would let the
// listener itself keep the model alive; with the weak one, a phase change that arrives after the
// model is gone does nothing.
std::shared_ptr<AccountKeyBackupModel> AccountKeyBackupModel::make(Dependencies dependencies) {
    if (!dependencies.screen) throw std::invalid_argument("AccountKeyBackupModel needs the account screens' state");
    if (!dependencies.enrollment) throw std::invalid_argument("AccountKeyBackupModel needs the account facade");
    if (!dependencies.hasMasterPassword) {
        throw std::invalid_argument("AccountKeyBackupModel needs the master password's state");
    }
    std::shared_ptr<AccountKeyBackupModel> model(new AccountKeyBackupModel(std::move(dependencies)));
    const std::weak_ptr<AccountKeyBackupModel> weak = model;
    model->deps_.screen->addPhaseListener([weak](const AccountPhase& next) {
        if (const std::shared_ptr<AccountKeyBackupModel> alive = weak.lock()) alive->phaseDidChange(next);
    });
    return model;
}

// Neither checks the dependencies nor listens for phases; make() does both around this call.
AccountKeyBackupModel::AccountKeyBackupModel(Dependencies dependencies) : deps_(std::move(dependencies)) {}

// Moving to any phase other than unlocked drops the last switch error together with its retry
// offer, so neither is left over at the next unlock. The values read by
// refreshICloudKeyBackupState() are left as they were.
void AccountKeyBackupModel::phaseDidChange(const AccountPhase& next) {
    if (next.is(AccountPhase::Kind::unlocked)) return;
    iCloudKeyBackupError.set(std::nullopt);
    iCloudKeyBackupOffersRetry.set(false);
}

// Asks the account layer five questions in turn and publishes each answer as it arrives. Observers
// can therefore see a new answer beside an older one between two awaits, and an exception leaves
// the remaining values at their previous state.
Task<void> AccountKeyBackupModel::refreshICloudKeyBackupState() {
    // Held in the coroutine frame so that the members written after each suspension still exist if
    // the last outside owner lets go meanwhile. It requires the model to be owned by a shared_ptr,
    // as make() arranges.
    const std::shared_ptr<AccountKeyBackupModel> keepAlive = shared_from_this();
    const std::shared_ptr<AccountEnrollment> facade = deps_.enrollment;
    Task<bool> askOffered = facade->keyBackup().iCloudKeyBackupOffered();
    iCloudKeyBackupOffered.set(co_await std::move(askOffered));
    Task<std::optional<bool>> askAvailable = facade->keyBackup().iCloudKeyBackupAvailable();
    iCloudKeyBackupAvailable.set(co_await std::move(askAvailable));
    Task<bool> askEnabled = facade->keyBackup().iCloudKeyBackupEnabled();
    iCloudKeyBackupEnabled.set(co_await std::move(askEnabled));
    Task<bool> askConflict = facade->vaultKeyCommitmentConflict();
    iCloudKeyBackupConflict.set(co_await std::move(askConflict));
    Task<std::optional<ICloudVaultKeyBackupWrite>> askLast = facade->keyBackup().lastICloudBackupResult();
    const std::optional<ICloudVaultKeyBackupWrite> last = co_await std::move(askLast);
    // Only a failed last write leaves a status here: a failure with status 5 stores 5, while no
    // result or any other kind clears an earlier failure.
    iCloudKeyBackupSaveFailure.set(last && last->kind == ICloudVaultKeyBackupWrite::Kind::failed
                                       ? std::optional<std::int32_t>(last->status)
                                       : std::nullopt);
}

// Runs one change at a time: a call made while another is in progress returns at once and is not
// queued. A failure of the change itself is turned into published state rather than thrown to the
// caller.
Task<void> AccountKeyBackupModel::setICloudKeyBackup(bool enabled) {
    if (iCloudKeyBackupBusy.get()) co_return;
    iCloudKeyBackupBusy.set(true);
    iCloudKeyBackupError.set(std::nullopt);
    iCloudKeyBackupOffersRetry.set(false);
    const std::shared_ptr<AccountKeyBackupModel> keepAlive = shared_from_this();
    bool conflict = false;
    std::exception_ptr failure;
    try {
        Task<void> change = deps_.enrollment->keyBackup().setICloudKeyBackup(enabled);
        co_await std::move(change);
    } catch (...) {
        failure = std::current_exception();
    }
    // The stored exception is rethrown here to learn its type, and the same pointer is then passed
    // to the two helpers, which each classify it again.
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const ICloudKeyBackupSettingError& e) {
            conflict = e.code() == ICloudKeyBackupSettingError::Code::commitmentMismatch;
        } catch (...) {
            // Any other failure is no conflict: its words are set below.
        }
        // A commitment mismatch sets no error text, because iCloudKeyBackupNotes() already has the
        // same sentence for the conflict flag and would otherwise list it twice.
        if (!conflict) {
            iCloudKeyBackupError.set(iCloudKeyBackupMessage(failure, enabled));
            iCloudKeyBackupOffersRetry.set(iCloudKeyBackupOffersRetryAfter(failure, enabled));
        }
    }
    // Read back after success and failure alike, so the switch follows the account layer's answer
    // and not the requested position. A std::exception here is only logged, and the error set
    // above stays, since the refresh does not touch it.
    try {
        Task<void> refresh = refreshICloudKeyBackupState();
        co_await std::move(refresh);
    } catch (const std::exception&) {
        logger_.info("The backup's state could not be read back after the switch changed");
    }
    // Must follow the refresh, which overwrites this flag with the facade's own answer and could
    // erase the mismatch just reported.
    if (conflict) iCloudKeyBackupConflict.set(true);
    iCloudKeyBackupBusy.set(false);
}

// Availability has three states: an empty optional equals neither true nor false, so while it is
// unknown the switch is hidden and the "can't keep a backup" note is absent too.
bool AccountKeyBackupModel::showsICloudKeyBackupSwitch() const {
    return iCloudKeyBackupOffered.get() && iCloudKeyBackupAvailable.get() == std::optional<bool>(true);
}

// Builds the notes in display order: unavailable, conflict, switch error, failed save. The flag is
// true for the last two, which report failures, and false for the standing conditions. Nothing is
// listed unless the backup is offered.
std::vector<AccountKeyBackupModel::Note> AccountKeyBackupModel::iCloudKeyBackupNotes() const {
    std::vector<Note> notes;
    if (!iCloudKeyBackupOffered.get()) return notes;
    if (iCloudKeyBackupAvailable.get() == std::optional<bool>(false)) {
        notes.push_back({deps_.hasMasterPassword->get()
                             ? "This computer can't keep a backup of your account key. Your master password and "
                               "Emergency Kit still open your vault."
                             : "This computer can't keep a backup of your account key. Your Emergency Kit still "
                               "opens your vault.",
                         false});
    }
    if (iCloudKeyBackupConflict.get() && showsICloudKeyBackupSwitch()) {
        notes.push_back({"The account key on this computer doesn't match your Velmora Account, so this computer can't "
                         "turn the backup on. Your Emergency Kit works as usual.",
                         false});
    }
    if (const std::optional<std::string> error = iCloudKeyBackupError.get()) notes.push_back({*error, true});
    if (const std::optional<std::int32_t> status = iCloudKeyBackupSaveFailure.get()) {
        notes.push_back({"Couldn't back up to iCloud Keychain (error " + std::to_string(*status) +
                             "). Your account keeps working on this computer.",
                         true});
    }
    return notes;
}

// Picks the words by exception type, then by code. The pointer must not be null, since rethrowing
// a null one is undefined; setICloudKeyBackup() calls this only with a captured failure.
std::string AccountKeyBackupModel::iCloudKeyBackupMessage(const std::exception_ptr& error, bool turningOn) {
    try {
        std::rethrow_exception(error);
    } catch (const ICloudKeyBackupSettingError& e) {
        using Code = ICloudKeyBackupSettingError::Code;
        switch (e.code()) {
        case Code::accountAndKeychainNotUpdated: {
            // The keychain error is optional, so the text falls back to "error 0" when none is
            // attached.
            const std::string status = e.keychainError() ? std::to_string(e.keychainError()->status()) : "0";
            return "The backup is off on this computer, but Velmora couldn't finish turning it off in your iCloud "
                   "Keychain (error " +
                   status + ") or update your Velmora Account, so your other computers may still use the copy there.";
        }
        case Code::accountNotUpdated:
            return "The backup is off on this computer, and your iCloud Keychain no longer has a copy. Your Velmora "
                   "Account hasn't been updated yet, so another computer that hasn't received the change could still "
                   "back up your account key. Velmora will try again.";
        case Code::vaultLocked:
            return "Unlock your vault first — turning on the backup uses the key this computer is holding.";
        case Code::commitmentMismatch:
            return "The account key on this computer doesn't match your Velmora Account, so this computer can't turn "
                   "the backup on. Your Emergency Kit works as usual.";
        case Code::proofRefused:
            return "Velmora's server couldn't confirm the account key on this computer, so the backup is still off. "
                   "Your Emergency Kit works as usual. If this keeps happening, use Report a Problem…";
        case Code::serverUnavailable:
            return "Couldn't reach Velmora's server, or it couldn't finish the request, so the backup is still off. "
                   "Try again later.";
        case Code::tryAgain: return "Couldn't turn on the backup this time, so it's still off. Try again.";
        }
        // Reached only by a code that no case above returns for.
        return AccountMessages::friendlyMessage(error);
    } catch (const KeychainSeamError& e) {
        // The direction matters for a bare keychain error: when turning off, a copy may remain and
        // the status is shown; when turning on, the text matches the tryAgain case.
        if (!turningOn) {
            return "The backup is off on this computer and for your Velmora Account, but Velmora couldn't finish "
                   "turning it off in your iCloud Keychain (error " +
                   std::to_string(e.status()) + "), so a copy may still be there.";
        }
        return "Couldn't turn on the backup this time, so it's still off. Try again.";
    } catch (...) {
        return AccountMessages::friendlyMessage(error);
    }
}

// Offers a retry only where turning off left the keychain step unfinished. For example,
// accountAndKeychainNotUpdated gives true whatever the direction, a KeychainSeamError gives true
// only when turning off, and accountNotUpdated gives false, its message saying that Velmora will
// try again by itself.
bool AccountKeyBackupModel::iCloudKeyBackupOffersRetryAfter(const std::exception_ptr& error, bool turningOn) {
    try {
        std::rethrow_exception(error);
    } catch (const ICloudKeyBackupSettingError& e) {
        return e.code() == ICloudKeyBackupSettingError::Code::accountAndKeychainNotUpdated;
    } catch (const KeychainSeamError&) {
        return !turningOn;
    } catch (...) {
        return false;
    }
}

} // namespace velmora
