#pragma once

#include "platform/foundation/Bytes.hpp"
#include "platform/keychain/KeychainQuery.hpp"

#include <optional>
#include <string>

namespace velmora {

// One generic-password item: where it lives, its stored attributes and its data.
struct KeychainItem {
    KeychainQuery query;
    std::optional<std::string> accessGroup;
    // Stored and reported back; items are never synchronised on this platform.
    bool synchronizable = false;
    Bytes data;
};

} // namespace velmora
