/*
 * Forwards each operation to the keychain front with the home fixed to fileBased. Store, retrieve
 * and remove must name the same home, since an item written to one is not found in the other.
 */
#include "app/crypto/keychain/KeychainLocalSyncSecretBackend.hpp"

#include "app/crypto/keychain/KeychainManager.hpp"

namespace velmora {

void KeychainLocalSyncSecretBackend::store(const Bytes& secret, const std::string& key) {
    keychain_.storeData(secret, key, KeychainWriteMode::addOrUpdate, KeychainImplementation::fileBased);
}

std::optional<Bytes> KeychainLocalSyncSecretBackend::retrieve(const std::string& key) {
    return keychain_.retrieveData(key, false, false, KeychainImplementation::fileBased, true);
}

void KeychainLocalSyncSecretBackend::remove(const std::string& key) {
    keychain_.deleteData(key, KeychainImplementation::fileBased, true);
}

} // namespace velmora
