/*
 * Hands a user's flip to the setter, if any, and records it.
 */
#include "app/design/SettingsKitModel.hpp"

#include "app/design/SettingsTelemetry.hpp"

namespace velmora {

void SettingsToggleBinding::userFlip(bool value) const {
    if (set_) set_(value);
    SettingsTelemetry::recordSettingsChanged();
}

} // namespace velmora
