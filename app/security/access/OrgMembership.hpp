#pragma once

#include "app/model/json/RawValue.hpp"
#include "app/security/access/OrgRole.hpp"
#include "platform/foundation/Dates.hpp"
#include "platform/foundation/Uuid.hpp"

#include <array>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace velmora {

// One person's membership of an organisation. Every key of its JSON form is
// required; dates are ISO 8601 text, enumerations their exact raw values.
struct OrgMembership {
    enum class MemberStatus { active, suspended, invited, deactivated };

    Uuid id;
    std::string userId;
    Uuid orgId;
    OrgRole role = OrgRole::viewer;
    Date joinedAt{};
    MemberStatus status = MemberStatus::active;
    std::string email;
    std::string displayName;

    nlohmann::json toJSON() const;
    static std::optional<OrgMembership> fromJSON(const nlohmann::json& value);

    bool operator==(const OrgMembership&) const = default;
};

inline constexpr std::array<OrgMembership::MemberStatus, 4> allMemberStatuses{
    OrgMembership::MemberStatus::active, OrgMembership::MemberStatus::suspended, OrgMembership::MemberStatus::invited,
    OrgMembership::MemberStatus::deactivated};

// "active", "suspended", "invited", "deactivated".
std::string_view rawValue(OrgMembership::MemberStatus status);
template <>
std::optional<OrgMembership::MemberStatus> fromRawValue<OrgMembership::MemberStatus>(std::string_view raw);

} // namespace velmora
