/*
 * Converts an organisation, with its nested settings and sharing flags, to JSON and back. Writing
 * builds the inner arrays and objects first and then nests them in one literal; reading goes the
 * other way through decodeSettings and decodeSharing. These two let Coding::Malformed escape, and
 * Organization::fromJSON catches it, so a fault at any depth makes the whole organisation nullopt.
 * The sharing flags go through one shared table in both directions.
 */
#include "app/security/access/Organization.hpp"

#include "app/security/PolicyRecordCoding.hpp"

namespace velmora {

namespace {

namespace Coding = PolicyRecordCoding;
using OrgContentType = OrganizationSettings::AllowedContentType;

// Ties a JSON key to a pointer to the bool member it stands for, so one loop can read or write the
// flags.
struct SharingFlag {
    const char* key;
    bool SharingRestrictions::*field;
};

// A flag added here is written by toJSON and at once required by decodeSharing, so records stored
// without it stop being readable. Keep the size in step with the entries: a larger size would
// leave an element with a null key and a null member pointer.
constexpr std::array<SharingFlag, 5> organizationSharingFlags{{
    {"allowExternalSharing", &SharingRestrictions::allowExternalSharing},
    {"allowAirDrop", &SharingRestrictions::allowAirDrop},
    {"allowCloudSync", &SharingRestrictions::allowCloudSync},
    {"allowExport", &SharingRestrictions::allowExport},
    {"requireApprovalForExport", &SharingRestrictions::requireApprovalForExport},
}};

SharingRestrictions decodeSharing(const nlohmann::json& value) {
    if (!value.is_object()) throw Coding::Malformed("sharingRestrictions is not an object");
    SharingRestrictions restrictions;
    for (const SharingFlag& flag : organizationSharingFlags) {
        // Member access binds tighter than .*, so this reads as restrictions.*(flag.field). For
        // the first entry it sets restrictions.allowExternalSharing.
        restrictions.*flag.field = Coding::boolean(Coding::required(value, flag.key), flag.key);
    }
    return restrictions;
}

OrganizationSettings decodeSettings(const nlohmann::json& value) {
    if (!value.is_object()) throw Coding::Malformed("settings is not an object");
    OrganizationSettings settings;
    settings.maxRetentionDays = Coding::integer(Coding::required(value, "maxRetentionDays"), "maxRetentionDays");
    settings.minimumSecurityLevel =
        Coding::member<SecurityLevel>(Coding::required(value, "minimumSecurityLevel"), "minimumSecurityLevel");
    const auto& types = Coding::required(value, "allowedContentTypes");
    // Without this check the loop would accept other shapes, since nlohmann visits a lone string
    // once and an object's values in turn. An empty array is valid and gives an empty set.
    if (!types.is_array()) throw Coding::Malformed("allowedContentTypes is not an array");
    // Duplicates collapse in the set, so ["text", "text"] gives one member, while a single unknown
    // name fails the whole organisation.
    for (const auto& type : types)
        settings.allowedContentTypes.insert(Coding::member<OrgContentType>(type, "allowedContentTypes"));
    settings.sharingRestrictions = decodeSharing(Coding::required(value, "sharingRestrictions"));
    settings.requireBiometric = Coding::boolean(Coding::required(value, "requireBiometric"), "requireBiometric");
    settings.requireSSO = Coding::boolean(Coding::required(value, "requireSSO"), "requireSSO");
    settings.allowPersonalUse = Coding::boolean(Coding::required(value, "allowPersonalUse"), "allowPersonalUse");
    return settings;
}

} // namespace

std::string_view rawValue(Organization::OrganizationPlan plan) {
    switch (plan) {
    case Organization::OrganizationPlan::trial:
        return "Trial";
    case Organization::OrganizationPlan::team:
        return "Team";
    case Organization::OrganizationPlan::enterprise:
        return "Enterprise";
    }
    return {};
}

template <>
std::optional<Organization::OrganizationPlan> fromRawValue<Organization::OrganizationPlan>(std::string_view raw) {
    // Parsing draws on allOrganizationPlans, so a new plan belongs there as well as in the switch
    // above.
    return memberWithRawValue<Organization::OrganizationPlan>(allOrganizationPlans, raw);
}

// OrgContentType is only a local alias, so this defines the overload the header declares for
// OrganizationSettings::AllowedContentType. The names are camel case ("richText"), unlike the
// capitalised plan names.
std::string_view rawValue(OrgContentType type) {
    switch (type) {
    case OrgContentType::text:
        return "text";
    case OrgContentType::richText:
        return "richText";
    case OrgContentType::images:
        return "images";
    case OrgContentType::files:
        return "files";
    case OrgContentType::urls:
        return "urls";
    case OrgContentType::code:
        return "code";
    }
    return {};
}

template <>
std::optional<OrgContentType> fromRawValue<OrgContentType>(std::string_view raw) {
    return memberWithRawValue<OrgContentType>(allAllowedContentTypes, raw);
}

nlohmann::json Organization::toJSON() const {
    nlohmann::json sharing = nlohmann::json::object();
    for (const SharingFlag& flag : organizationSharingFlags)
        sharing[flag.key] = settings.sharingRestrictions.*flag.field;
    // Must start as an array: with no allowed types a plain json would stay null, and
    // decodeSettings would reject it on the next read.
    nlohmann::json types = nlohmann::json::array();
    // The set iterates in order of declaration, so {code, text} is written as ["text", "code"]
    // whatever the order of insertion.
    for (OrgContentType type : settings.allowedContentTypes) types.push_back(std::string(rawValue(type)));
    return {
        {"id", id.uuidString()},
        {"name", name},
        {"domain", domain},
        {"plan", std::string(rawValue(plan))},
        {"settings",
         {{"maxRetentionDays", settings.maxRetentionDays},
          {"minimumSecurityLevel", std::string(rawValue(settings.minimumSecurityLevel))},
          {"allowedContentTypes", types},
          {"sharingRestrictions", sharing},
          {"requireBiometric", settings.requireBiometric},
          {"requireSSO", settings.requireSSO},
          {"allowPersonalUse", settings.allowPersonalUse}}},
        {"createdAt", Coding::isoText(createdAt)},
        {"memberCount", memberCount},
    };
}

std::optional<Organization> Organization::fromJSON(const nlohmann::json& value) {
    try {
        Organization organization;
        organization.id = Coding::uuid(Coding::required(value, "id"), "id");
        organization.name = Coding::text(Coding::required(value, "name"), "name");
        organization.domain = Coding::text(Coding::required(value, "domain"), "domain");
        organization.plan = Coding::member<OrganizationPlan>(Coding::required(value, "plan"), "plan");
        // An exception from the nested decoders passes straight through here to the catch below,
        // leaving no organisation with default settings in place of bad ones.
        organization.settings = decodeSettings(Coding::required(value, "settings"));
        organization.createdAt = Coding::isoDate(Coding::required(value, "createdAt"), "createdAt");
        organization.memberCount = Coding::integer(Coding::required(value, "memberCount"), "memberCount");
        return organization;
    } catch (const Coding::Malformed&) {
        return std::nullopt;
    }
}

} // namespace velmora
