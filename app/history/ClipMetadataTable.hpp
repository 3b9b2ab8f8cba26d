#pragma once

#include <string>

namespace velmora {

class ClipboardMetadata;

// The in-memory table of clip metadata, by clip id, that the keychain manager
// keeps (KeychainManager::storeClipboardMetadata). New and edited clips put
// their metadata there; removals take it out through ClipCompanions.
class ClipMetadataTable {
public:
    virtual ~ClipMetadataTable() = default;
    // Stores the metadata under the id, replacing what was there.
    virtual void storeClipboardMetadata(const ClipboardMetadata& metadata, const std::string& id) = 0;
};

} // namespace velmora
