// A master password added to a passwordless account, and the question whether the account has one.
#include "core/account/enrollment/AccountEnrollment.hpp"
#include "core/account/enrollment/AccountCommitmentRecorder.hpp"

#include "core/account/AccountFlowErrors.hpp"
#include "core/account/keys/AccountCrypto.hpp"
#include "core/account/keys/AccountCryptoError.hpp"
#include "core/account/keys/PasswordKeys.hpp"
#include "core/account/profile/AccountProfile.hpp"
#include "core/account/profile/AccountProfileStore.hpp"
#include "platform/foundation/ErrorTypeName.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/runtime/ResumeOn.hpp"

namespace velmora {

namespace {

// True when `kek` opens the wrap for the account to exactly `vaultKey`.
bool enrolmentWrapHolds(const AccountCrypto::WrappedKey& wrap, const SymmetricKey& kek, const std::string& userID,
                        const SymmetricKey& vaultKey) {
    try {
        // Opening is not enough: a wrap that opens to a different vault key gives false too.
        // Errors of other types than AccountCryptoError pass through to the caller.
        return AccountEnrollment::sameKey(AccountCrypto::unwrapVaultKey(wrap, kek, userID), vaultKey);
    } catch (const AccountCryptoError&) {
        return false;
    }
}

} // namespace

Task<bool> AccountEnrollment::hasMasterPassword() {
    co_await resumeOn(queue_);
    if (!capabilityEnabled_) throw AccountAuthError::accountCapabilityDisabled();
    auto reading = deps_.sessions->currentIdentity();
    const std::optional<AccountCustodySession> session = co_await std::move(reading);
    co_await resumeOn(queue_);
    if (!session) throw AccountAuthError::notSignedIn();
    auto fetchingToken = deps_.sessions->currentAccessToken(false, session->userID);
    const std::string token = co_await std::move(fetchingToken);
    co_await resumeOn(queue_);
    auto fetching = deps_.profiles->fetch(session->userID, token);
    const std::optional<AccountProfile> profile = co_await std::move(fetching);
    co_await resumeOn(queue_);
    // A missing row answers false, just like a passwordless one. A failed fetch throws instead, so
    // false never stands for an unanswered question.
    co_return profile && !profile->isPasswordless();
}

// Adds the password in a fixed order: key columns, read-back, sign-in password, and at the end the
// promotion of the Secret Key that is returned. A passwordless row takes the first branch; a row
// that already has password columns takes the second, which only finishes an attempt made with the
// same password and Secret Key.
Task<std::string> AccountEnrollment::enrollPassword(std::string password) {
    co_await resumeOn(queue_);
    if (!capabilityEnabled_) throw AccountAuthError::accountCapabilityDisabled();
    auto turning = deps_.sessions->beginKeyChange();
    // Held until the coroutine ends, so the reads, the writes and a possible rollback all happen
    // within one key change turn.
    AccountSessionManager::KeyChangeTurn turn = co_await std::move(turning);
    co_await resumeOn(queue_);

    auto readingKey = deps_.sessions->vaultKey();
    const std::optional<SymmetricKey> anyHeld = co_await std::move(readingKey);
    co_await resumeOn(queue_);
    if (!anyHeld) throw AccountCryptoError::unwrapFailed();
    auto identifying = deps_.sessions->identity();
    const AccountSessionIdentity identity = co_await std::move(identifying);
    co_await resumeOn(queue_);
    const std::string& userID = identity.userID;
    const std::string& accessToken = identity.accessToken;
    // Kept for the whole enrolment: this flow neither holds nor drops keys.
    const std::optional<SymmetricKey> vaultKey = deps_.sessions->vaultKey(userID);
    if (!vaultKey) throw AccountAuthError::notSignedIn();
    // The address goes into the key derivation, so surrounding spaces or newlines would give
    // different keys. An absent address becomes an empty string and is refused with the blank
    // ones.
    const std::string email = Text::trimmingSpacesAndNewlines(identity.email.value_or(""));
    if (email.empty()) throw AccountCryptoError(AccountCryptoError::Code::emailUnavailable);

    auto fetching = deps_.profiles->fetch(userID, accessToken);
    // Serves three purposes: it picks the branch, supplies the epoch to count up from, and is the
    // state a rollback writes back.
    const std::optional<AccountProfile> firstRead = co_await std::move(fetching);
    co_await resumeOn(queue_);
    if (!firstRead) throw AccountAuthError::notSignedIn();

    // An interrupted enrolment can be finished only with the Secret Key it began with, so the key
    // remains pending until the very last step promotes it.
    const std::string secretKey = secretKeyCustody_->pendingSecretKey(email);
    const PasswordKeys keys = deriveMasterV2(email, password, secretKey);
    const SymmetricKey kek = keys.kek();
    const std::string authHash = AccountCrypto::authHashStringV2(keys.masterKey);

    // The columns go first and the sign-in password second. The other way round, a failure between
    // the two would leave a sign-in password that opens no vault.
    if (firstRead->isPasswordless()) {
        AccountProfile columns;
        // The same new epoch goes into the column and into the wrap below, so that the two agree:
        // a row at epoch 1 is written with 2 in both places.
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
        co_await resumeOn(queue_);

        // The row as the service keeps it decides, whatever the write answered.
        std::optional<AccountProfile> reread;
        bool readFailed = false;
        try {
            auto rereading = deps_.profiles->fetch(userID, accessToken);
            reread = co_await std::move(rereading);
        } catch (...) {
            logger_.error("The profile could not be read back after the master password's write ({}); the "
                          "password counts as enrolled elsewhere",
                          {pub(currentExceptionTypeName())});
            readFailed = true;
        }
        co_await resumeOn(queue_);
        // Only a wrap that this password opens to this vault key counts. A write whose answer was
        // lost therefore still succeeds, while columns written by another device do not pass for
        // ours.
        const bool written = !readFailed && reread && reread->protectedVaultKey &&
                             enrolmentWrapHolds(*reread->protectedVaultKey, kek, userID, *vaultKey);
        if (!written) {
            // The write's own error is preferred. If the write reported success but the row cannot
            // be read or holds another wrap, the password counts as enrolled elsewhere.
            if (writeFailure) std::rethrow_exception(writeFailure);
            throw AccountCryptoError(AccountCryptoError::Code::passwordAlreadyEnrolled);
        }

        std::exception_ptr passwordFailure;
        try {
            auto changing = changeSignInPassword(authHash, std::nullopt, userID);
            co_await std::move(changing);
        } catch (...) {
            passwordFailure = std::current_exception();
        }
        co_await resumeOn(queue_);
        // passwordUnchanged means that the sign-in password is already this one, for instance
        // after an earlier attempt got that far, so it is treated as success and the columns stay.
        if (passwordFailure && !accountAuthFailureIs(passwordFailure, AccountAuthError::Code::passwordUnchanged)) {
            // The sign-in password stayed as it was: so does the row (for a passwordless row no
            // wrap, no parameters and the old epoch). A failed rollback leaves a row this password
            // opens, which the next enrolment with it finishes.
            try {
                auto restoring = writePasswordColumns(*firstRead, userID, accessToken);
                co_await std::move(restoring);
            } catch (...) {
                logger_.error("Master password not added; its key columns stay until it is added again: {}",
                              {pub(AccountCommitmentRecorder::commitmentFailure(std::current_exception()))});
            }
            co_await resumeOn(queue_);
            // The caller gets the reason the sign-in password was refused, whether or not the
            // rollback worked; a rollback failure is only logged.
            std::rethrow_exception(passwordFailure);
        }
    } else {
        // An earlier attempt wrote the columns: only the same password and Secret Key finish it.
        if (!enrolmentWrapHolds(*firstRead->protectedVaultKey, kek, userID, *vaultKey)) {
            throw AccountCryptoError(AccountCryptoError::Code::passwordAlreadyEnrolled);
        }
        std::exception_ptr passwordFailure;
        try {
            auto changing = changeSignInPassword(authHash, std::nullopt, userID);
            co_await std::move(changing);
        } catch (...) {
            passwordFailure = std::current_exception();
        }
        co_await resumeOn(queue_);
        // There is no rollback in this branch: the columns were there before this call, so a
        // failure leaves them for the next attempt.
        if (passwordFailure && !accountAuthFailureIs(passwordFailure, AccountAuthError::Code::passwordUnchanged)) {
            std::rethrow_exception(passwordFailure);
        }
    }

    auto refreshing = vaultKeyCustody_->refreshBiometricWindow(userID);
    co_await std::move(refreshing);
    co_await resumeOn(queue_);
    // An account with a password no longer keeps its vault key in the cloud keychain (there is
    // none on this desktop: the manager's removal has nothing to remove).
    auto withdrawing = deps_.sessions->removeICloudCopyUnlessHeld(userID, true);
    co_await std::move(withdrawing);
    co_await resumeOn(queue_);

    // Applies to the branch that found the columns already written. The result of opening the
    // window is discarded, and the steps below do not depend on it.
    if (!firstRead->isPasswordless()) {
        auto asking = deps_.sessions->holdsReauthWindow(SessionReauthPurpose::keys, userID);
        const bool holds = co_await std::move(asking);
        co_await resumeOn(queue_);
        if (!holds) {
            auto opening = openKeysWindow(*vaultKey, userID, *firstRead, accessToken, authHash);
            (void)co_await std::move(opening);
            co_await resumeOn(queue_);
        }
    }

    // Comes last, when the columns and the sign-in password are both in place. Promoting earlier
    // would make a Secret Key current for a password that might still be rolled back.
    auto promoting = secretKeyCustody_->promotePendingSecretKey(email);
    co_await std::move(promoting);
    co_await resumeOn(queue_);
    co_return secretKey;
}

} // namespace velmora
