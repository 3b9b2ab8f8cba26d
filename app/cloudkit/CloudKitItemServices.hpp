#pragma once

#include "app/model/ClipboardMetadata.hpp"
#include "app/model/envelope/EncryptedData.hpp"
#include "app/model/VelmoraItem.hpp"
#include "platform/crypto/SymmetricKey.hpp"
#include "platform/foundation/Bytes.hpp"
#include "platform/runtime/Task.hpp"

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace velmora {

// What the earlier item sync (CloudKitManager) uses of the rest of the
// application: the history's clips, the payload store, the encryption
// manager, the keychain manager's sync key and metadata table, and the
// category engine. AppCloudKitItemServices is the application's; tests give
// their own.
class CloudKitItemServices {
public:
    virtual ~CloudKitItemServices() = default;

    // The history's clips in list order.
    virtual std::vector<VelmoraItem> clipboardItems() = 0;

    // The clip's sealed payload; throws when it is missing or unreadable.
    virtual Task<EncryptedData> retrievePayload(std::string identifier) = 0;
    // Replaces the clip's payload file; throws when the write fails.
    virtual Task<void> writePayload(EncryptedData envelope, std::string identifier) = 0;
    // Puts the envelope into the payload store's read cache; never fails.
    virtual Task<void> cachePayload(EncryptedData envelope, std::string identifier) = 0;

    // Seals bytes under the key (no associated data); throws when sealing fails.
    virtual EncryptedData seal(std::span<const std::uint8_t> plaintext, const SymmetricKey& key) = 0;
    // Opens with this computer's master keys; throws when it does not open.
    virtual Bytes open(const EncryptedData& envelope) = 0;
    // Opens with the given key; throws when it does not open.
    virtual Bytes open(const EncryptedData& envelope, const SymmetricKey& key) = 0;

    // The sync key, created when there is none; throws when it cannot be had.
    virtual SymmetricKey cloudKitSyncKey() = 0;
    virtual std::optional<ClipboardMetadata> clipboardMetadata(const std::string& identifier) = 0;
    virtual void storeClipboardMetadata(const ClipboardMetadata& metadata, const std::string& identifier) = 0;

    // A category name from another computer in this computer's vocabulary, or nothing.
    virtual std::optional<std::string> validatedSyncedCategory(const std::string& name) = 0;
};

} // namespace velmora
