#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace velmora {

// What the server did when asked to sign a device out.
enum class DeviceRevokeOutcome { signedOut, alreadySignedOut, noSessionRecorded, notFound };

const std::vector<DeviceRevokeOutcome>& allDeviceRevokeOutcomes();
// "signed_out", "already_signed_out", "no_session_recorded", "not_found".
std::string_view rawValue(DeviceRevokeOutcome outcome);
// Exact raw values only.
std::optional<DeviceRevokeOutcome> deviceRevokeOutcomeFromRawValue(std::string_view raw);

} // namespace velmora
