/*
 * Keeps clipboard metadata in memory and manages the one symmetric key used for CloudKit sync. The
 * metadata map is guarded by its own lock rather than the keychain queue, so metadata calls do not
 * wait for keyring work. The sync key is looked up, and created if absent, as a single job on the
 * queue.
 */
#include "app/crypto/keychain/KeychainManager.hpp"

#include "app/crypto/keychain/KeychainManagerState.hpp"
#include "platform/crypto/CryptoError.hpp"

namespace velmora {

// Storing under an identifier that already exists replaces its metadata. The inner block releases
// the lock before the log call.
void KeychainManager::storeClipboardMetadata(const ClipboardMetadata& metadata, const std::string& identifier) {
    {
        MutexLock lock(state_->metadataLock);
        state_->inMemoryMetadataStore.insert_or_assign(identifier, metadata);
    }
    keychainLog().debug("Stored clipboard metadata in-memory for identifier: {}", {priv(identifier)});
}

std::optional<ClipboardMetadata> KeychainManager::retrieveClipboardMetadata(const std::string& identifier) {
    MutexLock lock(state_->metadataLock);
    const auto found = state_->inMemoryMetadataStore.find(identifier);
    if (found == state_->inMemoryMetadataStore.end()) return std::nullopt;
    // The result is copied out while the lock is still held, so the caller's value is unaffected
    // by later stores or deletes.
    return found->second;
}

void KeychainManager::deleteClipboardMetadata(const std::string& identifier) {
    {
        MutexLock lock(state_->metadataLock);
        state_->inMemoryMetadataStore.erase(identifier);
    }
    keychainLog().debug("Removed in-memory clipboard metadata for identifier: {}", {priv(identifier)});
}

SymmetricKey KeychainManager::getOrCreateCloudKitSyncKey() {
    // Lookup and creation share one queue job, so two callers of this manager cannot both find no
    // key and generate different ones.
    return onKeychainQueue(*queue_, [&]() -> SymmetricKey {
        KeychainManagerState& state = *state_;
        if (usesInMemoryStore_) {
            // The in-memory key is generated on first use and kept in the state, so repeated calls
            // return the same key for the life of this manager.
            if (!state.inMemoryCloudKitSyncKey) {
                state.inMemoryCloudKitSyncKey = SymmetricKey::random(256);
            }
            return *state.inMemoryCloudKitSyncKey;
        }
        auto outcome = items_->copyMatching({
            {keychainAttr::itemClass, std::string(keychainAttr::classGenericPassword)},
            {keychainAttr::service, serviceName_},
            {keychainAttr::account, std::string(cloudKitSyncKeyAccount)},
            {keychainAttr::synchronizable, true},
            {keychainAttr::returnData, true},
        });
        // Only itemNotFound leads to a new key. Treating a locked or failing keyring the same way
        // would produce a second key that cannot decrypt what the first one encrypted.
        if (outcome.status == errSec::itemNotFound) {
            keychainLog().info("CloudKit sync key not found, generating new key for sync...");
            SymmetricKey key = SymmetricKey::random(256);
            const Bytes bytes = key.withUnsafeBytes([](auto span) { return Bytes(span.begin(), span.end()); });
            // Service, account and synchronizable must match the lookup above, or the next call
            // would miss this item. The key is returned only after the add succeeds, so a caller
            // does not encrypt with a key that was not stored.
            const OSStatus status = items_->add({
                {keychainAttr::itemClass, std::string(keychainAttr::classGenericPassword)},
                {keychainAttr::service, serviceName_},
                {keychainAttr::account, std::string(cloudKitSyncKeyAccount)},
                {keychainAttr::valueData, bytes},
                {keychainAttr::accessible, std::string(keychainAttr::accessibleAfterFirstUnlock)},
                {keychainAttr::synchronizable, true},
            });
            if (status != errSec::success) {
                keychainLog().error("Failed to store CloudKit sync key: {}", {pub(status)});
                throw KeychainError::storeFailed(status);
            }
            keychainLog().info("CloudKit sync key generated and stored to the keyring successfully");
            return key;
        }
        if (outcome.status == errSec::success && outcome.result && std::holds_alternative<Bytes>(*outcome.result)) {
            const Bytes& bytes = std::get<Bytes>(*outcome.result);
            // A stored value of 32 bytes gives a 256-bit key, while one of 20 bytes (160 bits)
            // makes the constructor throw. That surfaces as invalidData, and the stored item is
            // left as it is.
            try {
                SymmetricKey key{std::span<const std::uint8_t>(bytes)};
                keychainLog().debug("CloudKit sync key retrieved from the keyring");
                return key;
            } catch (const CryptoError&) {
                // Only 128, 192 and 256-bit keys can be used.
                keychainLog().error("CloudKit sync key has an unusable length: {} bytes", {pub(bytes.size())});
                throw KeychainError::invalidData();
            }
        }
        keychainLog().error("Failed to retrieve CloudKit sync key: {}", {pub(outcome.status)});
        throw KeychainError::retrieveFailed(outcome.status);
    });
}

} // namespace velmora
