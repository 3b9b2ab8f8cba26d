#pragma once

#include "app/cloudkit/CloudKitItemServices.hpp"

namespace velmora {

class ClipHistory;
class EncryptionManager;
class KeychainManager;
class SecureStorageManager;

// The application's services as the earlier item sync uses them: the
// history's clip list, the payload store, the encryption manager,
// the keychain manager's sync key and metadata table, and the category
// engine's check of synced names. Holds references; call on the main executor.
class AppCloudKitItemServices final : public CloudKitItemServices {
public:
    AppCloudKitItemServices(const ClipHistory& history, SecureStorageManager& storage,
                            EncryptionManager& encryption, KeychainManager& keychain);

    std::vector<VelmoraItem> clipboardItems() override;
    Task<EncryptedData> retrievePayload(std::string identifier) override;
    Task<void> writePayload(EncryptedData envelope, std::string identifier) override;
    Task<void> cachePayload(EncryptedData envelope, std::string identifier) override;
    EncryptedData seal(std::span<const std::uint8_t> plaintext, const SymmetricKey& key) override;
    Bytes open(const EncryptedData& envelope) override;
    Bytes open(const EncryptedData& envelope, const SymmetricKey& key) override;
    SymmetricKey cloudKitSyncKey() override;
    std::optional<ClipboardMetadata> clipboardMetadata(const std::string& identifier) override;
    void storeClipboardMetadata(const ClipboardMetadata& metadata, const std::string& identifier) override;
    std::optional<std::string> validatedSyncedCategory(const std::string& name) override;

private:
    const ClipHistory& history_;
    SecureStorageManager& storage_;
    EncryptionManager& encryption_;
    KeychainManager& keychain_;
};

} // namespace velmora
