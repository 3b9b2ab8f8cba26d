/*
 * Keeps one recorder for the whole process in a function-local static, which setRecorder swaps and
 * recordSettingsChanged calls unless it is empty.
 */
#include "app/design/SettingsTelemetry.hpp"

#include <utility>

namespace velmora::SettingsTelemetry {

namespace {
Recorder& installedRecorder() {
    static Recorder recorder;
    return recorder;
}
} // namespace

Recorder setRecorder(Recorder recorder) {
    return std::exchange(installedRecorder(), std::move(recorder));
}

void recordSettingsChanged() {
    if (const auto& recorder = installedRecorder()) recorder(settingsChangedEvent);
}

} // namespace velmora::SettingsTelemetry
