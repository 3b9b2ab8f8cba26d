/*
 * Reduces device ids to one trimmed, upper-case form, so " ab-1 " and "AB-1" compare as the same
 * device.
 */
#include "core/account/profile/AccountDevice.hpp"

#include "platform/foundation/Text.hpp"

namespace velmora {

std::string AccountDevice::normalizedID(std::string_view id) {
    return Text::uppercased(Text::trimmingSpacesAndNewlines(id));
}

bool AccountDevice::sameDevice(std::string_view other) const { return normalizedID(id) == normalizedID(other); }

} // namespace velmora
