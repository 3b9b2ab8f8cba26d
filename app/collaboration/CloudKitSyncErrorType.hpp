/*
 * Names the kinds of collaboration cloud failure and lists them in an array that the lookup by
 * stored name searches.
 */
#pragma once

#include "app/model/json/RawValue.hpp"

#include <array>
#include <optional>
#include <string_view>

namespace velmora {

// The stage of collaboration cloud work that failed; stored as the case name.
enum class CloudKitSyncErrorType {
    zoneInitializationFailed,
    saveFailed,
    loadFailed,
    deleteFailed,
    incrementalSyncFailed,
    fullSyncFailed,
    subscriptionFailed,
};

// A new case must be added here as well as to rawValue, or its name could be written but not read
// back. Raising the size without adding the element would fill the gap with
// zoneInitializationFailed, the zero value.
inline constexpr std::array<CloudKitSyncErrorType, 7> allCloudKitSyncErrorTypes{
    CloudKitSyncErrorType::zoneInitializationFailed, CloudKitSyncErrorType::saveFailed,
    CloudKitSyncErrorType::loadFailed,               CloudKitSyncErrorType::deleteFailed,
    CloudKitSyncErrorType::incrementalSyncFailed,    CloudKitSyncErrorType::fullSyncFailed,
    CloudKitSyncErrorType::subscriptionFailed,
};

std::string_view rawValue(CloudKitSyncErrorType type);
template <>
std::optional<CloudKitSyncErrorType> fromRawValue<CloudKitSyncErrorType>(std::string_view raw);

} // namespace velmora
