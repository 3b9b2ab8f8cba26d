#pragma once

#include "app/model/json/RawValue.hpp"
#include "app/model/json/Json.hpp"

#include <array>
#include <string>
#include <string_view>

namespace velmora {

// How often collaboration notices are gathered into a digest.
enum class DigestFrequency { realtime, hourly, daily, weekly, never };

inline constexpr std::array<DigestFrequency, 5> allDigestFrequencies{DigestFrequency::realtime, DigestFrequency::hourly,
                                                                     DigestFrequency::daily, DigestFrequency::weekly,
                                                                     DigestFrequency::never};

std::string_view rawValue(DigestFrequency frequency);
template <>
std::optional<DigestFrequency> fromRawValue<DigestFrequency>(std::string_view raw);

// Which collaboration notices are sent or received. The defaults (all six on,
// a daily digest) are the default notification settings.
struct NotificationSettings {
    bool newMembers = true;
    bool contentChanges = true;
    bool comments = true;
    bool mentions = true;
    bool invitations = true;
    bool securityAlerts = true;
    DigestFrequency digestFrequency = DigestFrequency::daily;

    // All seven keys, always.
    Json toJson() const;
    // Throws DecodingError; every key is required.
    static NotificationSettings fromJson(const Json& value, const std::string& path = "");

    bool operator==(const NotificationSettings&) const = default;
};

} // namespace velmora
