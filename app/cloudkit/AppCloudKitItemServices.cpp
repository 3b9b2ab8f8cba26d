#include "app/cloudkit/AppCloudKitItemServices.hpp"

#include "app/crypto/EncryptionManager.hpp"
#include "app/crypto/keychain/KeychainManager.hpp"
#include "app/crypto/storage/SecureStorageManager.hpp"
#include "app/history/ClipHistory.hpp"
#include "app/intelligence/categories/CategoryDiscoveryEngine.hpp"

namespace velmora {

AppCloudKitItemServices::AppCloudKitItemServices(const ClipHistory& history, SecureStorageManager& storage,
                                                 EncryptionManager& encryption, KeychainManager& keychain)
    : history_(history), storage_(storage), encryption_(encryption), keychain_(keychain) {}

std::vector<VelmoraItem> AppCloudKitItemServices::clipboardItems() {
    const auto& items = history_.items();
    return std::vector<VelmoraItem>(items.begin(), items.end());
}

Task<EncryptedData> AppCloudKitItemServices::retrievePayload(std::string identifier) {
    return storage_.retrieve(std::move(identifier));
}

Task<void> AppCloudKitItemServices::writePayload(EncryptedData envelope, std::string identifier) {
    return storage_.performDirectWrite(std::move(envelope), std::move(identifier));
}

Task<void> AppCloudKitItemServices::cachePayload(EncryptedData envelope, std::string identifier) {
    return storage_.updateCache(std::move(envelope), std::move(identifier));
}

EncryptedData AppCloudKitItemServices::seal(std::span<const std::uint8_t> plaintext, const SymmetricKey& key) {
    return encryption_.encrypt(plaintext, key);
}

Bytes AppCloudKitItemServices::open(const EncryptedData& envelope) { return encryption_.decrypt(envelope); }

Bytes AppCloudKitItemServices::open(const EncryptedData& envelope, const SymmetricKey& key) {
    return encryption_.decrypt(envelope, key);
}

SymmetricKey AppCloudKitItemServices::cloudKitSyncKey() { return keychain_.getOrCreateCloudKitSyncKey(); }

std::optional<ClipboardMetadata> AppCloudKitItemServices::clipboardMetadata(const std::string& identifier) {
    return keychain_.retrieveClipboardMetadata(identifier);
}

void AppCloudKitItemServices::storeClipboardMetadata(const ClipboardMetadata& metadata, const std::string& identifier) {
    keychain_.storeClipboardMetadata(metadata, identifier);
}

std::optional<std::string> AppCloudKitItemServices::validatedSyncedCategory(const std::string& name) {
    return CategoryDiscoveryEngine::validatedSyncedCategory(name);
}

} // namespace velmora
