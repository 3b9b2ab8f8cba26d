#pragma once

#include "app/model/json/RawValue.hpp"

#include <array>
#include <string_view>

namespace velmora {

// How the build reaches its users; handed as a plain parameter to the parts
// whose wording or options differ between channels. Fixed when the program is
// built, never detected at run time: this build is distributed directly.
enum class DistributionChannel { macAppStore, direct };

inline constexpr std::array<DistributionChannel, 2> allDistributionChannels{DistributionChannel::macAppStore,
                                                                            DistributionChannel::direct};
inline constexpr DistributionChannel thisBuildDistributionChannel = DistributionChannel::direct;

std::string_view rawValue(DistributionChannel channel);
// "macAppStore" or "direct", exactly; any other text gives nothing.
template <>
std::optional<DistributionChannel> fromRawValue<DistributionChannel>(std::string_view raw);

} // namespace velmora
