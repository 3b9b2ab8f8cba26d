#pragma once

#include "app/security/policy/AdminPolicy.hpp"
#include "platform/foundation/Logger.hpp"

#include <filesystem>
#include <optional>

namespace velmora {

// Reads the administrator policy that the device's administrator installs.
//
// The managed preferences are one root-owned JSON file (by default
// /etc/velmora/managed-policy.json): a JSON object whose key
// "VelmoraAdminPolicy" holds the policy, either as a JSON object or as a
// string of JSON text. Any other value under the key, or no key, means no
// managed policy.
//
// The file is refused (logged at error level, treated as absent) when it is a
// symbolic link or anything but a regular file, is not owned by root, is
// writable by its group or by others, or is larger than maximumFileSize. It is
// opened without following a link and checked again through the open handle.
//
// Reads the file anew on every call and keeps nothing; never writes.
class EnterpriseIntegrationManager {
public:
    static constexpr const char* defaultManagedPolicyPath = "/etc/velmora/managed-policy.json";
    static constexpr const char* managedPolicyKey = "VelmoraAdminPolicy";
    static constexpr std::size_t maximumFileSize = 64 * 1024;

    explicit EnterpriseIntegrationManager(std::filesystem::path managedPolicyPath = defaultManagedPolicyPath);

    const std::filesystem::path& managedPolicyPath() const { return path_; }

    // The managed policy, or nothing. A policy without "isEnabled" is refused
    // and logged: an administrator must say whether the policy is on. A policy
    // without "lastUpdated" takes `now`.
    std::optional<AdminPolicy> managedAdminPolicy(Date now) const;

private:
    std::optional<std::string> readManagedFile() const;
    std::optional<AdminPolicy> decodePolicy(const nlohmann::json& value, Date now) const;

    const Logger logger_{"EnterpriseIntegration"};
    std::filesystem::path path_;
};

} // namespace velmora
