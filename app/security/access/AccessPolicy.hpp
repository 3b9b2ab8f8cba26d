#pragma once

#include "app/model/json/RawValue.hpp"
#include "app/security/access/Permission.hpp"
#include "app/security/access/PinboardRole.hpp"
#include "platform/foundation/Bytes.hpp"
#include "platform/foundation/Dates.hpp"
#include "platform/foundation/Uuid.hpp"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace velmora {

// When a policy admits access. Never evaluated.
struct TimeRestriction {
    Date startTime{};
    Date endTime{};
    std::set<std::int64_t> daysOfWeek;

    bool operator==(const TimeRestriction&) const = default;
};

// Which devices a policy admits. Never evaluated.
struct DeviceRestrictions {
    std::set<std::string> allowedDevices;
    bool requireTrustedDevice = false;
    bool allowUnknownDevices = false;

    bool operator==(const DeviceRestrictions&) const = default;
};

// A shared pinboard's access policy: loaded and published, consulted by nothing.
//
// JSON form: every key is required but "timeRestrictions", "ipRestrictions"
// and "deviceRestrictions", which are left out when empty and read as empty
// when absent; dates are numbers of seconds since 2001-01-01 00:00:00 UTC;
// enumerations are their exact raw values; sets are arrays. A missing key, a
// wrong type or an unknown raw value makes the record unreadable.
struct AccessPolicy {
    enum class PolicyType { standard, restrictive, custom };
    enum class EnforcementLevel { advisory, enforced, strict };

    Uuid id;
    PolicyType type = PolicyType::standard;
    std::set<PinboardRole> allowedRoles;
    std::set<Permission> allowedPermissions;
    std::optional<std::vector<TimeRestriction>> timeRestrictions;
    std::optional<std::vector<std::string>> ipRestrictions;
    std::optional<DeviceRestrictions> deviceRestrictions;
    EnforcementLevel enforcementLevel = EnforcementLevel::advisory;
    Date createdAt{};
    Date updatedAt{};

    nlohmann::json toJSON() const;
    static std::optional<AccessPolicy> fromJSON(const nlohmann::json& value);

    // The keychain item's form: one JSON object from each policy's id (its
    // upper-case text) to the policy. One unreadable policy, or a key that is
    // not a UUID, makes the whole mapping unreadable.
    static Bytes encodeMapping(const std::map<Uuid, AccessPolicy>& policies);
    static std::optional<std::map<Uuid, AccessPolicy>> decodeMapping(std::span<const std::uint8_t> bytes);

    bool operator==(const AccessPolicy&) const = default;
};

inline constexpr std::array<AccessPolicy::PolicyType, 3> allAccessPolicyTypes{
    AccessPolicy::PolicyType::standard, AccessPolicy::PolicyType::restrictive, AccessPolicy::PolicyType::custom};
inline constexpr std::array<AccessPolicy::EnforcementLevel, 3> allEnforcementLevels{
    AccessPolicy::EnforcementLevel::advisory, AccessPolicy::EnforcementLevel::enforced,
    AccessPolicy::EnforcementLevel::strict};

// "standard", "restrictive", "custom".
std::string_view rawValue(AccessPolicy::PolicyType type);
template <>
std::optional<AccessPolicy::PolicyType> fromRawValue<AccessPolicy::PolicyType>(std::string_view raw);
// "advisory", "enforced", "strict".
std::string_view rawValue(AccessPolicy::EnforcementLevel level);
template <>
std::optional<AccessPolicy::EnforcementLevel> fromRawValue<AccessPolicy::EnforcementLevel>(std::string_view raw);

} // namespace velmora
