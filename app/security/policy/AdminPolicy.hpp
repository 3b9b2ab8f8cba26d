#pragma once

#include "app/security/audit/AuditExportPolicy.hpp"
#include "app/security/SecurityLevel.hpp"
#include "platform/foundation/Bytes.hpp"
#include "platform/foundation/Dates.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace velmora {

// The administrator's policy. Its permissions have force only while
// `isEnabled` is true: a disabled policy allows everything.
struct AdminPolicy {
    // How `lastUpdated` is coded: ISO 8601 text (the stored and the managed
    // policy) or a number of seconds since 2001-01-01 (the organisation policy).
    enum class DateCoding { iso8601, referenceDateSeconds };

    bool isEnabled = false;
    bool enforceMinimumSecurityLevel = false;
    SecurityLevel minimumSecurityLevel = SecurityLevel::high;
    bool allowSharing = true;
    bool allowAuditExport = true;
    // Also raises the security level to maximum when the policy is applied.
    bool requireBiometricForExport = true;
    bool allowCloudSync = true;
    bool allowICloudKeychain = true;
    bool allowAIIntegration = true;
    // On a managed policy: it replaces the local one.
    bool allowMDMOverrides = true;
    Date lastUpdated{};

    // The defaults, made at `now`.
    static AdminPolicy makeDefault(Date now);

    // The JSON form: all eleven keys, the level as its raw value, the date in
    // the given coding.
    nlohmann::json toJSON(DateCoding coding = DateCoding::iso8601) const;
    // The stored form: sorted keys, no white space, ISO 8601 date.
    Bytes encoded() const;

    // Every key is optional: absent or null takes its default, and
    // `lastUpdated` then takes `decodedAt`. Unknown keys are ignored. A key of
    // the wrong JSON type, a level other than "Standard", "High" or "Maximum"
    // (case included) or a date in the other coding fails the whole record;
    // `failure` then receives a description that never quotes the value.
    static std::optional<AdminPolicy> fromJSON(const nlohmann::json& value, DateCoding coding, Date decodedAt,
                                               std::string* failure = nullptr);
    static std::optional<AdminPolicy> decode(std::span<const std::uint8_t> bytes, DateCoding coding, Date decodedAt,
                                             std::string* failure = nullptr);
};


} // namespace velmora
