// The password change and the rekey under it, and the pieces every key-changing flow shares: the
// "keys" window opened by a password proof, the password-columns write, and the sign-in password
// change.
#include "core/account/enrollment/AccountEnrollment.hpp"
#include "core/account/enrollment/AccountCommitmentRecorder.hpp"

#include "core/account/AccountFlowErrors.hpp"
#include "core/account/keys/AccountCrypto.hpp"
#include "core/account/keys/AccountCryptoError.hpp"
#include "core/account/keys/PasswordKeys.hpp"
#include "core/account/profile/AccountProfile.hpp"
#include "core/account/profile/AccountProfileStore.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/runtime/CancelledError.hpp"
#include "platform/runtime/ResumeOn.hpp"

namespace velmora {

namespace {

// The vault key the wrap holds when `kek` opens it for the account; none when it does not open.
std::optional<SymmetricKey> rekeyOpened(const AccountCrypto::WrappedKey& wrap, const SymmetricKey& kek,
                                        const std::string& userID) {
    try {
        // A wrong key and a damaged wrap look the same to the caller, since each
        // AccountCryptoError ends as an empty result. An exception of another type passes through
        // and stops the rekey.
        return AccountCrypto::unwrapVaultKey(wrap, kek, userID);
    } catch (const AccountCryptoError&) {
        return std::nullopt;
    }
}

} // namespace

// The error is returned rather than thrown, and null means the window was opened. A caller can so
// go on to the write without a window and keep the reason for later; a CancelledError is thrown
// on. The parameters are taken by value because the coroutine must own them while it is suspended.
Task<std::exception_ptr> AccountEnrollment::openKeysWindow(SymmetricKey vaultKey, std::string userID,
                                                           AccountProfile profile, std::string accessToken,
                                                           std::string authHash) {
    co_await resumeOn(queue_);
    std::exception_ptr error;
    bool cancelled = false;
    try {
        // The commitment comes before the proof, and when it throws no proof is sent.
        auto committing = commitForProof(vaultKey, userID, profile, accessToken);
        co_await std::move(committing);
        auto proving = deps_.sessions->proveSessionReauth(SessionReauthPurpose::keys, std::move(authHash), userID,
                                                          vaultKey);
        (void)co_await std::move(proving);
    } catch (const CancelledError&) {
        // A catch block cannot hold a co_await, so the outcome is only noted here and acted on
        // after the return to queue_.
        cancelled = true;
    } catch (...) {
        error = std::current_exception();
    }
    co_await resumeOn(queue_);
    if (cancelled) throw CancelledError();
    if (error) {
        reauthLogger().notice("Key columns: no keys window was opened: {}", {pub(reauthFailureKind(error))});
    }
    co_return error;
}

// Three fields of the profile are written: the wrap, the KDF parameters and the epoch. A caller
// may therefore pass a nearly empty profile holding new columns, or the whole fetched one to put
// the old columns back.
Task<void> AccountEnrollment::writePasswordColumns(AccountProfile columns, std::string userID,
                                                   std::string accessToken) {
    co_await resumeOn(queue_);
    std::exception_ptr failure;
    try {
        auto writing = deps_.profiles->updatePasswordColumns(std::move(columns.protectedVaultKey),
                                                             std::move(columns.kdfParams), columns.keyEpoch,
                                                             std::move(userID), std::move(accessToken));
        co_await std::move(writing);
    } catch (...) {
        failure = std::current_exception();
    }
    co_await resumeOn(queue_);
    if (!failure) co_return;
    // This cannot be done in the handler above, as dropping the window has to be awaited. The
    // first failure still reaches the caller afterwards.
    if (accountAuthFailureIs(failure, AccountAuthError::Code::reauthRequired)) {
        // The service no longer honours the window: the record of it goes too.
        auto dropping = deps_.sessions->dropReauthWindow(SessionReauthPurpose::keys);
        co_await std::move(dropping);
        co_await resumeOn(queue_);
    }
    std::rethrow_exception(failure);
}

Task<void> AccountEnrollment::changeSignInPassword(std::string newAuthHash, std::optional<std::string> currentAuthHash,
                                                   std::string userID) {
    co_await resumeOn(queue_);
    std::exception_ptr failure;
    try {
        auto updating =
            deps_.sessions->updatePassword(std::move(newAuthHash), std::move(currentAuthHash), std::move(userID));
        co_await std::move(updating);
    } catch (const AccountAuthError& error) {
        if (error.code() == AccountAuthError::Code::passwordRejected && error.message()) {
            // The screens show the service's text: without the white space around it.
            std::string trimmed = Text::trimmingSpacesAndNewlines(*error.message());
            // For example, "  Too short\n" becomes "Too short", and a text of white space alone
            // becomes no text at all. The error code stays passwordRejected in both cases.
            failure = std::make_exception_ptr(AccountAuthError::passwordRejected(
                trimmed.empty() ? std::nullopt : std::optional<std::string>(std::move(trimmed))));
        } else {
            failure = std::current_exception();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    co_await resumeOn(queue_);
    if (failure) std::rethrow_exception(failure);
}

// The result is the new Secret Key when the change moved the account to one, and empty otherwise.
Task<std::optional<std::string>> AccountEnrollment::changePassword(std::string email, std::string currentPassword,
                                                                   std::string newPassword) {
    co_await resumeOn(queue_);
    if (!capabilityEnabled_) throw AccountAuthError::accountCapabilityDisabled();
    auto turning = deps_.sessions->beginKeyChange();
    // The turn stays in this frame until the rekey has ended. rekeyPassword takes no turn itself,
    // so whoever calls it must already hold one.
    AccountSessionManager::KeyChangeTurn turn = co_await std::move(turning);
    co_await resumeOn(queue_);
    auto rekeying = rekeyPassword(std::move(email), std::move(currentPassword), std::move(newPassword), false);
    std::optional<std::string> result = co_await std::move(rekeying);
    co_await resumeOn(queue_);
    co_return result;
}

Task<std::optional<std::string>> AccountEnrollment::rekeyPassword(std::string email, std::string currentPassword,
                                                                  std::string newPassword, bool onlyUpgrade) {
    co_await resumeOn(queue_);
    if (!capabilityEnabled_) throw AccountAuthError::accountCapabilityDisabled();
    auto identifying = deps_.sessions->identity();
    const AccountSessionIdentity identity = co_await std::move(identifying);
    co_await resumeOn(queue_);
    const std::string& userID = identity.userID;
    const std::string& accessToken = identity.accessToken;

    auto fetching = deps_.profiles->fetch(userID, accessToken);
    const std::optional<AccountProfile> profile = co_await std::move(fetching);
    co_await resumeOn(queue_);
    if (!profile) throw AccountAuthError::notSignedIn();
    // An account without a password wrap stops here, before a key is derived or a pending Secret
    // Key is asked for.
    if (!profile->protectedVaultKey) throw AccountCryptoError(AccountCryptoError::Code::passwordNotEnrolled);

    // A version-1 account gets its pending Secret Key here, before anything is sent.
    const PasswordChangeSecretKeys secretKeys = secretKeyCustody_->passwordChangeSecretKeys(
        SecretKeyProfileFacts{profile->isPasswordless(), profile->kdfParams}, email);
    // With nothing to upgrade, the key is handed back before any derivation or write, so a
    // returned key does not by itself mean that something changed.
    if (onlyUpgrade && !secretKeys.upgrading) co_return secretKeys.newKey;

    std::optional<PasswordKeys> current;
    // The old Secret Key decides how the current password is derived: with it the version-2 way,
    // without it the password alone. The new keys are version 2 in either case.
    if (secretKeys.old) {
        current = deriveMasterV2(email, currentPassword, *secretKeys.old);
    } else {
        current = deriveMaster(email, currentPassword);
    }
    const PasswordKeys next = deriveMasterV2(email, newPassword, secretKeys.newKey);
    const SymmetricKey currentKEK = current->kek();
    const SymmetricKey newKEK = next.kek();
    // The hash must have the form the service knows for the current password, so it follows the
    // version of the derived parameters. The new hash has the version-2 form throughout.
    const std::string currentAuthHash = current->params.version >= 2 ? AccountCrypto::authHashStringV2(current->masterKey)
                                                                     : AccountCrypto::authHashString(current->masterKey);
    const std::string newAuthHash = AccountCrypto::authHashStringV2(next.masterKey);
    // The two KEKs and the hashes are all that is needed from here, so the current master key does
    // not stay in the frame during the requests below.
    current.reset();

    bool resumed = false;
    // Say a run moved the epoch from 7 to 8 and then stopped. With the same two passwords the
    // current KEK now fails and the new one opens the wrap, so the run counts as resumed and the
    // columns stay at 8.
    std::optional<SymmetricKey> vaultKey = rekeyOpened(*profile->protectedVaultKey, currentKEK, userID);
    if (!vaultKey) {
        // Opened by the new keys only: an earlier run with these passwords wrote the columns.
        vaultKey = rekeyOpened(*profile->protectedVaultKey, newKEK, userID);
        // Neither password opens the wrap, and nothing has been written yet.
        if (!vaultKey) throw AccountCryptoError::unwrapFailed();
        resumed = true;
    }

    std::exception_ptr windowError;
    if (!resumed) {
        const std::uint32_t epoch = profile->keyEpoch + 1; // wraps to 0 after 4294967295
        AccountProfile columns;
        // The wrap and the column get the same epoch value, so they must be changed together.
        columns.protectedVaultKey = AccountCrypto::wrapVaultKey(*vaultKey, newKEK, userID, epoch);
        columns.kdfParams = next.params;
        columns.keyEpoch = epoch;

        // The proof uses the current hash, because the sign-in password has not changed yet. A
        // failed proof does not stop the write: the service decides whether it needs the window.
        auto opening = openKeysWindow(*vaultKey, userID, *profile, accessToken, currentAuthHash);
        windowError = co_await std::move(opening);
        co_await resumeOn(queue_);

        std::exception_ptr writeFailure;
        try {
            auto writing = writePasswordColumns(std::move(columns), userID, accessToken);
            co_await std::move(writing);
        } catch (...) {
            writeFailure = std::current_exception();
        }
        co_await resumeOn(queue_);
        if (writeFailure) {
            // No restoring write: a write that landed all the same is recognised by the next run.
            if (accountAuthFailureIs(writeFailure, AccountAuthError::Code::reauthRequired) && windowError) {
                // The refusal only says that a proof is wanted; the earlier error tells why there
                // was none, so that one is reported.
                std::rethrow_exception(windowError);
            }
            std::rethrow_exception(writeFailure);
        }
    }

    std::exception_ptr passwordFailure;
    try {
        // The columns are written before the sign-in password changes. A stop between the two
        // leaves a wrap that the new keys open, which is what the next run looks for.
        auto changing = changeSignInPassword(newAuthHash, currentAuthHash, userID);
        co_await std::move(changing);
    } catch (...) {
        passwordFailure = std::current_exception();
    }
    co_await resumeOn(queue_);
    // An unchanged password is the wanted end state, so it counts as success and the old columns
    // are not put back.
    if (accountAuthFailureIs(passwordFailure, AccountAuthError::Code::passwordUnchanged)) passwordFailure = nullptr;

    if (passwordFailure && resumed && accountAuthFailureIs(passwordFailure, AccountAuthError::Code::invalidCredentials)) {
        // The earlier run may have stopped after the sign-in password changed too: then the old
        // hash is refused as the current one. The new hash as the current one confirms it (the
        // service answers that nothing changed); any other answer leaves the first error.
        std::exception_ptr confirmation;
        try {
            auto confirming = changeSignInPassword(newAuthHash, newAuthHash, userID);
            co_await std::move(confirming);
        } catch (...) {
            confirmation = std::current_exception();
        }
        co_await resumeOn(queue_);
        if (!confirmation || accountAuthFailureIs(confirmation, AccountAuthError::Code::passwordUnchanged)) {
            passwordFailure = nullptr;
        }
    }

    if (passwordFailure) {
        // In a resumed run the fetched profile already holds the new columns, so there are no old
        // ones to restore.
        if (resumed) std::rethrow_exception(passwordFailure);
        // The sign-in password is still the old one: the old columns go back, so that the wrap and
        // the sign-in password stay in step.
        bool openWindow = !windowError;
        // If the first attempt to open a window failed, no second one is made. Otherwise a new
        // proof is needed only when the window is no longer held, and the current hash still
        // serves for it.
        if (openWindow) {
            auto asking = deps_.sessions->holdsReauthWindow(SessionReauthPurpose::keys, userID);
            openWindow = !co_await std::move(asking);
            co_await resumeOn(queue_);
        }
        if (openWindow) {
            try {
                auto reopening = openKeysWindow(*vaultKey, userID, *profile, accessToken, currentAuthHash);
                (void)co_await std::move(reopening);
            } catch (const CancelledError&) {
                // The restoring write is sent all the same: it only puts back what was there.
            }
            co_await resumeOn(queue_);
        }
        std::exception_ptr restoreFailure;
        try {
            // The fetched profile carries the old wrap, parameters and epoch together; in the
            // example the epoch goes from 8 back to 7.
            auto restoring = writePasswordColumns(*profile, userID, accessToken);
            co_await std::move(restoring);
        } catch (...) {
            restoreFailure = std::current_exception();
        }
        co_await resumeOn(queue_);
        if (restoreFailure) {
            logger_.error("Password change: the earlier key columns were not written back; the next change with "
                          "the same passwords finishes it: {}",
                          {pub(AccountCommitmentRecorder::commitmentFailure(restoreFailure))});
        }
        // The caller gets the reason the password change failed, even when the restoring write
        // failed too.
        std::rethrow_exception(passwordFailure);
    }

    if (resumed) {
        // This run skipped the window before the write, and the sign-in password is now the new
        // one, so the proof takes the new hash. A failure is only logged, but a cancellation
        // leaves here, before the Secret Key is promoted.
        auto opening = openKeysWindow(*vaultKey, userID, *profile, accessToken, newAuthHash);
        (void)co_await std::move(opening);
        co_await resumeOn(queue_);
    }

    // Promotion waits until the new password is settled at the service. Each earlier throw leaves
    // the pending key unpromoted, while the old password may still be in force.
    if (secretKeys.upgrading) {
        auto promoting = secretKeyCustody_->promotePendingSecretKey(email);
        co_await std::move(promoting);
    } else {
        auto syncing = secretKeyCustody_->syncCurrentSecretKeyToICloudIfAllowed(email);
        co_await std::move(syncing);
    }
    co_await resumeOn(queue_);

    auto holding = deps_.sessions->holdVaultKey(*vaultKey, userID);
    const bool held = co_await std::move(holding);
    co_await resumeOn(queue_);
    // The change is complete at the service by now, so a vault key that was not held is noted and
    // not reported as a failed change.
    if (!held) logger_.notice("Password changed, but the vault key was not held: the account is no longer signed in");

    if (secretKeys.upgrading) co_return secretKeys.newKey;
    co_return std::nullopt;
}

} // namespace velmora
