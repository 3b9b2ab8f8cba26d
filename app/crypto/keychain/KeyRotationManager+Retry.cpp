/*
 * Decides when a failed key load may be tried again. Automatic retries spend a budget of one,
 * which a lock followed by an unlock renews; the user's retry needs no budget. Both claim an
 * in-flight flag under the lock, resolve the key without it, and commit under it again.
 */
#include "app/crypto/keychain/KeyRotationManager.hpp"

namespace velmora {

void KeyRotationManager::noteLockBoundary() {
    MutexLock guard(initLock_);
    isKnownLocked_ = true;
    if (isUnavailableLocked() && !lastFailureWasUserCanceled_) sawLockSinceLastRetry_ = true;
}

void KeyRotationManager::noteUnlockBoundary() {
    MutexLock guard(initLock_);
    isKnownLocked_ = false;
    // A lock must have been seen first. When a wake and then a screen unlock follow one lock, the
    // wake grants the retry and clears the flag, so the unlock grants no second one.
    if (sawLockSinceLastRetry_ && isUnavailableLocked() && !lastFailureWasUserCanceled_) {
        sawLockSinceLastRetry_ = false;
        autoRetryBudget_ = true;
    }
}

bool KeyRotationManager::retryActiveKeyAfterUnlockIfNeeded() {
    std::string keyId;
    {
        MutexLock guard(initLock_);
        if (activeKey_) return true;
        // Before the first load has run and failed there is nothing to retry.
        if (!keychainInitialized_ || !keyLoadFailedAt_) return false;
        if (isKnownLocked_ || !autoRetryBudget_ || autoRetryInFlight_ || userRetryInFlight_) return false;
        autoRetryBudget_ = false;
        autoRetryInFlight_ = true;
        keyId = currentKeyId_;
    }
    // The keychain work runs without the lock, so other callers are not held up.
    LoadResult result = resolveActiveKey(keyId, true, false, true);
    MutexLock guard(initLock_);
    autoRetryInFlight_ = false;
    // The lock was released meanwhile, so a key that has become active since then is kept.
    if (!activeKey_) commitLoadLocked(std::move(result));
    return activeKey_.has_value();
}

bool KeyRotationManager::retryActiveKeyLoadFromUserAction() {
    std::string keyId;
    {
        MutexLock guard(initLock_);
        if (activeKey_) return true;
        if (userRetryInFlight_ || autoRetryInFlight_) return false;
        userRetryInFlight_ = true;
        // The user's retry takes the place of the first load.
        keychainInitialized_ = true;
        keyId = currentKeyId_;
    }
    // Unlike the automatic retry, this one lets the keychain prompt the user.
    LoadResult result = resolveActiveKey(keyId, true, true, false);
    MutexLock guard(initLock_);
    userRetryInFlight_ = false;
    if (!activeKey_) commitLoadLocked(std::move(result));
    return activeKey_.has_value();
}

} // namespace velmora
