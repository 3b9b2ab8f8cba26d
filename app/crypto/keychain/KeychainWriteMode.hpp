#pragma once

namespace velmora {

enum class KeychainWriteMode {
    addOnly,     // an existing item makes the write fail with errSec::duplicateItem
    addOrUpdate, // an existing item gets the new value bytes
};

} // namespace velmora
