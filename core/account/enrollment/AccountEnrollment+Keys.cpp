/*
 * Supplies the session manager with functions that read, re-send and record an account's vault key
 * commitment and its backup setting, and tells callers whether a commitment conflict is known and
 * which Secret Key may be shown. The functions that reach the service get a token from the session
 * manager and then use the profile store; when that fails they log it and answer with a value
 * instead of throwing. Recording runs in the background through a shared record that lets a newer
 * request cancel an older one. The methods at the end run on the context's queue and check state
 * again after waiting.
 */
#include "core/account/enrollment/AccountEnrollment.hpp"
#include "core/account/enrollment/AccountCommitmentRecorder.hpp"

#include "core/account/keys/AccountCrypto.hpp"
#include "core/account/keys/AccountSecretKey.hpp"
#include "core/account/keys/AccountSecretKeyError.hpp"
#include "core/account/keys/AccountSecretKeyStore.hpp"
#include "core/account/profile/AccountProfile.hpp"
#include "core/account/profile/AccountProfileStore.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/runtime/ResumeOn.hpp"

namespace velmora {

namespace {

// Built on first use, which C++ makes thread-safe. The free coroutines below share it because they
// have no facade whose logger they could use.
const Logger& keyCustodyFacadeLogger() {
    static const Logger logger("AccountEnrollment");
    return logger;
}

// The session manager the commitment source works for; notSignedIn once it is gone.
std::shared_ptr<AccountSessionManager> commitmentSessions(const std::weak_ptr<AccountSessionManager>& weak) {
    // The returned shared pointer keeps the manager alive for as long as the caller holds it, also
    // across awaits.
    auto sessions = weak.lock();
    if (!sessions) throw AccountAuthError::notSignedIn();
    return sessions;
}

// What the account's profile says of its commitment and of the key backup setting.
Task<VaultKeyCommitmentLookup> lookUpCommitment(std::weak_ptr<AccountSessionManager> weakSessions,
                                                std::shared_ptr<AccountProfileStore> profiles, std::string userID) {
    using Lookup = VaultKeyCommitmentLookup;
    // The answer depends on the order of the checks below: no row, then an unreadable setting,
    // then backup off, then no commitment, and only then whether the backup may be served.
    std::optional<AccountProfile> profile;
    try {
        const auto sessions = commitmentSessions(weakSessions);
        auto tokenCall = sessions->currentAccessToken(false, userID);
        const std::string token = co_await std::move(tokenCall);
        auto fetching = profiles->fetch(userID, token);
        profile = co_await std::move(fetching);
    } catch (...) {
        keyCustodyFacadeLogger().notice("Account key commitment could not be read: {}",
                                        {pub(AccountCommitmentRecorder::commitmentFailure(std::current_exception()))});
        co_return Lookup{Lookup::Unavailable{}};
    }
    // The read succeeded and there is no row, which is a different answer from Unavailable, where
    // nothing is known.
    if (!profile) co_return Lookup{Lookup::NoVault{}};
    // An absent setting is not taken to mean that backup is on; the lookup stays undecided
    // instead.
    if (!profile->iCloudKeyBackupOff) {
        keyCustodyFacadeLogger().notice(
            "Account iCloud key backup setting could not be read: the profile does not carry it");
        co_return Lookup{Lookup::Unavailable{}};
    }
    // Only an account whose commitment was written with its first row, that has no password and
    // never had one, may be served from the backup.
    const bool servable = profile->vaultKeyCommitment && profile->vaultKeyCommitmentOrigin == "insert" &&
                          profile->isPasswordless() && profile->neverHadPassword;
    // Backup off wins over the commitment but still reports whether the account would qualify. A
    // passwordless row with origin "insert" that never had a password gives BackupOff with true;
    // with another origin it gives BackupOff with false, and with backup on it would be
    // NotServable.
    if (*profile->iCloudKeyBackupOff) co_return Lookup{Lookup::BackupOff{servable}};
    if (!profile->vaultKeyCommitment) co_return Lookup{Lookup::Uncommitted{}};
    if (servable) co_return Lookup{Lookup::Committed{*profile->vaultKeyCommitment}};
    co_return Lookup{Lookup::NotServable{*profile->vaultKeyCommitment}};
}

Task<bool> resendBackupOff(std::weak_ptr<AccountSessionManager> weakSessions,
                           std::shared_ptr<AccountProfileStore> profiles, std::string userID) {
    try {
        const auto sessions = commitmentSessions(weakSessions);
        auto tokenCall = sessions->currentAccessToken(false, userID);
        const std::string token = co_await std::move(tokenCall);
        auto sending = profiles->setICloudKeyBackupOff(userID, token);
        co_await std::move(sending);
    } catch (...) {
        keyCustodyFacadeLogger().error("Account iCloud key backup setting not re-sent: {}",
                                       {pub(AccountCommitmentRecorder::commitmentFailure(std::current_exception()))});
        // The failure is reported as false and not thrown, so the caller can tell that the setting
        // still has to be sent.
        co_return false;
    }
    keyCustodyFacadeLogger().notice("Account iCloud key backup setting re-sent: off");
    co_return true;
}

// The background half of recordIfMissing: reads what the account holds, then records the
// commitment over it, unless a newer request cancelled this one before its write.
Task<void> recordMissingCommitment(std::string commitment, std::string userID,
                                   std::weak_ptr<AccountSessionManager> weakSessions,
                                   std::shared_ptr<AccountProfileStore> profiles,
                                   std::shared_ptr<VaultKeyCommitmentLedger> ledger, CancellationToken cancelled) {
    // Declared outside the try block because the recording after it needs all three. The strong
    // pointer also keeps the session manager alive until the write is done.
    std::shared_ptr<AccountSessionManager> sessions;
    std::string token;
    std::optional<AccountProfile> profile;
    try {
        sessions = commitmentSessions(weakSessions);
        auto tokenCall = sessions->currentAccessToken(false, userID);
        token = co_await std::move(tokenCall);
        auto fetching = profiles->fetch(userID, token);
        profile = co_await std::move(fetching);
    } catch (...) {
        keyCustodyFacadeLogger().error("Account key commitment not recorded: {}",
                                       {pub(AccountCommitmentRecorder::commitmentFailure(std::current_exception()))});
        co_return;
    }
    // The token is looked at once, after the reads and right before the recording, so a request
    // cancelled in the meantime writes nothing. Without a row there is nothing to record the
    // commitment in.
    if (!profile || cancelled.isCancelled()) co_return;
    // The commitment read a moment ago goes along, so the recorder is told what the account
    // already holds.
    auto recording = AccountCommitmentRecorder::recordCommitment(std::move(commitment), std::move(userID),
                                                         profile->vaultKeyCommitment, std::move(token),
                                                         std::move(profiles), std::move(ledger), std::move(sessions));
    co_await std::move(recording);
}

// The canonical form of a validated Secret Key entry of the address; none when it does not parse.
std::optional<std::string> canonicalShownKey(const std::string& key, const std::string& email) {
    // Turning a parse error into an empty value lets callers compare keys as plain optionals.
    try {
        return AccountSecretKey::normalized(key, email);
    } catch (const AccountSecretKeyError&) {
        return std::nullopt;
    }
}

} // namespace

VaultKeyCommitmentSource AccountEnrollment::vaultKeyCommitments() {
    // The functions hold the collaborators, never this facade: the session manager calls them on
    // its own queue, and the background write may outlive the facade.
    const std::weak_ptr<AccountSessionManager> sessions = context_.deps.sessions;
    // The stores are held strongly, the session manager only weakly: these functions are made for
    // that manager, and a strong pointer back to it could keep it alive through its own callbacks.
    const std::shared_ptr<AccountProfileStore> profiles = context_.deps.profiles;
    const std::shared_ptr<VaultKeyCommitmentLedger> ledger = context_.deps.commitmentLedger;
    const std::shared_ptr<PendingCommitmentRecord> record = context_.pendingCommitmentRecord;

    VaultKeyCommitmentSource source;
    // Without a ledger no conflict can be known, and the answer is false.
    source.isConflicted = [ledger](const std::string& userID) { return ledger && ledger->hasConflict(userID); };
    // This lambda is not a coroutine itself. It copies its captures into the parameters of
    // lookUpCommitment, so the running task does not depend on the lambda staying alive.
    source.lookup = [sessions, profiles](std::string userID) {
        return lookUpCommitment(sessions, profiles, std::move(userID));
    };
    source.resendOff = [sessions, profiles](std::string userID) {
        return resendBackupOff(sessions, profiles, std::move(userID));
    };
    source.recordIfMissing = [sessions, profiles, ledger, record](const SymmetricKey& vaultKey,
                                                                  const std::string& userID) {
        std::optional<std::string> commitment = AccountCrypto::vaultKeyCommitment(vaultKey, userID);
        if (!commitment) {
            keyCustodyFacadeLogger().error("Account key commitment not recorded: the Vault Key is not 256 bits");
            return;
        }
        // Skips the token, the fetch and the write when this exact commitment is already
        // confirmed. A different commitment for the same user does not match and goes on.
        if (ledger && ledger->isConfirmed(userID, *commitment)) return;
        // Only the commitment is captured, never the vault key, so the key does not live on in the
        // background task.
        record->start([commitment = std::move(*commitment), userID, sessions, profiles,
                       ledger](CancellationToken cancelled) {
            return recordMissingCommitment(commitment, userID, sessions, profiles, ledger, std::move(cancelled));
        });
    };
    return source;
}

Task<bool> AccountEnrollment::vaultKeyCommitmentConflict() {
    co_await resumeOn(context_.queue);
    // A disabled capability answers false here, whereas currentSecretKey throws for it.
    if (!context_.capabilityEnabled || !context_.deps.commitmentLedger) co_return false;
    auto asking = context_.deps.sessions->currentUserID();
    const std::optional<std::string> userID = co_await std::move(asking);
    co_await resumeOn(context_.queue);
    co_return userID && context_.deps.commitmentLedger->hasConflict(*userID);
}

// Does the local checks first and contacts the service only when there is a key worth showing. An
// empty result means that no key can be shown now; a failing identity or profile request throws.
Task<std::optional<std::pair<std::string, std::string>>> AccountEnrollment::currentSecretKey() {
    co_await resumeOn(context_.queue);
    if (!context_.capabilityEnabled) throw AccountAuthError::accountCapabilityDisabled();
    const std::optional<AccountCustodySession> session = context_.deps.sessions->session();
    if (!session) co_return std::nullopt;
    if (!context_.deps.sessions->vaultKey(session->userID)) co_return std::nullopt;
    const std::string sessionEmail = Text::trimmingSpacesAndNewlines(session->email.value_or(""));
    if (sessionEmail.empty()) co_return std::nullopt;
    const std::optional<std::string> stored = context_.deps.secretKeys->current(sessionEmail);
    if (!stored) co_return std::nullopt;
    // Kept in canonical form because the entry is read again after the awaits and compared with
    // this one.
    const std::optional<std::string> candidate = canonicalShownKey(*stored, sessionEmail);
    if (!candidate) co_return std::nullopt;

    auto identifying = context_.deps.sessions->identity();
    const AccountSessionIdentity identity = co_await std::move(identifying);
    co_await resumeOn(context_.queue);
    // The session was read before the wait, the identity after it. If the user differs, the key
    // found above belongs to another account.
    if (identity.userID != session->userID) co_return std::nullopt;
    auto fetching = context_.deps.profiles->fetch(identity.userID, identity.accessToken);
    const std::optional<AccountProfile> profile = co_await std::move(fetching);
    co_await resumeOn(context_.queue);
    // Only a profile whose password keys use a Secret Key qualifies: version 1 gives nothing,
    // version 2 goes on.
    if (!profile || profile->isPasswordless() || !profile->kdfParams || profile->kdfParams->version <= 1) {
        co_return std::nullopt;
    }

    // The account may have locked, signed out, changed or got another key while this waited.
    if (!context_.deps.sessions->vaultKey(identity.userID)) co_return std::nullopt;
    const std::string email = Text::trimmingSpacesAndNewlines(identity.email.value_or(""));
    // Compares the login salts and not the text of the addresses, so two spellings that yield the
    // same salt still count as one account.
    if (email.empty() || AccountCrypto::loginSalt(email) != AccountCrypto::loginSalt(sessionEmail)) {
        co_return std::nullopt;
    }
    const std::optional<std::string> again = context_.deps.secretKeys->current(email);
    // Both sides are canonical, so the same key stored in another spelling still matches. An entry
    // that no longer parses becomes empty and differs from the candidate.
    if (!again || canonicalShownKey(*again, email) != candidate) co_return std::nullopt;
    co_return std::make_pair(email, *candidate);
}

} // namespace velmora
