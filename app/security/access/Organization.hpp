/*
 * Declares the organisation record as nested value types: an Organization owns its settings, which
 * in turn own the sharing flags. Copying or comparing the outer struct therefore covers the whole
 * tree, and toJSON and fromJSON carry that tree to and from its stored form.
 */
#pragma once

#include "app/model/json/RawValue.hpp"
#include "app/security/SecurityLevel.hpp"
#include "platform/foundation/Dates.hpp"
#include "platform/foundation/Uuid.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace velmora {

// What an organisation shares and exports.
struct SharingRestrictions {
    // The flags start out false, so a default-constructed value permits no sharing or export, and
    // also asks for no approval.
    bool allowExternalSharing = false;
    bool allowAirDrop = false;
    bool allowCloudSync = false;
    bool allowExport = false;
    bool requireApprovalForExport = false;

    bool operator==(const SharingRestrictions&) const = default;
};

// An organisation's own settings; decoded and published, consulted by nothing.
struct OrganizationSettings {
    // Declaration order is the sort order of the set below and so the order of the stored array;
    // moving an enumerator changes the output but not what can be read.
    enum class AllowedContentType { text, richText, images, files, urls, code };

    std::int64_t maxRetentionDays = 0;
    SecurityLevel minimumSecurityLevel = SecurityLevel::standard;
    std::set<AllowedContentType> allowedContentTypes;
    SharingRestrictions sharingRestrictions;
    bool requireBiometric = false;
    bool requireSSO = false;
    bool allowPersonalUse = false;

    bool operator==(const OrganizationSettings&) const = default;
};

// The organisation this computer belongs to. Every key of its JSON form is
// required; dates are ISO 8601 text, enumerations their exact raw values.
struct Organization {
    enum class OrganizationPlan { trial, team, enterprise };

    Uuid id;
    std::string name;
    std::string domain;
    OrganizationPlan plan = OrganizationPlan::trial;
    OrganizationSettings settings;
    Date createdAt{};
    std::int64_t memberCount = 0;

    // Only json_fwd.hpp is included here, so a caller that uses the returned value must include
    // the full nlohmann/json.hpp.
    nlohmann::json toJSON() const;
    static std::optional<Organization> fromJSON(const nlohmann::json& value);

    bool operator==(const Organization&) const = default;
};

// Keep the size and the entries in step with the enum. Too large a size compiles and fills the
// rest with value 0, here a second trial.
inline constexpr std::array<Organization::OrganizationPlan, 3> allOrganizationPlans{
    Organization::OrganizationPlan::trial, Organization::OrganizationPlan::team,
    Organization::OrganizationPlan::enterprise};
inline constexpr std::array<OrganizationSettings::AllowedContentType, 6> allAllowedContentTypes{
    OrganizationSettings::AllowedContentType::text,   OrganizationSettings::AllowedContentType::richText,
    OrganizationSettings::AllowedContentType::images, OrganizationSettings::AllowedContentType::files,
    OrganizationSettings::AllowedContentType::urls,   OrganizationSettings::AllowedContentType::code};

// "Trial", "Team", "Enterprise".
std::string_view rawValue(Organization::OrganizationPlan plan);
// An explicit specialisation has to be declared before its first use in each translation unit, so
// this belongs in the header although the body is in the source file.
template <>
std::optional<Organization::OrganizationPlan> fromRawValue<Organization::OrganizationPlan>(std::string_view raw);
// "text", "richText", "images", "files", "urls", "code".
std::string_view rawValue(OrganizationSettings::AllowedContentType type);
template <>
std::optional<OrganizationSettings::AllowedContentType> fromRawValue<OrganizationSettings::AllowedContentType>(
    std::string_view raw);

} // namespace velmora
