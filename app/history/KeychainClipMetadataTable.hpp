#pragma once

#include "app/history/ClipMetadataTable.hpp"

namespace velmora {

class KeychainManager;

// The clip-metadata table of a keychain manager.
class KeychainClipMetadataTable final : public ClipMetadataTable {
public:
    explicit KeychainClipMetadataTable(KeychainManager& keychain) : keychain_(keychain) {}

    // The table of the process's shared keychain manager (KeychainManager::shared()),
    // reached on first use: what the history uses when it is given no other table.
    static KeychainClipMetadataTable& shared();

    void storeClipboardMetadata(const ClipboardMetadata& metadata, const std::string& id) override;

private:
    KeychainManager& keychain_;
};

} // namespace velmora
