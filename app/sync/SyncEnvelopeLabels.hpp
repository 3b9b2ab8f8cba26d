#pragma once

#include "core/history/EnvelopeLabels.hpp"

#include <string_view>

namespace velmora {

// The associated-data labels of the files the sync layer seals under the local
// key. A label binds a sealed file to its purpose, so no other envelope sealed
// under the same key opens as this file. Fixed for good: a new format takes a
// new version.
struct SyncEnvelopeLabels {
    // "origin-device-names.json", the names of the account's other computers.
    static constexpr std::string_view originDeviceNamesLabel{"velmora.sync.origin-device-names.v1"};
    // A synced item's sealed payload, bound with its id and version.
    static constexpr std::string_view payloadBindingLabel{"velmora.sync.payload.v2"};
    // A content key wrapped for one paired computer, bound with the item, the peer and the version.
    static constexpr std::string_view peerKeyWrapLabel{"velmora.sync.peer-key-wrap.v3"};
};

} // namespace velmora
