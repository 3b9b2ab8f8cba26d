#pragma once

#include "platform/keychain/KeychainItem.hpp"
#include "platform/keychain/KeychainStatus.hpp"

#include <optional>

namespace velmora {

// The answer of a lookup: the item exactly when the status is success.
struct KeychainReadResult {
    KeychainStatus status = KeychainStatus::itemNotFound;
    std::optional<KeychainItem> item;
};

} // namespace velmora
