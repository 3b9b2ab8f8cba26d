/*
 * Keeps the account's vault key in memory and in the optional vaultKeyStore, and hands it out only
 * while the session belongs to the same account. The working copies, session_ and heldVaultKey_,
 * are used on queue_; setSession and setHeldVaultKey mirror them into custody_ under
 * custodyMutex_, so synchronous readers need no hop. A key arrives through holdVaultKey or
 * restorePersistedVaultKey and goes when it is dropped, or when the session ends or changes
 * account.
 */
#include "core/account/identity/AccountSessionManager.hpp"

#include "core/account/keys/PersistedVaultKeyStore.hpp"

namespace velmora {

// The held key counts only while the session is its account's.
std::optional<SymmetricKey> AccountSessionManager::boundKey() const {
    if (!heldVaultKey_ || !session_ || session_->userID != heldVaultKey_->userID) return std::nullopt;
    return heldVaultKey_->key;
}

// Returns false and keeps nothing if the account changed before this call reached queue_. The key
// is set before vaultDidUnlock is posted, so a listener that asks for it can find it.
Task<bool> AccountSessionManager::holdVaultKey(SymmetricKey key, std::string userID) {
    co_await resumeOn(queue_);
    if (!session_ || session_->userID != userID) co_return false;
    setHeldVaultKey(HeldVaultKey{key, userID});
    if (deps_.vaultKeyStore) deps_.vaultKeyStore->store(key, userID);
    postVault(vaultDidUnlock);
    co_return true;
}

Task<std::optional<SymmetricKey>> AccountSessionManager::vaultKey() {
    co_await resumeOn(queue_);
    co_return boundKey();
}

// session_ takes no lock because it stays on queue_ after construction, whereas custody_ can be
// read from other threads. Assigning session_ directly would leave those readers with the old
// account.
void AccountSessionManager::setSession(std::optional<AccountSession> session) {
    session_ = std::move(session);
    MutexLock lock(custodyMutex_);
    custody_.session = session_ ? std::optional<AccountCustodySession>(AccountCustodySession{session_->userID, session_->email})
                                : std::nullopt;
}

void AccountSessionManager::setHeldVaultKey(std::optional<HeldVaultKey> held) {
    heldVaultKey_ = std::move(held);
    MutexLock lock(custodyMutex_);
    custody_.held = heldVaultKey_;
}

// Needs no hop to queue_. setSession and setHeldVaultKey lock separately, so a reader may arrive
// between them and see one updated and the other not; checking both IDs against the request keeps
// a key from going out under another account.
std::optional<SymmetricKey> AccountSessionManager::vaultKey(const std::string& userID) {
    MutexLock lock(custodyMutex_);
    if (!custody_.held || custody_.held->userID != userID) return std::nullopt;
    if (!custody_.session || custody_.session->userID != userID) return std::nullopt;
    return custody_.held->key;
}

std::optional<AccountCustodySession> AccountSessionManager::session() {
    MutexLock lock(custodyMutex_);
    return custody_.session;
}

Task<bool> AccountSessionManager::holdsVaultKey(std::string userID) {
    co_await resumeOn(queue_);
    co_return heldVaultKey_ && heldVaultKey_->userID == userID && boundKey().has_value();
}

Task<std::optional<AccountVaultKeyBinding>> AccountSessionManager::vaultKeyBinding() {
    co_await resumeOn(queue_);
    std::optional<SymmetricKey> key = boundKey();
    if (!key) co_return std::nullopt;
    co_return AccountVaultKeyBinding{*key, heldVaultKey_->userID};
}

// Returns false and leaves the store untouched when no key is held. With keepingStoredCopy true,
// restorePersistedVaultKey can bring the key back later.
Task<bool> AccountSessionManager::dropVaultKey(bool keepingStoredCopy) {
    co_await resumeOn(queue_);
    if (!heldVaultKey_) co_return false;
    const std::string userID = heldVaultKey_->userID;
    setHeldVaultKey(std::nullopt);
    if (!keepingStoredCopy && deps_.vaultKeyStore) deps_.vaultKeyStore->remove(userID);
    co_return true;
}

Task<PersistedVaultKeyRestore> AccountSessionManager::restorePersistedVaultKey(VaultKeyCommitmentSource commitments) {
    co_await resumeOn(queue_);
    using Kind = PersistedVaultKeyRestore::Kind;
    if (!deps_.vaultKeyStore) co_return PersistedVaultKeyRestore{Kind::notConfigured, {}};
    // Checked before the sweep: an unreadable session leaves session_ empty, and the sweep would
    // then run as though nobody were signed in.
    if (sessionLoadFailed_) {
        co_return PersistedVaultKeyRestore{Kind::unreadable,
                                           PersistedVaultKeyFault::of(PersistedVaultKeyFault::Kind::sessionUnreadable)};
    }
    const std::optional<std::string> userID =
        session_ ? std::optional<std::string>(session_->userID) : std::nullopt;
    // A nullopt result leaves the flag down, so the next call sweeps again; after one result with
    // a count it is not repeated. Signed out with a count of 2, the wrapping key is destroyed as
    // well; with 0 it is left alone.
    if (!launchSweepDone_) {
        const auto swept = deps_.vaultKeyStore->sweep(userID);
        if (swept) {
            launchSweepDone_ = true;
            if (!userID) {
                if (*swept > 0) deps_.vaultKeyStore->destroyWrappingKey();
                co_return PersistedVaultKeyRestore{Kind::signedOut, {}};
            }
        }
    }
    if (!userID) co_return PersistedVaultKeyRestore{Kind::signedOut, {}};
    if (heldVaultKey_ && heldVaultKey_->userID == *userID) co_return PersistedVaultKeyRestore{Kind::alreadyUnlocked, {}};

    PersistedVaultKeyRead read = deps_.vaultKeyStore->load(*userID);
    switch (read.kind) {
    case PersistedVaultKeyRead::Kind::found:
        setHeldVaultKey(HeldVaultKey{*read.key, *userID});
        logger_.notice("Account Vault Key restored from this computer");
        postVault(vaultDidUnlock);
        if (commitments.recordIfMissing) commitments.recordIfMissing(*read.key, *userID);
        co_return PersistedVaultKeyRestore{Kind::restored, {}};
    case PersistedVaultKeyRead::Kind::unreadable:
        // The cloud keychain copy this could fall back on does not exist here: the account stays
        // locked and the stored copy is left in place.
        logger_.error("Account stays locked: this computer's Vault Key copy could not be used");
        co_return PersistedVaultKeyRestore{Kind::unreadable, read.fault};
    case PersistedVaultKeyRead::Kind::absent:
        break;
    }
    co_return PersistedVaultKeyRestore{Kind::nothingStored, {}};
}

Task<void> AccountSessionManager::eraseStoredVaultKeys() {
    co_await resumeOn(queue_);
    eraseStoredCopies(session_ ? std::optional<std::string>(session_->userID) : std::nullopt);
}

// Doubt counts as loss: a nullopt list of IDs gives deletesStoredKey, just as a list with one ID
// does, while an empty list gives none.
Task<StoredVaultKeyErasureImpact> AccountSessionManager::vaultKeyErasureImpact() {
    co_await resumeOn(queue_);
    if (session_) co_return StoredVaultKeyErasureImpact::locksSignedInAccount;
    if (sessionLoadFailed_) co_return StoredVaultKeyErasureImpact::deletesStoredKey;
    if (!deps_.vaultKeyStore) co_return StoredVaultKeyErasureImpact::none;
    const auto stored = deps_.vaultKeyStore->storedUserIDs();
    if (!stored || !stored->empty()) co_return StoredVaultKeyErasureImpact::deletesStoredKey;
    co_return StoredVaultKeyErasureImpact::none;
}

Task<void> AccountSessionManager::updatePassword(std::string newAuthHash, std::optional<std::string> currentAuthHash,
                                                std::string expectedUserID) {
    co_await resumeOn(queue_);
    Task<std::string> tokenCall = currentAccessToken(false);
    std::string token = co_await std::move(tokenCall);
    co_await resumeOn(queue_);
    // The account may have changed during the token wait. Nothing suspends between this check and
    // the hand-over of the token, so the new hash goes out with the expected account's token.
    if (!session_ || session_->userID != expectedUserID || session_->accessToken != token) {
        throw AccountAuthError::notSignedIn();
    }
    Task<void> call = deps_.auth->updatePassword(std::move(token), std::move(newAuthHash), std::move(currentAuthHash));
    co_await std::move(call);
}

void AccountSessionManager::eraseStoredCopies(const std::optional<std::string>& userID) {
    if (!deps_.vaultKeyStore) return;
    if (userID) deps_.vaultKeyStore->remove(*userID);
    deps_.vaultKeyStore->sweep(std::nullopt);
    deps_.vaultKeyStore->destroyWrappingKey();
}

// Unlike eraseStoredCopies, this removes by name and does no sweep. The wrapping key is destroyed
// even for an empty set, so persist calls it only when there is an account to forget.
void AccountSessionManager::forgetStoredVaultKeys(const std::set<std::string>& userIDs) {
    if (!deps_.vaultKeyStore) return;
    for (const std::string& userID : userIDs) deps_.vaultKeyStore->remove(userID);
    deps_.vaultKeyStore->destroyWrappingKey();
}

} // namespace velmora
