/*
 * Passes clip metadata on to a keychain manager held by reference, which must outlive the table.
 */
#include "app/history/KeychainClipMetadataTable.hpp"

#include "app/crypto/keychain/KeychainManager.hpp"

namespace velmora {

KeychainClipMetadataTable& KeychainClipMetadataTable::shared() {
    // Built once, on the first call, even if threads race.
    static KeychainClipMetadataTable table(KeychainManager::shared());
    return table;
}

void KeychainClipMetadataTable::storeClipboardMetadata(const ClipboardMetadata& metadata, const std::string& id) {
    keychain_.storeClipboardMetadata(metadata, id);
}

} // namespace velmora
