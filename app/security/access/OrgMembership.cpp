/*
 * Converts an organisation membership to a flat JSON object and back, and fixes the stored
 * spelling of its status. Reading fills a local record field by field and gives it out only once
 * the last key has been accepted; a Coding::Malformed on the way turns the whole result into
 * nullopt.
 */
#include "app/security/access/OrgMembership.hpp"

#include "app/security/PolicyRecordCoding.hpp"

namespace velmora {

std::string_view rawValue(OrgMembership::MemberStatus status) {
    switch (status) {
    case OrgMembership::MemberStatus::active:
        return "active";
    case OrgMembership::MemberStatus::suspended:
        return "suspended";
    case OrgMembership::MemberStatus::invited:
        return "invited";
    case OrgMembership::MemberStatus::deactivated:
        return "deactivated";
    }
    return {};
}

template <>
std::optional<OrgMembership::MemberStatus> fromRawValue<OrgMembership::MemberStatus>(std::string_view raw) {
    // Looks through allMemberStatuses, so a status missing from that array could be written by
    // toJSON but not read back.
    return memberWithRawValue<OrgMembership::MemberStatus>(allMemberStatuses, raw);
}

nlohmann::json OrgMembership::toJSON() const {
    // Each inner pair starts with a string, which is what makes nlohmann build an object here and
    // not an array of arrays. Roles are stored capitalised ("Owner") and statuses in lower case
    // ("active").
    return {
        {"id", id.uuidString()},
        {"userId", userId},
        {"orgId", orgId.uuidString()},
        {"role", std::string(rawValue(role))},
        {"joinedAt", PolicyRecordCoding::isoText(joinedAt)},
        {"status", std::string(rawValue(status))},
        {"email", email},
        {"displayName", displayName},
    };
}

std::optional<OrgMembership> OrgMembership::fromJSON(const nlohmann::json& value) {
    namespace Coding = PolicyRecordCoding;
    try {
        OrgMembership membership;
        membership.id = Coding::uuid(Coding::required(value, "id"), "id");
        membership.userId = Coding::text(Coding::required(value, "userId"), "userId");
        membership.orgId = Coding::uuid(Coding::required(value, "orgId"), "orgId");
        membership.role = Coding::member<OrgRole>(Coding::required(value, "role"), "role");
        // Dates here are text, unlike the numbers of seconds in AccessPolicy, so the two records'
        // date helpers cannot be swapped.
        membership.joinedAt = Coding::isoDate(Coding::required(value, "joinedAt"), "joinedAt");
        membership.status = Coding::member<MemberStatus>(Coding::required(value, "status"), "status");
        membership.email = Coding::text(Coding::required(value, "email"), "email");
        membership.displayName = Coding::text(Coding::required(value, "displayName"), "displayName");
        return membership;
    } catch (const Coding::Malformed&) {
        return std::nullopt;
    }
}

} // namespace velmora
