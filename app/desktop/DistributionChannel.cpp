#include "app/desktop/DistributionChannel.hpp"

namespace velmora {

std::string_view rawValue(DistributionChannel channel) {
    return channel == DistributionChannel::macAppStore ? "macAppStore" : "direct";
}

template <>
std::optional<DistributionChannel> fromRawValue<DistributionChannel>(std::string_view raw) {
    return memberWithRawValue<DistributionChannel>(allDistributionChannels, raw);
}

} // namespace velmora
