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
};

} // namespace velmora
