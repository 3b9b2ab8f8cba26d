#pragma once

#include <functional>
#include <string_view>

namespace velmora {

// The seam through which the settings kit reports a change the user made (the choice and
// toggle rows hand "settings_changed" to the usage-telemetry service, which the program installs
// as the recorder; the design kit sits below the service). Without a recorder (a test, a small
// tool) a change is reported to nobody. Main thread only.
namespace SettingsTelemetry {
// The event's wire name.
inline constexpr std::string_view settingsChangedEvent = "settings_changed";

using Recorder = std::function<void(std::string_view event)>;
// Installs the process's recorder (an empty one removes it); returns the previous one.
Recorder setRecorder(Recorder recorder);
// Hands "settings_changed" to the recorder, if any.
void recordSettingsChanged();
} // namespace SettingsTelemetry

} // namespace velmora
