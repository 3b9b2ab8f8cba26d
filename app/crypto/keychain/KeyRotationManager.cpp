/*
 * Holds the active master key, caches older versions, and loads or creates the key in the
 * keychain. Public calls that need the key first run ensureFirstLoad(), which loads it once. A
 * load has two halves: resolveActiveKey() talks to the keychain and returns a key or a failure
 * without changing the key state, and commitLoadLocked() applies that result under initLock_. The
 * split lets the retries do the slow half without the lock.
 */
#include "app/crypto/keychain/KeyRotationManager.hpp"

#include "app/crypto/EncryptionError.hpp"
#include "app/crypto/keychain/KeychainError.hpp"
#include "app/crypto/keychain/KeychainManager.hpp"
#include "app/crypto/keychain/MasterKeyAuditSink.hpp"
#include "platform/foundation/Text.hpp"

#include <exception>
#include <utility>

namespace velmora {

namespace {

bool isMigratableKeyId(const std::string& keyId) {
    return keyId == KeyRotationManager::initialKeyId || keyId.starts_with("key-");
}

Bytes keyBytes(const SymmetricKey& key) {
    return key.withUnsafeBytes([](std::span<const std::uint8_t> bytes) { return Bytes(bytes.begin(), bytes.end()); });
}

} // namespace

KeyRotationManager::KeyRotationManager(KeychainManager& keychain, bool usesInMemoryKey, NowFunction now,
                                       AuditSink auditSink)
    : keychain_(keychain), now_(std::move(now)), auditSink_(std::move(auditSink)) {
    // The handler captures copies of the sink and the clock, not this, so it does not depend on
    // the manager's lifetime.
    keychain_.setKeyConflictHandler([sink = auditSink_, now = now_](const std::string& account, KeyConflict conflict) {
        sink(conflictEvent(account, conflict, now()));
    });
    keyVersion_ = {initialKeyId, now_()};
    if (usesInMemoryKey) {
        SymmetricKey key = SymmetricKey::random(256);
        knownKeys_.insert_or_assign(initialKeyId, key);
        activeKey_ = std::move(key);
        logger_.debug("Test mode: using in-memory encryption key");
        // Marks the first load as done, so ensureFirstLoad() does not go to the keychain in this
        // mode.
        keychainInitialized_ = true;
    }
}

KeyRotationManager::~KeyRotationManager() = default;

bool KeyRotationManager::isTestingMode() { return KeychainManager::isTestingMode(); }

KeyRotationManager& KeyRotationManager::shared() {
    static KeyRotationManager instance(KeychainManager::shared(), KeychainManager::shared().usesInMemoryStore(),
                                       KeychainManager::systemNow,
                                       MasterKeyAuditSink::shared().function());
    return instance;
}

// The lock is held for the whole load, so callers that arrive meanwhile wait and then see its
// result.
void KeyRotationManager::ensureFirstLoad() {
    MutexLock guard(initLock_);
    if (keychainInitialized_) return;
    // Set whatever the outcome: a failed load is not repeated here, only by the retry methods.
    keychainInitialized_ = true;
    loadActiveKeyFromKeychainLocked(true);
}

bool KeyRotationManager::prepareActiveKey() {
    ensureFirstLoad();
    MutexLock guard(initLock_);
    return activeKey_.has_value();
}

// Key and id are copied under one lock, so they belong together even if a load commits at the same
// moment.
KeyMaterial KeyRotationManager::currentKeyMaterial() {
    ensureFirstLoad();
    MutexLock guard(initLock_);
    if (!activeKey_) throw EncryptionError(EncryptionError::Code::keyNotAvailable);
    return {*activeKey_, currentKeyId_};
}

// Reads an atomic copy of the state without initLock_, so it does not wait while a first load
// holds that lock, and it starts no load itself.
bool KeyRotationManager::isActiveKeyUnavailable() const { return unavailable_.load(); }

KeyRotationManager::KeyVersion KeyRotationManager::keyVersion() const {
    MutexLock guard(initLock_);
    return keyVersion_;
}

std::string KeyRotationManager::currentKeyId() const {
    MutexLock guard(initLock_);
    return currentKeyId_;
}

// Looks in order at the active key, the cached versions, the ids known to be absent, and last the
// keychain. The result is nullopt only when there is no active key; for a version that cannot be
// found or read the active key is returned, so a result does not prove that the version exists.
std::optional<SymmetricKey> KeyRotationManager::getEncryptionKey(const std::string& keyId) {
    ensureFirstLoad();
    MutexLock guard(initLock_);
    if (!activeKey_) return std::nullopt;
    if (keyId == currentKeyId_ || keyId == currentIdAlias) return activeKey_;
    if (const auto known = knownKeys_.find(keyId); known != knownKeys_.end()) return known->second;
    if (versionsKnownAbsent_.contains(keyId)) return activeKey_;

    std::optional<Bytes> stored;
    try {
        stored = keychain_.retrieveKeyDataSEWrapped(account(keyId), false, false, isMigratableKeyId(keyId));
    } catch (const std::exception& error) {
        logger_.error("SE-wrapped key for version '{}' present but unwrap failed: {}", {priv(keyId), priv(error.what())});
        // The id is not marked absent, because the item exists and a later call may succeed in
        // unwrapping it.
        return activeKey_;
    }
    if (stored && !stored->empty()) {
        try {
            SymmetricKey key(*stored);
            knownKeys_.insert_or_assign(keyId, key);
            return key;
        } catch (const std::exception& error) {
            // Bytes of a length no key has: the item is not a key we can use.
            logger_.error("SE-wrapped key for version '{}' present but unwrap failed: {}",
                          {priv(keyId), priv(error.what())});
            return activeKey_;
        }
    }
    // Keeps the set bounded by emptying it when full. Forgetting an id costs only one more
    // keychain lookup.
    if (versionsKnownAbsent_.size() >= maxVersionsKnownAbsent) versionsKnownAbsent_.clear();
    versionsKnownAbsent_.insert(keyId);
    logger_.info("Key version '{}' not found; falling back to active key", {priv(keyId)});
    return activeKey_;
}

bool KeyRotationManager::isActiveKeyEnclaveWrapped() {
    ensureFirstLoad();
    std::string keyId;
    {
        // The lock covers just the check and the copy of the id; the keychain is asked after it is
        // released.
        MutexLock guard(initLock_);
        if (isUnavailableLocked()) return false;
        keyId = currentKeyId_;
    }
    return keychain_.isKeyEnclaveWrapped(account(keyId));
}

std::optional<bool> KeyRotationManager::isActiveKeyInLoginKeychain() {
    ensureFirstLoad();
    std::string keyId;
    {
        MutexLock guard(initLock_);
        // Nullopt means that no answer can be given now, which differs from false, a key stored
        // elsewhere.
        if (isUnavailableLocked()) return std::nullopt;
        keyId = currentKeyId_;
    }
    return keychain_.isKeyInLoginKeychain(account(keyId));
}

// The caller holds initLock_.
void KeyRotationManager::loadActiveKeyFromKeychainLocked(bool resolveCurrentKeyIdFromPointer) {
    commitLoadLocked(resolveActiveKey(currentKeyId_, resolveCurrentKeyIdFromPointer, false, true));
    // A first load that fails for a reason other than the user's cancel earns one automatic retry.
    // If that fails too, the budget stays spent until a lock and an unlock renew it.
    if (!activeKey_ && keyLoadFailedAt_ && !lastFailureWasUserCanceled_) autoRetryBudget_ = true;
}

// Turns exceptions into a LoadFailure, so the retry methods go on to clear their in-flight flags
// after a failed attempt.
KeyRotationManager::LoadResult KeyRotationManager::resolveActiveKey(const std::string& startingKeyId,
                                                                    bool resolvePointer, bool allowingUserInteraction,
                                                                    bool forcingNonInteractiveContext) {
    try {
        return resolveOrThrow(startingKeyId, resolvePointer, allowingUserInteraction, forcingNonInteractiveContext);
    } catch (const KeychainError& error) {
        // Only an authentication failure with the cancel status counts as the user's refusal,
        // which stops automatic retries.
        const bool canceled = error.code() == KeychainError::Code::authenticationFailed &&
                              error.status() == std::optional<OSStatus>(errSec::userCanceled);
        return LoadFailure{error.what(), canceled};
    } catch (const std::exception& error) {
        return LoadFailure{error.what(), false};
    }
}

// Follows the stored pointer to a key id, loads that key, and generates one only when the lookup
// answers that nothing is there. A lookup that throws leaves before the generation, so an
// unreachable keychain is not taken for an empty one and no new key takes the place of an existing
// one.
KeyRotationManager::ResolvedActiveKey KeyRotationManager::resolveOrThrow(const std::string& startingKeyId,
                                                                         bool resolvePointer,
                                                                         bool allowingUserInteraction,
                                                                         bool forcingNonInteractiveContext) {
    std::string keyId = startingKeyId;
    if (resolvePointer) {
        const auto pointer = keychain_.retrieveData(currentKeyIDStorageKey, allowingUserInteraction,
                                                    forcingNonInteractiveContext, KeychainImplementation::fileBased,
                                                    true);
        if (pointer && !pointer->empty()) {
            std::string text(pointer->begin(), pointer->end());
            // A missing, empty or non-UTF-8 pointer leaves the starting id in use.
            if (Text::isValidUtf8(text)) keyId = std::move(text);
        }
    }

    const std::string keyAccount = account(keyId);
    const auto stored =
        keychain_.retrieveKeyDataSEWrapped(keyAccount, allowingUserInteraction, forcingNonInteractiveContext, true);
    // Bytes of a wrong length make the key constructor throw, so a damaged item ends as a load
    // failure and is not overwritten by a new key.
    if (stored && !stored->empty()) return {keyId, SymmetricKey(*stored), false};

    SymmetricKey key = SymmetricKey::random(256);
    // The key is stored before it is used and before the pointer is written. If storing throws,
    // the new key is dropped, so nothing can be encrypted with a key that was not saved.
    const KeyStoreOutcome outcome = keychain_.storeKeyDataSEWrapped(keyBytes(key), keyAccount, true);
    record(outcome, keyAccount);
    try {
        keychain_.storeData(Bytes(keyId.begin(), keyId.end()), currentKeyIDStorageKey, KeychainWriteMode::addOrUpdate,
                            KeychainImplementation::fileBased);
    } catch (const std::exception& error) {
        // The key itself is already stored, so a failed pointer write is logged and the load still
        // counts as a success.
        logger_.error("Stored new encryption key for id {} but not its pointer: {}", {priv(keyId), pub(error.what())});
    }
    return {keyId, std::move(key), true};
}

// The caller holds initLock_. A failure leaves the key id and cached keys untouched; a success
// clears all the failure and retry state.
void KeyRotationManager::commitLoadLocked(LoadResult result) {
    if (auto* failure = std::get_if<LoadFailure>(&result)) {
        keyLoadFailedAt_ = now_();
        unavailable_.store(isUnavailableLocked());
        lastFailureWasUserCanceled_ = failure->userCanceled;
        // A cancel withdraws any pending automatic retry, and the boundary notes grant none while
        // it is the last failure. From then on only the user's own retry asks the keychain for the
        // active key again.
        if (failure->userCanceled) autoRetryBudget_ = false;
        logger_.error(
            "Encryption key unavailable — nothing will be encrypted until the keychain answers (CLIP-917): {}",
            {pub(failure->description)});
    } else {
        auto& resolved = std::get<ResolvedActiveKey>(result);
        currentKeyId_ = resolved.keyId;
        // Copied into the cache before the next line moves the key away.
        knownKeys_.insert_or_assign(resolved.keyId, resolved.key);
        activeKey_ = std::move(resolved.key);
        keyLoadFailedAt_.reset();
        unavailable_.store(false);
        autoRetryBudget_ = false;
        sawLockSinceLastRetry_ = false;
        lastFailureWasUserCanceled_ = false;
        if (resolved.generated) {
            logger_.info("Generated and stored new encryption key for id {}", {priv(resolved.keyId)});
        } else {
            logger_.info("Loaded existing encryption key for id {}", {priv(resolved.keyId)});
        }
    }
    // Runs after a failure too, so the time is that of the last load attempt, not of the last
    // success.
    keyVersion_ = {currentKeyId_, now_()};
}

} // namespace velmora
