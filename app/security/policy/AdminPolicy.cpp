/*
 * Converts the administrator policy to and from JSON. One table of flags drives both directions,
 * while the level and the date are handled separately. Reading starts from the defaults and lays
 * the present keys over them, so a partial record is complete once read, and a malformed one
 * yields no policy at all.
 */
#include "app/security/policy/AdminPolicy.hpp"

#include "app/security/PolicyRecordCoding.hpp"
#include "platform/foundation/JSONReading.hpp"

#include <array>

namespace velmora {

namespace {

namespace Coding = PolicyRecordCoding;

struct AdminPolicyFlag {
    const char* key;
    bool AdminPolicy::*field;
};

// Writing and reading both walk this table, so a new boolean field needs one row here and a larger
// array size. A size larger than the number of rows would leave entries with a null key.
constexpr std::array<AdminPolicyFlag, 9> adminPolicyFlags{{
    {"isEnabled", &AdminPolicy::isEnabled},
    {"enforceMinimumSecurityLevel", &AdminPolicy::enforceMinimumSecurityLevel},
    {"allowSharing", &AdminPolicy::allowSharing},
    {"allowAuditExport", &AdminPolicy::allowAuditExport},
    {"requireBiometricForExport", &AdminPolicy::requireBiometricForExport},
    {"allowCloudSync", &AdminPolicy::allowCloudSync},
    {"allowICloudKeychain", &AdminPolicy::allowICloudKeychain},
    {"allowAIIntegration", &AdminPolicy::allowAIIntegration},
    {"allowMDMOverrides", &AdminPolicy::allowMDMOverrides},
}};

} // namespace

AdminPolicy AdminPolicy::makeDefault(Date now) {
    AdminPolicy policy;
    policy.lastUpdated = now;
    return policy;
}

nlohmann::json AdminPolicy::toJSON(DateCoding coding) const {
    nlohmann::json object = nlohmann::json::object();
    for (const AdminPolicyFlag& flag : adminPolicyFlags) object[flag.key] = this->*flag.field;
    object["minimumSecurityLevel"] = std::string(rawValue(minimumSecurityLevel));
    // The reader must be given the same coding, as the two forms of the date are not
    // interchangeable.
    if (coding == DateCoding::iso8601) {
        object["lastUpdated"] = Coding::isoText(lastUpdated);
    } else {
        object["lastUpdated"] = lastUpdated.timeIntervalSinceReferenceDate();
    }
    return object;
}

// Because the key order is fixed, equal policies give equal bytes.
Bytes AdminPolicy::encoded() const {
    // nlohmann::json keeps its keys sorted; dump() writes no white space.
    const std::string text = toJSON(DateCoding::iso8601).dump();
    return Bytes(text.begin(), text.end());
}

std::optional<AdminPolicy> AdminPolicy::fromJSON(const nlohmann::json& value, DateCoding coding, Date decodedAt,
                                                 std::string* failure) {
    try {
        if (!value.is_object()) throw Coding::Malformed("the policy is not a JSON object");
        // Absent keys keep what is set here: {"allowSharing": false} gives a disabled policy with
        // sharing off, the other defaults, and lastUpdated equal to decodedAt.
        AdminPolicy policy = makeDefault(decodedAt);
        for (const AdminPolicyFlag& flag : adminPolicyFlags) {
            if (const auto* present = Coding::optional(value, flag.key)) {
                policy.*flag.field = Coding::boolean(*present, flag.key);
            }
        }
        if (const auto* level = Coding::optional(value, "minimumSecurityLevel")) {
            policy.minimumSecurityLevel = Coding::member<SecurityLevel>(*level, "minimumSecurityLevel");
        }
        if (const auto* updated = Coding::optional(value, "lastUpdated")) {
            policy.lastUpdated = coding == DateCoding::iso8601 ? Coding::isoDate(*updated, "lastUpdated")
                                                               : Coding::referenceDate(*updated, "lastUpdated");
        }
        return policy;
    } catch (const Coding::Malformed& error) {
        // Fields already read are dropped with the local policy, so a caller never sees a
        // half-applied record. The failure text is optional, and on success it is left untouched.
        if (failure) *failure = error.what();
        return std::nullopt;
    }
}

// Text that does not parse is reported here; problems with the content are reported by fromJSON.
std::optional<AdminPolicy> AdminPolicy::decode(std::span<const std::uint8_t> bytes, DateCoding coding, Date decodedAt,
                                               std::string* failure) {
    const auto value = JSONReading::parseIfValid(bytes);
    if (!value) {
        if (failure) *failure = "the policy is not valid JSON";
        return std::nullopt;
    }
    return fromJSON(*value, coding, decodedAt, failure);
}

} // namespace velmora
