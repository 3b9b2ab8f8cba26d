/*
 * Stores and reads master keys in up to three places: an enclave-wrapped blob, the device-only
 * home and the login home, in that order of preference. A store first checks for a key under the
 * same account and refuses if it finds one, so that a new key neither replaces nor hides an older
 * one. A read looks for the wrapped blob first and turns to plaintext only when there is no blob.
 * A migrating read then tries to wrap the plaintext it found and, once the blob is stored, to
 * delete that copy.
 */
#include "app/crypto/keychain/KeychainManager.hpp"

#include "app/crypto/keychain/KeychainManagerState.hpp"

namespace velmora {

namespace {

// Keeps the blob apart from a plaintext item of the same account: "encryption_key_test-v1" has its
// blob at "encryption_key_test-v1-se-wrapped". Changing the suffix would leave stored blobs
// unfound.
constexpr const char* wrappedAccountSuffix = "-se-wrapped";

// Why the device-only home refused a master key, for KeyStoreOutcome::reason.
std::string describe(const KeychainError& error) {
    const std::string status = error.status() ? std::to_string(*error.status()) : std::string();
    switch (error.code()) {
    case KeychainError::Code::storeFailed:
        return "data-protection write refused (" + status + ")";
    case KeychainError::Code::authenticationFailed:
    case KeychainError::Code::authenticationDeferred:
        return "data-protection write needed authentication (" + status + ")";
    default:
        return "data-protection write failed";
    }
}

// Separates "a key is already there" from "this home cannot take the write". Only the second may
// lead to a fallback in storeFallbackKey.
bool isDuplicateRefusal(const KeychainError& error) {
    return error.code() == KeychainError::Code::storeFailed && error.status() == errSec::duplicateItem;
}

} // namespace

bool KeychainManager::isSecureEnclaveAvailable() const {
    return enclave_.isAvailable();
}

// Works in three stages, wrap, verify and store, and names the one that failed in the outcome.
// Nothing reaches the keyring before the last stage, so a failure at "wrap" or "verify" leaves no
// blob behind.
KeychainManager::WrapOutcome KeychainManager::secureEnclaveWrapAndStore(const Bytes& key, const std::string& account,
                                                                        KeychainWriteMode mode) {
    if (!isSecureEnclaveAvailable()) {
        return {WrapOutcomeKind::enclaveUnavailable, {}};
    }
    const auto blob = enclave_.wrap(key);
    if (!blob) {
        return {WrapOutcomeKind::failed, "wrap"};
    }
    // The blob is unwrapped again and compared before it is written, because a migrating read
    // deletes the plaintext after success. A blob that did not give the same bytes back would then
    // lose the key.
    const auto check = enclave_.unwrap(*blob);
    if (check.kind != SecureEnclaveUnwrapResult::Kind::plaintext || check.bytes != key) {
        return {WrapOutcomeKind::failed, "verify"};
    }
    const OSStatus status = storeWrappedKeyBlob(*blob, account, mode);
    if (status != errSec::success) {
        keychainLog().error("Failed to store SE-wrapped key for '{}': {}", {priv(account), pub(status)});
    }
    // Kept apart from a failed store: storeKeyDataSEWrapped refuses on a duplicate, but goes on
    // towards a plaintext fallback after a failure.
    if (status == errSec::duplicateItem) {
        return {WrapOutcomeKind::alreadyWrapped, {}};
    }
    if (status != errSec::success) {
        return {WrapOutcomeKind::failed, "store"};
    }
    return {WrapOutcomeKind::wrapped, {}};
}

// Returns the raw status instead of throwing, so that the caller can tell a duplicate from other
// failures. The item is marked for this device only and not synchronizable; an enclave key does
// not leave its device, so the blob would be useless elsewhere.
OSStatus KeychainManager::storeWrappedKeyBlob(const Bytes& blob, const std::string& account, KeychainWriteMode mode) {
    return writeItem(
        {
            {keychainAttr::itemClass, std::string(keychainAttr::classGenericPassword)},
            {keychainAttr::service, serviceName_},
            {keychainAttr::account, account + wrappedAccountSuffix},
            {keychainAttr::valueData, blob},
            {keychainAttr::accessible, std::string(keychainAttr::accessibleWhenUnlockedThisDeviceOnly)},
            {keychainAttr::synchronizable, false},
        },
        mode);
}

// An empty result means exactly that the keyring reported no such item. Every other problem
// throws, so a blob that exists but cannot be read is not mistaken for a missing key.
std::optional<Bytes> KeychainManager::readWrappedKeyBlob(const std::string& account, bool allowingUserInteraction) {
    KeychainDictionary query{
        {keychainAttr::itemClass, std::string(keychainAttr::classGenericPassword)},
        {keychainAttr::service, serviceName_},
        {keychainAttr::account, account + wrappedAccountSuffix},
        {keychainAttr::returnData, true},
        {keychainAttr::matchLimit, std::string(keychainAttr::matchLimitOne)},
    };
    if (!allowingUserInteraction) {
        query[keychainAttr::useAuthenticationContext] = makeNonInteractiveContext();
    }
    auto outcome = items_->copyMatching(query);
    switch (outcome.status) {
    case errSec::success:
        // Success without bytes is reported as invalid data, not as absence.
        if (outcome.result && std::holds_alternative<Bytes>(*outcome.result)) {
            return std::get<Bytes>(std::move(*outcome.result));
        }
        throw KeychainError::invalidData();
    case errSec::itemNotFound:
        return std::nullopt;
    // Deferred rather than failed: the keyring could not ask just now, so a later attempt may
    // succeed.
    case errSec::interactionNotAllowed:
        throw KeychainError::authenticationDeferred(outcome.status);
    case errSec::authFailed:
    case errSec::userCanceled:
        throw KeychainError::authenticationFailed(outcome.status);
    default:
        throw KeychainError::retrieveFailed(outcome.status);
    }
}

// Logs the two outcomes that lead to a fallback, at different levels: no enclave is an expected
// state, while a failed wrap on a computer that has one is an error. The other outcomes log
// nothing here.
void KeychainManager::reportWrapOutcomeForStore(const WrapOutcome& outcome, const std::string& account) {
    if (outcome.kind == WrapOutcomeKind::enclaveUnavailable) {
        keychainLog().notice("No hardware key store on this computer — '{}' is kept in the desktop keyring only "
                             "(on this computer, opened with your login). This is the expected fallback, not a fault.",
                             {pub(account)});
    } else if (outcome.kind == WrapOutcomeKind::failed) {
        keychainLog().error("Hardware key store wrap FAILED at '{}' for '{}'. This computer HAS one, so the key is "
                            "now kept in the desktop keyring only — a DOWNGRADE, not the no-hardware fallback. Retried "
                            "on the next read.",
                            {pub(outcome.stage), pub(account)});
    }
}

// Stores a new key and reports where it went. Every write uses addOnly, so a key that appears
// between the checks and the write is meant to surface as a duplicate instead of being
// overwritten. Any existing key ends in storeFailed with duplicateItem.
KeyStoreOutcome KeychainManager::storeKeyDataSEWrapped(const Bytes& key, const std::string& account,
                                                       bool allowLoginKeychainFallback) {
    if (usesInMemoryStore_) {
        storeData(key, account, KeychainWriteMode::addOnly, KeychainImplementation::fileBased);
        return KeyStoreOutcome::inMemory();
    }
    // Checked before wrapping because reads prefer the blob: a new wrapped key beside an older
    // plaintext one would hide the older key, and with it whatever was encrypted under it.
    if (dataItemExists(account, KeychainImplementation::fileBased)) {
        keychainLog().error("Refusing to store key '{}': a plaintext key already exists there (CLIP-917)",
                            {pub(account)});
        throw KeychainError::storeFailed(errSec::duplicateItem);
    }
    // The device-only home is consulted only with an access group, the same condition under which
    // storeFallbackKey writes to it.
    if (dataProtectionAccessGroup_ && dataItemExists(account, KeychainImplementation::dataProtection)) {
        keychainLog().error("Refusing to store key '{}': a device-only key already exists there (CLIP-959)",
                            {pub(account)});
        throw KeychainError::storeFailed(errSec::duplicateItem);
    }
    const WrapOutcome outcome = secureEnclaveWrapAndStore(key, account, KeychainWriteMode::addOnly);
    switch (outcome.kind) {
    case WrapOutcomeKind::wrapped:
        keychainLog().info("Key '{}' stored Secure-Enclave-wrapped", {priv(account)});
        return KeyStoreOutcome::enclaveWrapped();
    case WrapOutcomeKind::alreadyWrapped:
        keychainLog().error("Refusing to store key '{}': an SE-wrapped key already exists there (CLIP-917)",
                            {pub(account)});
        throw KeychainError::storeFailed(errSec::duplicateItem);
    case WrapOutcomeKind::enclaveUnavailable:
    case WrapOutcomeKind::failed:
        break;
    }
    reportWrapOutcomeForStore(outcome, account);
    // When the enclave is missing or the wrap stopped before its store stage, no write has tested
    // for an existing blob, so it is looked up here. For example, a failure at "verify" followed
    // by itemNotFound goes on to the fallback with afterWrapFailure set to "verify".
    const OSStatus status =
        keyItemStatus(serviceName_, account + wrappedAccountSuffix, KeychainImplementation::fileBased);
    // interactionNotAllowed counts as present: the item may be there but out of reach for now, and
    // a plaintext key written beside it would compete with it.
    if (status == errSec::success || status == errSec::interactionNotAllowed) {
        keychainLog().error(
            "Refusing plaintext fallback for key '{}': an SE-wrapped key already exists there (CLIP-917)",
            {pub(account)});
        throw KeychainError::storeFailed(errSec::duplicateItem);
    }
    // Any other status leaves open whether a blob exists, so the store stops instead of assuming
    // there is none.
    if (status != errSec::itemNotFound) {
        throw KeychainError::retrieveFailed(status);
    }
    std::optional<std::string> afterWrapFailure;
    // Left empty when there is no enclave, which lets the outcome tell the normal fallback from a
    // failed wrap.
    if (outcome.kind == WrapOutcomeKind::failed) {
        afterWrapFailure = outcome.stage;
    }
    return storeFallbackKey(key, account, afterWrapFailure, allowLoginKeychainFallback);
}

// Tries the device-only home, then the login home if the caller allows it. Without an access group
// the login home is the only choice, and allowLoginKeychainFallback is not consulted.
KeyStoreOutcome KeychainManager::storeFallbackKey(const Bytes& key, const std::string& account,
                                                  const std::optional<std::string>& afterWrapFailure,
                                                  bool allowLoginKeychainFallback) {
    if (!dataProtectionAccessGroup_) {
        storeData(key, account, KeychainWriteMode::addOnly, KeychainImplementation::fileBased);
        return KeyStoreOutcome::loginKeychain(afterWrapFailure, "no application-identifier");
    }
    try {
        storeData(key, account, KeychainWriteMode::addOnly, KeychainImplementation::dataProtection);
        return KeyStoreOutcome::dataProtection(afterWrapFailure);
    } catch (const KeychainError& error) {
        // Rethrown even when the fallback is allowed: a duplicate means another key holds this
        // account, and a login copy would add a second, different one.
        if (isDuplicateRefusal(error)) {
            throw;
        }
        if (!allowLoginKeychainFallback) {
            keychainLog().error("Key '{}' could not be written to the keyring's device-only entries ({}); not falling "
                                "back to the keyring's login entries (CLIP-959)",
                                {pub(account), pub(error.what())});
            throw;
        }
        keychainLog().error("Key '{}' could not be written to the keyring's device-only entries ({}) and is being stored "
                            "in the keyring's login entries instead — a DOWNGRADE (CLIP-959). It is moved on the next read.",
                            {pub(account), pub(error.what())});
        // A failure of this second write leaves the handler as its own exception, so the caller
        // sees the login home's error and not the first one.
        storeData(key, account, KeychainWriteMode::addOnly, KeychainImplementation::fileBased);
        return KeyStoreOutcome::loginKeychain(afterWrapFailure, describe(error));
    }
}

// Returns the key bytes, or nothing when neither a blob nor a plaintext copy was found. The blob
// lookup follows allowingUserInteraction alone; forcingNonInteractiveContext reaches only the
// plaintext read. Without migrating, the wrapping and clean-up steps here are skipped.
std::optional<Bytes> KeychainManager::retrieveKeyDataSEWrapped(const std::string& account,
                                                               bool allowingUserInteraction,
                                                               bool forcingNonInteractiveContext, bool migrating) {
    if (usesInMemoryStore_) {
        return retrieveData(account, false, false, KeychainImplementation::fileBased, true);
    }
    std::optional<Bytes> blob;
    try {
        blob = readWrappedKeyBlob(account, allowingUserInteraction);
    } catch (const KeychainError& error) {
        keychainLog().error("SE-wrapped key '{}' could not be read: {}", {priv(account), pub(error.what())});
        throw;
    }
    // Once a blob exists, the read ends with its plaintext or with an exception. Returning nothing
    // for a blob that will not unwrap would look like a first run, where a caller may create a new
    // key.
    if (blob) {
        auto unwrapped = enclave_.unwrap(*blob);
        switch (unwrapped.kind) {
        case SecureEnclaveUnwrapResult::Kind::plaintext:
            // Stray copies are dealt with only after the unwrap succeeded, when the key is known
            // to be readable from its blob.
            if (migrating) {
                removeStrayPlaintextCopies(unwrapped.bytes, account);
            }
            // The explicit move is needed because a member of a local is not moved from implicitly
            // on return; without it the key bytes would be copied.
            return std::move(unwrapped.bytes);
        case SecureEnclaveUnwrapResult::Kind::interactionNotAllowed:
            keychainLog().notice("SE-wrapped key '{}' unwrap deferred while locked", {priv(account)});
            throw KeychainError::authenticationDeferred(unwrapped.status);
        case SecureEnclaveUnwrapResult::Kind::failed:
            keychainLog().error("SE-wrapped key '{}' present but unwrap failed", {priv(account)});
            throw KeychainError::retrieveFailed(errSec::decode);
        }
    }
    const PlaintextKeyRead read = readPlaintextKey(account, allowingUserInteraction, forcingNonInteractiveContext);
    if (!read.key) {
        return std::nullopt;
    }
    // Wrapping comes before deletion, so the key has at least one stored copy at each point. If
    // addOnly meets an existing blob, the outcome is alreadyWrapped, wrapped stays false and the
    // plaintext is not deleted here.
    if (migrating) {
        const bool wrapped =
            secureEnclaveWrapAndStore(read.key->data, account, KeychainWriteMode::addOnly).kind ==
            WrapOutcomeKind::wrapped;
        if (wrapped) {
            try {
                // Deletes from the home the key was read from. A failure is only logged, since the
                // blob is already stored and the key can still be returned.
                deleteData(account, read.key->implementation, true);
            } catch (const KeychainError& error) {
                // The identical plaintext copy is removed by a later migrating read.
                keychainLog().notice("The plaintext copy of key '{}' stays until a later read: {}",
                                     {priv(account), pub(error.what())});
            }
            keychainLog().info("Migrated legacy key '{}' to Secure-Enclave-wrapped storage", {priv(account)});
        }
        settlePlaintextKey(*read.key, account, wrapped);
    }
    // These are the bytes read before the migration, so a wrap that failed does not change the
    // result.
    return read.key->data;
}

// Looks up the blob without prompting and does not unwrap it. False therefore means "not
// confirmed": it also covers a blob that could not be read, for instance while the keyring is
// locked.
bool KeychainManager::isKeyEnclaveWrapped(const std::string& account) {
    if (usesInMemoryStore_) {
        return false;
    }
    try {
        return readWrappedKeyBlob(account, false).has_value();
    } catch (const KeychainError&) {
        return false;
    }
}

// Keeps "no" apart from "cannot tell": success gives true, itemNotFound gives false, and any other
// status or a KeychainError gives an empty result. interactionNotAllowed is thus unknown here,
// although the store path treats it as an existing blob.
std::optional<bool> KeychainManager::isKeyInLoginKeychain(const std::string& account) {
    if (usesInMemoryStore_) {
        return false;
    }
    try {
        const OSStatus status = keyItemStatus(dataService(KeychainImplementation::fileBased), account,
                                              KeychainImplementation::fileBased);
        if (status == errSec::success) {
            return true;
        }
        if (status == errSec::itemNotFound) {
            return false;
        }
        return std::nullopt;
    } catch (const KeychainError&) {
        return std::nullopt;
    }
}

} // namespace velmora
