/*
 * Reads a plaintext key from whichever of its two keyring homes holds it, then tidies up so that
 * one copy remains where that can be done without losing a key. A read tries the device-only
 * (data-protection) home before the login (file-based) home, and settling the result either moves
 * a login key over or clears a leftover login copy. A copy is deleted as a duplicate only after
 * its bytes have been compared with the key being kept. Keys that differ are both left in place
 * and reported through notifyConflict.
 */
#include "app/crypto/keychain/KeychainManager.hpp"

#include "app/crypto/keychain/KeychainManagerState.hpp"

namespace velmora {

// The device-only home is asked first, and an absent key there (nullopt) falls through to the
// login home. If neither has the key, read.key stays empty, which is not an error.
KeychainManager::PlaintextKeyRead KeychainManager::readPlaintextKey(const std::string& account,
                                                                    bool allowingUserInteraction,
                                                                    bool forcingNonInteractiveContext) {
    PlaintextKeyRead read;
    if (dataProtectionAccessGroup_) {
        try {
            if (auto bytes = retrieveData(account, allowingUserInteraction, forcingNonInteractiveContext,
                                          KeychainImplementation::dataProtection, true)) {
                read.key = PlaintextKey{std::move(*bytes), KeychainImplementation::dataProtection, false};
                return read;
            }
        } catch (const KeychainError& error) {
            // Only a missing entitlement permits the fallback. A denied, deferred or otherwise
            // failed read is rethrown, because a login copy returned instead could be a different
            // key from the one that could not be read.
            if (error.code() != KeychainError::Code::retrieveFailed || error.status() != errSec::missingEntitlement) {
                throw;
            }
            keychainLog().error("The keyring's device-only entries are unreachable for '{}': reading the keyring's "
                                "login entries and leaving the key there (CLIP-959)",
                                {pub(account)});
            read.dataProtectionUnreachable = true;
        }
    }
    if (auto bytes = retrieveData(account, allowingUserInteraction, forcingNonInteractiveContext,
                                  KeychainImplementation::fileBased, true)) {
        // The last field carries the unreachable flag into stayInLoginKeychain, so
        // settlePlaintextKey will not try to move the key into a home that has just refused
        // access.
        read.key = PlaintextKey{std::move(*bytes), KeychainImplementation::fileBased, read.dataProtectionUnreachable};
    }
    return read;
}

// A key read from the device-only home has any login copy reconciled, wrapped or not. A login key
// is moved only if it is not wrapped, an access group exists and the read did not mark it to stay.
// In the remaining cases nothing is touched.
void KeychainManager::settlePlaintextKey(const PlaintextKey& key, const std::string& account, bool wrapped) {
    if (!movesKeysToDataProtection_) {
        keychainLog().notice("Self-test run: '{}' read where it is, not moved (CLIP-959)", {pub(account)});
        return;
    }
    if (key.implementation == KeychainImplementation::dataProtection) {
        reconcileLoginKeychainCopy(key.data, account);
    } else if (!wrapped && dataProtectionAccessGroup_ && !key.stayInLoginKeychain) {
        migrateKeyToDataProtection(key.data, account);
    }
}

// Copies, verifies, then deletes, in that order, so the login item is removed only once the
// device-only copy has been read back equal. Returns true only when the login item has been
// removed too; false can therefore still mean that a good copy exists in both homes.
bool KeychainManager::migrateKeyToDataProtection(const Bytes& key, const std::string& account) {
    try {
        // addOnly makes an existing device-only item fail the store rather than be overwritten.
        storeData(key, account, KeychainWriteMode::addOnly, KeychainImplementation::dataProtection);
    } catch (const KeychainError& error) {
        keychainLog().error("Key '{}' could not be copied to the keyring's device-only entries and stays among its "
                            "login entries: {} (CLIP-959)",
                            {pub(account), pub(error.what())});
        return false;
    }

    std::optional<Bytes> readBack;
    try {
        // storeData drops the cached value on success, so this read compares what the keyring
        // holds and not bytes remembered from earlier.
        readBack = retrieveData(account, false, false, KeychainImplementation::dataProtection, true);
    } catch (const KeychainError&) {
        // An unreadable copy counts as absent.
    }

    // An empty readBack compares unequal to any key, so an absent or unreadable copy takes the
    // mismatch path below.
    if (readBack == key) {
        try {
            deleteData(account, KeychainImplementation::fileBased, true);
        } catch (const KeychainError&) {
            keychainLog().error("Key '{}' was copied and verified but the login-entry item could not be removed; "
                                "the next read removes it (CLIP-959)",
                                {pub(account)});
            return false;
        }
        keychainLog().notice("Moved key '{}' from the keyring's login entries to the keyring's device-only entries (CLIP-959)",
                             {pub(account)});
        return true;
    }

    bool loginItemExists = false;
    try {
        loginItemExists = dataItemExists(account, KeychainImplementation::fileBased);
    } catch (const KeychainError&) {
        // A failed probe counts as no login item. That is the cautious answer here, since it leads
        // to keeping the copy.
        loginItemExists = false;
    }
    if (!loginItemExists) {
        // The copy may be the only key left: it stays.
        keychainLog().fault("The device-only copy of '{}' did not verify and the login-entry key could not be "
                            "confirmed: the copy is kept (CLIP-959)",
                            {pub(account)});
        return false;
    }
    // readPlaintextKey prefers the device-only home, so an unverified copy left there would shadow
    // the login key on the next read.
    try {
        deleteData(account, KeychainImplementation::dataProtection, true);
    } catch (const KeychainError&) {
        keychainLog().fault("The device-only copy of '{}' did not verify AND could not be withdrawn: it will be read "
                            "first (CLIP-959)",
                            {pub(account)});
    }
    keychainLog().error(
        "The device-only copy of '{}' did not read back identically; the login-entry key is kept (CLIP-959)",
        {pub(account)});
    return false;
}

// Does its work without user interaction. If the login home cannot be read, it returns with both
// homes unchanged, since equality cannot be shown.
void KeychainManager::reconcileLoginKeychainCopy(const Bytes& key, const std::string& account) {
    std::optional<Bytes> loginCopy;
    try {
        loginCopy = retrieveData(account, false, false, KeychainImplementation::fileBased, true);
    } catch (const KeychainError&) {
        return;
    }
    if (!loginCopy) {
        return;
    }
    if (*loginCopy == key) {
        try {
            deleteData(account, KeychainImplementation::fileBased, true);
            keychainLog().notice(
                "Removed a login-entry copy of '{}' that was identical to the device-only key (CLIP-959)",
                {pub(account)});
        } catch (const KeychainError&) {
            keychainLog().error("A login-entry copy of '{}' identical to the device-only key could not be "
                                "removed; the next read tries again (CLIP-959)",
                                {pub(account)});
        }
        return;
    }
    keychainLog().error("Two different keys are stored at '{}': the device-only one is used and the "
                        "login-entry one is kept (CLIP-959)",
                        {pub(account)});
    notifyConflict(account, KeyConflict::dataProtectionAndLogin);
}

// Clears plaintext items left beside a key that is now stored wrapped; key is the unwrapped value
// to compare with. Each home is handled on its own, so a failure in one moves on to the next.
void KeychainManager::removeStrayPlaintextCopies(const Bytes& key, const std::string& account) {
    if (!movesKeysToDataProtection_) {
        return;
    }
    std::vector<KeychainImplementation> homes{KeychainImplementation::fileBased};
    if (dataProtectionAccessGroup_) {
        homes.push_back(KeychainImplementation::dataProtection);
    }
    for (const KeychainImplementation home : homes) {
        const char* keychainName = keychainDisplayName(home);
        try {
            // The probe asks for attributes only and cannot prompt. Any status other than success,
            // including a locked item, skips this home.
            if (keyItemStatus(dataService(home), account, home) != errSec::success) {
                continue;
            }
        } catch (const KeychainError&) {
            continue;
        }
        // Without this, retrieveData could answer from the session cache and the delete below
        // would rest on a comparison with old bytes.
        dropCachedValue(account, home);
        std::optional<Bytes> copy;
        try {
            // The final false keeps a refusal during this cleanup from starting the authentication
            // cooldown, which would hold up ordinary key access.
            copy = retrieveData(account, false, false, home, false);
        } catch (const KeychainError&) {
            continue;
        }
        if (!copy) {
            continue;
        }
        if (*copy == key) {
            try {
                deleteData(account, home, false);
                keychainLog().notice(
                    "Removed a plaintext copy of the wrapped key '{}' from the keyring's {} entries (CLIP-1143)",
                    {pub(account), pub(keychainName)});
            } catch (const KeychainError&) {
                keychainLog().error("A plaintext copy of the wrapped key '{}' in the keyring's {} entries could not be "
                                    "removed; the next read tries again (CLIP-1143)",
                                    {pub(account), pub(keychainName)});
            }
            continue;
        }
        keychainLog().error(
            "A plaintext key that differs from the wrapped key is stored at '{}' in the keyring's {} entries: "
            "the wrapped one is used and the other is kept (CLIP-1143)",
            {pub(account), pub(keychainName)});
        notifyConflict(account, home == KeychainImplementation::dataProtection
                                    ? KeyConflict::wrappedAndDataProtectionPlaintext
                                    : KeyConflict::wrappedAndLoginPlaintext);
    }
}

} // namespace velmora
