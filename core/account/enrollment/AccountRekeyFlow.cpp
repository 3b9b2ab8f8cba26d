// The password change and the rekey under it, and the pieces the master password's flows share:
// the "keys" window opened by a password proof, the password-columns write, and the sign-in
// password change. Further down, a master password added to a passwordless account, and the
// Secret Key added to a password-only one.
#include "core/account/enrollment/AccountRekeyFlow.hpp"

#include "core/account/AccountAuthError.hpp"
#include "core/account/AccountFlowErrors.hpp"
#include "core/account/enrollment/AccountCommitmentRecorder.hpp"
#include "core/account/enrollment/AccountReauthFlow.hpp"
#include "core/account/enrollment/EnrollmentContext.hpp"
#include "core/account/identity/AccountSessionManager.hpp"
#include "core/account/keys/AccountCrypto.hpp"
#include "core/account/keys/AccountCryptoError.hpp"
#include "core/account/keys/AccountSecretKeyCustody.hpp"
#include "core/account/keys/AccountVaultKeyCustody.hpp"
#include "core/account/keys/PasswordKeys.hpp"
#include "core/account/profile/AccountProfile.hpp"
#include "core/account/profile/AccountProfileStore.hpp"
#include "platform/foundation/ErrorTypeName.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/runtime/CancelledError.hpp"
#include "platform/runtime/ResumeOn.hpp"

namespace velmora {

namespace {

// The vault key the wrap holds when `kek` opens it for the account; none when it does not open.
std::optional<SymmetricKey> rekeyOpened(const AccountCrypto::WrappedKey& wrap, const SymmetricKey& kek,
                                        const std::string& userID) {
    try {
        return AccountCrypto::unwrapVaultKey(wrap, kek, userID);
    } catch (const AccountCryptoError&) {
        return std::nullopt;
    }
}

} // namespace

Task<std::exception_ptr> AccountRekeyFlow::openKeysWindow(SymmetricKey vaultKey, std::string userID,
                                                          AccountProfile profile, std::string accessToken,
                                                          std::string authHash) {
    co_await resumeOn(context_.queue);
    std::exception_ptr error;
    bool cancelled = false;
    try {
        auto committing = reauth_.commitForProof(vaultKey, userID, profile, accessToken);
        co_await std::move(committing);
        auto proving = context_.deps.sessions->proveSessionReauth(SessionReauthPurpose::keys, std::move(authHash),
                                                                  userID, vaultKey);
        (void)co_await std::move(proving);
    } catch (const CancelledError&) {
        cancelled = true;
    } catch (...) {
        error = std::current_exception();
    }
    co_await resumeOn(context_.queue);
    if (cancelled) throw CancelledError();
    if (error) {
        EnrollmentContext::reauthLogger().notice("Key columns: no keys window was opened: {}",
                                                 {pub(AccountReauthFlow::reauthFailureKind(error))});
    }
    co_return error;
}

Task<void> AccountRekeyFlow::writePasswordColumns(AccountProfile columns, std::string userID, std::string accessToken) {
    co_await resumeOn(context_.queue);
    std::exception_ptr failure;
    try {
        auto writing = context_.deps.profiles->updatePasswordColumns(std::move(columns.protectedVaultKey),
                                                                     std::move(columns.kdfParams), columns.keyEpoch,
                                                                     std::move(userID), std::move(accessToken));
        co_await std::move(writing);
    } catch (...) {
        failure = std::current_exception();
    }
    co_await resumeOn(context_.queue);
    if (!failure) co_return;
    if (accountAuthFailureIs(failure, AccountAuthError::Code::reauthRequired)) {
        // The service no longer honours the window: the record of it goes too.
        auto dropping = context_.deps.sessions->dropReauthWindow(SessionReauthPurpose::keys);
        co_await std::move(dropping);
        co_await resumeOn(context_.queue);
    }
    std::rethrow_exception(failure);
}

Task<std::exception_ptr> AccountRekeyFlow::setFirstSignInPassword(std::string authHash, std::string userID) {
    std::exception_ptr failure;
    try {
        auto changing = changeSignInPassword(std::move(authHash), std::nullopt, std::move(userID));
        co_await std::move(changing);
    } catch (...) {
        failure = std::current_exception();
    }
    co_await resumeOn(context_.queue);
    if (accountAuthFailureIs(failure, AccountAuthError::Code::passwordUnchanged)) failure = nullptr;
    co_return failure;
}

Task<void> AccountRekeyFlow::changeSignInPassword(std::string newAuthHash, std::optional<std::string> currentAuthHash,
                                                  std::string userID) {
    co_await resumeOn(context_.queue);
    std::exception_ptr failure;
    try {
        auto updating = context_.deps.sessions->updatePassword(std::move(newAuthHash), std::move(currentAuthHash),
                                                               std::move(userID));
        co_await std::move(updating);
    } catch (const AccountAuthError& error) {
        if (error.code() == AccountAuthError::Code::passwordRejected && error.message()) {
            // The screens show the service's text: without the white space around it.
            std::string trimmed = Text::trimmingSpacesAndNewlines(*error.message());
            failure = std::make_exception_ptr(AccountAuthError::passwordRejected(
                trimmed.empty() ? std::nullopt : std::optional<std::string>(std::move(trimmed))));
        } else {
            failure = std::current_exception();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    co_await resumeOn(context_.queue);
    if (failure) std::rethrow_exception(failure);
}

Task<std::optional<std::string>> AccountRekeyFlow::changePassword(std::string email, std::string currentPassword,
                                                                  std::string newPassword) {
    co_await resumeOn(context_.queue);
    if (!context_.capabilityEnabled) throw AccountAuthError::accountCapabilityDisabled();
    auto turning = context_.deps.sessions->beginKeyChange();
    AccountSessionManager::KeyChangeTurn turn = co_await std::move(turning);
    co_await resumeOn(context_.queue);
    auto rekeying = rekeyPassword(std::move(email), std::move(currentPassword), std::move(newPassword), false);
    std::optional<std::string> result = co_await std::move(rekeying);
    co_await resumeOn(context_.queue);
    co_return result;
}

Task<std::optional<std::string>> AccountRekeyFlow::rekeyPassword(std::string email, std::string currentPassword,
                                                                 std::string newPassword, bool onlyUpgrade) {
    co_await resumeOn(context_.queue);
    if (!context_.capabilityEnabled) throw AccountAuthError::accountCapabilityDisabled();
    auto identifying = context_.deps.sessions->identity();
    const AccountSessionIdentity identity = co_await std::move(identifying);
    co_await resumeOn(context_.queue);
    const std::string& userID = identity.userID;
    const std::string& accessToken = identity.accessToken;

    auto fetching = context_.deps.profiles->fetch(userID, accessToken);
    const std::optional<AccountProfile> profile = co_await std::move(fetching);
    co_await resumeOn(context_.queue);
    if (!profile) throw AccountAuthError::notSignedIn();
    if (!profile->protectedVaultKey) throw AccountCryptoError(AccountCryptoError::Code::passwordNotEnrolled);

    // A version-1 account gets its pending Secret Key here, before anything is sent.
    const PasswordChangeSecretKeys secretKeys = context_.secretKeyCustody->passwordChangeSecretKeys(
        SecretKeyProfileFacts{profile->isPasswordless(), profile->kdfParams}, email);
    if (onlyUpgrade && !secretKeys.upgrading) co_return secretKeys.newKey;

    std::optional<PasswordKeys> current;
    if (secretKeys.old) {
        current = context_.deriveMasterV2(email, currentPassword, *secretKeys.old);
    } else {
        current = context_.deriveMaster(email, currentPassword);
    }
    const PasswordKeys next = context_.deriveMasterV2(email, newPassword, secretKeys.newKey);
    const SymmetricKey currentKEK = current->kek();
    const SymmetricKey newKEK = next.kek();
    const std::string currentAuthHash = current->params.version >= 2
                                            ? AccountCrypto::authHashStringV2(current->masterKey)
                                            : AccountCrypto::authHashString(current->masterKey);
    const std::string newAuthHash = AccountCrypto::authHashStringV2(next.masterKey);
    current.reset();

    bool resumed = false;
    std::optional<SymmetricKey> vaultKey = rekeyOpened(*profile->protectedVaultKey, currentKEK, userID);
    if (!vaultKey) {
        // Opened by the new keys only: an earlier run with these passwords wrote the columns.
        vaultKey = rekeyOpened(*profile->protectedVaultKey, newKEK, userID);
        if (!vaultKey) throw AccountCryptoError::unwrapFailed();
        resumed = true;
    }

    std::exception_ptr windowError;
    if (!resumed) {
        const std::uint32_t epoch = profile->keyEpoch + 1; // wraps to 0 after 4294967295
        AccountProfile columns;
        columns.protectedVaultKey = AccountCrypto::wrapVaultKey(*vaultKey, newKEK, userID, epoch);
        columns.kdfParams = next.params;
        columns.keyEpoch = epoch;

        auto opening = openKeysWindow(*vaultKey, userID, *profile, accessToken, currentAuthHash);
        windowError = co_await std::move(opening);
        co_await resumeOn(context_.queue);

        std::exception_ptr writeFailure;
        try {
            auto writing = writePasswordColumns(std::move(columns), userID, accessToken);
            co_await std::move(writing);
        } catch (...) {
            writeFailure = std::current_exception();
        }
        co_await resumeOn(context_.queue);
        if (writeFailure) {
            // No restoring write: a write that landed all the same is recognised by the next run.
            if (accountAuthFailureIs(writeFailure, AccountAuthError::Code::reauthRequired) && windowError) {
                std::rethrow_exception(windowError);
            }
            std::rethrow_exception(writeFailure);
        }
    }

    std::exception_ptr passwordFailure;
    try {
        auto changing = changeSignInPassword(newAuthHash, currentAuthHash, userID);
        co_await std::move(changing);
    } catch (...) {
        passwordFailure = std::current_exception();
    }
    co_await resumeOn(context_.queue);
    if (accountAuthFailureIs(passwordFailure, AccountAuthError::Code::passwordUnchanged)) passwordFailure = nullptr;

    if (passwordFailure && resumed &&
        accountAuthFailureIs(passwordFailure, AccountAuthError::Code::invalidCredentials)) {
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
        co_await resumeOn(context_.queue);
        if (!confirmation || accountAuthFailureIs(confirmation, AccountAuthError::Code::passwordUnchanged)) {
            passwordFailure = nullptr;
        }
    }

    if (passwordFailure) {
        if (resumed) std::rethrow_exception(passwordFailure);
        // The sign-in password is still the old one: the old columns go back, so that the wrap and
        // the sign-in password stay in step.
        bool openWindow = !windowError;
        if (openWindow) {
            auto asking = context_.deps.sessions->holdsReauthWindow(SessionReauthPurpose::keys, userID);
            openWindow = !co_await std::move(asking);
            co_await resumeOn(context_.queue);
        }
        if (openWindow) {
            try {
                auto reopening = openKeysWindow(*vaultKey, userID, *profile, accessToken, currentAuthHash);
                (void)co_await std::move(reopening);
            } catch (const CancelledError&) {
                // The restoring write is sent all the same: it only puts back what was there.
            }
            co_await resumeOn(context_.queue);
        }
        std::exception_ptr restoreFailure;
        try {
            auto restoring = writePasswordColumns(*profile, userID, accessToken);
            co_await std::move(restoring);
        } catch (...) {
            restoreFailure = std::current_exception();
        }
        co_await resumeOn(context_.queue);
        if (restoreFailure) {
            context_.logger.error(
                "Password change: the earlier key columns were not written back; the next change with "
                "the same passwords finishes it: {}",
                {pub(AccountCommitmentRecorder::commitmentFailure(restoreFailure))});
        }
        std::rethrow_exception(passwordFailure);
    }

    if (resumed) {
        auto opening = openKeysWindow(*vaultKey, userID, *profile, accessToken, newAuthHash);
        (void)co_await std::move(opening);
        co_await resumeOn(context_.queue);
    }

    if (secretKeys.upgrading) {
        auto promoting = context_.secretKeyCustody->promotePendingSecretKey(email);
        co_await std::move(promoting);
    } else {
        auto syncing = context_.secretKeyCustody->syncCurrentSecretKeyToICloudIfAllowed(email);
        co_await std::move(syncing);
    }
    co_await resumeOn(context_.queue);

    auto holding = context_.deps.sessions->holdVaultKey(*vaultKey, userID);
    const bool held = co_await std::move(holding);
    co_await resumeOn(context_.queue);
    if (!held)
        context_.logger.notice("Password changed, but the vault key was not held: the account is no longer signed in");

    if (secretKeys.upgrading) co_return secretKeys.newKey;
    co_return std::nullopt;
}

// --- the master password added to a passwordless account ---
// A master password added to a passwordless account, and the question whether the account has one.

namespace {

// True when `kek` opens the wrap for the account to exactly `vaultKey`.
bool enrolmentWrapHolds(const AccountCrypto::WrappedKey& wrap, const SymmetricKey& kek, const std::string& userID,
                        const SymmetricKey& vaultKey) {
    try {
        return EnrollmentContext::sameKey(AccountCrypto::unwrapVaultKey(wrap, kek, userID), vaultKey);
    } catch (const AccountCryptoError&) {
        return false;
    }
}

} // namespace

Task<bool> AccountRekeyFlow::hasMasterPassword() {
    auto fetching = context_.signedInProfile();
    const std::optional<AccountProfile> profile = co_await std::move(fetching);
    co_return profile && !profile->isPasswordless();
}

Task<std::string> AccountRekeyFlow::enrollPassword(std::string password) {
    co_await resumeOn(context_.queue);
    if (!context_.capabilityEnabled) throw AccountAuthError::accountCapabilityDisabled();
    auto turning = context_.deps.sessions->beginKeyChange();
    AccountSessionManager::KeyChangeTurn turn = co_await std::move(turning);
    co_await resumeOn(context_.queue);

    auto readingKey = context_.deps.sessions->vaultKey();
    const std::optional<SymmetricKey> anyHeld = co_await std::move(readingKey);
    co_await resumeOn(context_.queue);
    if (!anyHeld) throw AccountCryptoError::unwrapFailed();
    auto identifying = context_.deps.sessions->identity();
    const AccountSessionIdentity identity = co_await std::move(identifying);
    co_await resumeOn(context_.queue);
    const std::string& userID = identity.userID;
    const std::string& accessToken = identity.accessToken;
    // Kept for the whole enrolment: this flow neither holds nor drops keys.
    const std::optional<SymmetricKey> vaultKey = context_.deps.sessions->vaultKey(userID);
    if (!vaultKey) throw AccountAuthError::notSignedIn();
    const std::string email = Text::trimmingSpacesAndNewlines(identity.email.value_or(""));
    if (email.empty()) throw AccountCryptoError(AccountCryptoError::Code::emailUnavailable);

    auto fetching = context_.deps.profiles->fetch(userID, accessToken);
    const std::optional<AccountProfile> firstRead = co_await std::move(fetching);
    co_await resumeOn(context_.queue);
    if (!firstRead) throw AccountAuthError::notSignedIn();

    const std::string secretKey = context_.secretKeyCustody->pendingSecretKey(email);
    const PasswordKeys keys = context_.deriveMasterV2(email, password, secretKey);
    const SymmetricKey kek = keys.kek();
    const std::string authHash = AccountCrypto::authHashStringV2(keys.masterKey);

    if (firstRead->isPasswordless()) {
        AccountProfile columns;
        columns.keyEpoch = firstRead->keyEpoch + 1; // wraps to 0 after 4294967295
        columns.protectedVaultKey = AccountCrypto::wrapVaultKey(*vaultKey, kek, userID, columns.keyEpoch);
        columns.kdfParams = keys.params;
        std::exception_ptr writeFailure;
        try {
            auto writing = writePasswordColumns(std::move(columns), userID, accessToken);
            co_await std::move(writing);
        } catch (...) {
            writeFailure = std::current_exception();
        }
        co_await resumeOn(context_.queue);

        // The row as the service keeps it decides, whatever the write answered.
        std::optional<AccountProfile> reread;
        bool readFailed = false;
        try {
            auto rereading = context_.deps.profiles->fetch(userID, accessToken);
            reread = co_await std::move(rereading);
        } catch (...) {
            context_.logger.error("The profile could not be read back after the master password's write ({}); the "
                                  "password counts as enrolled elsewhere",
                                  {pub(currentExceptionTypeName())});
            readFailed = true;
        }
        co_await resumeOn(context_.queue);
        const bool written = !readFailed && reread && reread->protectedVaultKey &&
                             enrolmentWrapHolds(*reread->protectedVaultKey, kek, userID, *vaultKey);
        if (!written) {
            if (writeFailure) std::rethrow_exception(writeFailure);
            throw AccountCryptoError(AccountCryptoError::Code::passwordAlreadyEnrolled);
        }

        auto settingPassword = setFirstSignInPassword(authHash, userID);
        const std::exception_ptr passwordFailure = co_await std::move(settingPassword);
        if (passwordFailure) {
            // The sign-in password stayed as it was: so does the row (for a passwordless row no
            // wrap, no parameters and the old epoch). A failed rollback leaves a row this password
            // opens, which the next enrolment with it finishes.
            try {
                auto restoring = writePasswordColumns(*firstRead, userID, accessToken);
                co_await std::move(restoring);
            } catch (...) {
                context_.logger.error("Master password not added; its key columns stay until it is added again: {}",
                                      {pub(AccountCommitmentRecorder::commitmentFailure(std::current_exception()))});
            }
            co_await resumeOn(context_.queue);
            std::rethrow_exception(passwordFailure);
        }
    } else {
        // An earlier attempt wrote the columns: only the same password and Secret Key finish it.
        if (!enrolmentWrapHolds(*firstRead->protectedVaultKey, kek, userID, *vaultKey)) {
            throw AccountCryptoError(AccountCryptoError::Code::passwordAlreadyEnrolled);
        }
        auto settingPassword = setFirstSignInPassword(authHash, userID);
        const std::exception_ptr passwordFailure = co_await std::move(settingPassword);
        if (passwordFailure) std::rethrow_exception(passwordFailure);
    }

    auto refreshing = vaultKeyCustody_.refreshBiometricWindow(userID);
    co_await std::move(refreshing);
    co_await resumeOn(context_.queue);
    // An account with a password no longer keeps its vault key in the cloud keychain (there is
    // none on this desktop: the manager's removal has nothing to remove).
    auto withdrawing = context_.deps.sessions->iCloudKeyBackup()->removeICloudCopyUnlessHeld(userID, true);
    co_await std::move(withdrawing);
    co_await resumeOn(context_.queue);

    if (!firstRead->isPasswordless()) {
        auto asking = context_.deps.sessions->holdsReauthWindow(SessionReauthPurpose::keys, userID);
        const bool holds = co_await std::move(asking);
        co_await resumeOn(context_.queue);
        if (!holds) {
            auto opening = openKeysWindow(*vaultKey, userID, *firstRead, accessToken, authHash);
            (void)co_await std::move(opening);
            co_await resumeOn(context_.queue);
        }
    }

    auto promoting = context_.secretKeyCustody->promotePendingSecretKey(email);
    co_await std::move(promoting);
    co_await resumeOn(context_.queue);
    co_return secretKey;
}

// --- the Secret Key addition ---
// The move of a password-only (version-1) account to version 2, where the key-encryption key also
// depends on a Secret Key kept on the user's computers and printed on the Emergency Kit.

Task<bool> AccountRekeyFlow::accountNeedsSecretKey() {
    co_await resumeOn(context_.queue);
    if (!context_.capabilityEnabled) co_return false;
    auto identifying = context_.deps.sessions->identity();
    const AccountSessionIdentity identity = co_await std::move(identifying);
    co_await resumeOn(context_.queue);
    auto fetching = context_.deps.profiles->fetch(identity.userID, identity.accessToken);
    const std::optional<AccountProfile> profile = co_await std::move(fetching);
    co_await resumeOn(context_.queue);
    if (!profile || profile->isPasswordless()) co_return false;
    co_return !profile->kdfParams || profile->kdfParams->version < 2;
}

Task<std::string> AccountRekeyFlow::addSecretKey(std::string email, std::string password) {
    co_await resumeOn(context_.queue);
    if (!context_.capabilityEnabled) throw AccountAuthError::accountCapabilityDisabled();
    auto turning = context_.deps.sessions->beginKeyChange();
    AccountSessionManager::KeyChangeTurn turn = co_await std::move(turning);
    co_await resumeOn(context_.queue);
    // The same password on both sides: only the Secret Key changes the keys.
    auto rekeying = rekeyPassword(email, password, password, true);
    const std::optional<std::string> secretKey = co_await std::move(rekeying);
    co_await resumeOn(context_.queue);
    // An upgrade always answers its key, and a version-2 account the one it already uses.
    if (!secretKey) throw AccountAuthError::notSignedIn();
    co_return *secretKey;
}

} // namespace velmora
