/*
 * Covers the JSON form of organisation and membership records, how they are loaded from defaults,
 * and the ordering and permissions of roles. Two builders supply valid records, which the tests
 * damage in one place at a time so that a rejection can be traced to that change. The loading
 * cases fill the defaults first and construct the manager afterwards, since it reads them only
 * then. The role cases need no stored data and check the fixed role and permission tables.
 */
#include "PolicyTestSupport.hpp"

#include "app/security/access/OrganizationManager.hpp"
#include "app/security/access/RBACManager.hpp"
#include "app/security/access/RolePermissions.hpp"
#include "platform/foundation/UserDefaults.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include <nlohmann/json.hpp>

namespace velmora {
namespace {

using namespace policytest;

// Returns a new value on each call, so a test may damage its record without affecting the next
// one. Spelling is part of the format: plans and security levels are capitalised, content types
// are lower-case.
nlohmann::json organizationRecord() {
    return nlohmann::json::parse(
        R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","name":"Acme","domain":"acme.test","plan":"Trial",)"
        R"("settings":{"maxRetentionDays":30,"minimumSecurityLevel":"High","allowedContentTypes":["text","urls"],)"
        R"("sharingRestrictions":{"allowExternalSharing":false,"allowAirDrop":false,"allowCloudSync":true,)"
        R"("allowExport":true,"requireApprovalForExport":true},"requireBiometric":true,"requireSSO":false,)"
        R"("allowPersonalUse":true},"createdAt":"2026-01-01T00:00:00Z","memberCount":3})");
}

// Only the email varies, so two records made here share an id; the loading test still expects both
// in the member list. The role is capitalised and the status is lower-case, and the damaged cases
// swap exactly that. The joining time carries an offset on purpose, to exercise the conversion to
// UTC.
nlohmann::json membershipRecord(const std::string& email = "ada@acme.test") {
    return {{"id", "00000000-0000-0000-0000-000000000001"},
            {"userId", "ada"},
            {"orgId", "6F9619FF-8B86-D011-B42D-00C04FC964FF"},
            {"role", "Manager"},
            {"joinedAt", "2026-02-01T09:30:00+01:00"},
            {"status", "active"},
            {"email", email},
            {"displayName", "Ada"}};
}

// Produces the byte form that the loader expects. The same JSON stored as a string is treated as
// missing, as the last loading case shows.
Bytes organizationBytes(const nlohmann::json& value) { return bytesOf(value.dump()); }

TEST(OrganizationRecords, RoundTripThroughTheirJSON) {
    const auto organization = Organization::fromJSON(organizationRecord());
    ASSERT_TRUE(organization.has_value());
    EXPECT_EQ(organization->plan, Organization::OrganizationPlan::trial);
    EXPECT_EQ(organization->settings.minimumSecurityLevel, SecurityLevel::high);
    EXPECT_TRUE(organization->settings.sharingRestrictions.requireApprovalForExport);
    // Compares parsed values instead of JSON text, so key order or another spelling of the same
    // instant cannot matter.
    EXPECT_EQ(Organization::fromJSON(organization->toJSON()), organization);

    const auto membership = OrgMembership::fromJSON(membershipRecord());
    ASSERT_TRUE(membership.has_value());
    EXPECT_EQ(membership->role, OrgRole::manager);
    // 09:30 at +01:00 is the same instant as 08:30 UTC.
    EXPECT_EQ(membership->joinedAt, *Date::parseISO8601("2026-02-01T08:30:00Z"));
    EXPECT_EQ(OrgMembership::fromJSON(membership->toJSON()), membership);
}

// One wrong detail rejects the whole record. There is no fallback to a default for a missing
// nested key, no conversion of the text "3" to a number, and no tolerance for different letter
// case in names.
TEST(OrganizationRecords, DamagedRecordsAreRejected) {
    struct Case {
        const char* name;
        std::function<void(nlohmann::json&)> damage;
    };
    const std::vector<Case> organizationCases = {
        {"lower-case plan", [](nlohmann::json& j) { j["plan"] = "trial"; }},
        {"date as seconds", [](nlohmann::json& j) { j["createdAt"] = 800000000; }},
        {"missing nested key", [](nlohmann::json& j) { j["settings"]["sharingRestrictions"].erase("allowAirDrop"); }},
        {"unknown content type", [](nlohmann::json& j) { j["settings"]["allowedContentTypes"] = {"video"}; }},
        {"member count as text", [](nlohmann::json& j) { j["memberCount"] = "3"; }},
        {"id not a UUID", [](nlohmann::json& j) { j["id"] = "acme"; }},
        {"null name", [](nlohmann::json& j) { j["name"] = nullptr; }},
    };
    for (const Case& c : organizationCases) {
        // Each row starts from an undamaged record; reusing one would let an earlier defect cause
        // the later rejections.
        auto record = organizationRecord();
        c.damage(record);
        EXPECT_FALSE(Organization::fromJSON(record).has_value()) << c.name;
    }
    const std::vector<Case> membershipCases = {
        {"capitalised status", [](nlohmann::json& j) { j["status"] = "Active"; }},
        {"lower-case role", [](nlohmann::json& j) { j["role"] = "manager"; }},
        {"missing email", [](nlohmann::json& j) { j.erase("email"); }},
    };
    for (const Case& c : membershipCases) {
        auto record = membershipRecord();
        c.damage(record);
        EXPECT_FALSE(OrgMembership::fromJSON(record).has_value()) << c.name;
    }
}

// The organisation, the membership and the member list are stored under separate keys, and a
// failure in one leaves the others usable. Within the list it is all or nothing: one good member
// next to one without an email gives 0 members, not 1.
TEST(OrganizationManagerLoading, EachRecordLoadsOnItsOwn) {
    auto badMember = membershipRecord();
    badMember.erase("email");
    auto badOrganization = organizationRecord();
    badOrganization["plan"] = "trial";
    struct Case {
        const char* name;
        std::function<void(UserDefaults&)> store;
        bool organization;
        bool membership;
        std::size_t members;
    };
    const std::vector<Case> cases = {
        {"nothing stored", [](UserDefaults&) {}, false, false, 0},
        {"all three",
         [](UserDefaults& d) {
             d.set(OrganizationManager::storageKey, organizationBytes(organizationRecord()));
             d.set(OrganizationManager::membershipKey, organizationBytes(membershipRecord()));
             d.set(OrganizationManager::membersKey,
                   organizationBytes(nlohmann::json::array({membershipRecord(), membershipRecord("bo@acme.test")})));
         },
         true, true, 2},
        {"a bad organisation leaves the membership",
         [&](UserDefaults& d) {
             d.set(OrganizationManager::storageKey, organizationBytes(badOrganization));
             d.set(OrganizationManager::membershipKey, organizationBytes(membershipRecord()));
         },
         false, true, 0},
        {"one bad member rejects the list",
         [&](UserDefaults& d) {
             d.set(OrganizationManager::membersKey,
                   organizationBytes(nlohmann::json::array({membershipRecord(), badMember})));
         },
         false, false, 0},
        {"JSON text instead of data is missing",
         [](UserDefaults& d) { d.set(OrganizationManager::storageKey, organizationRecord().dump()); }, false, false, 0},
    };
    for (const Case& c : cases) {
        auto defaults = UserDefaults::makeInMemory();
        c.store(*defaults);
        // Must come after the row's records are stored, because nothing placed later is taken up
        // by this object.
        OrganizationManager manager(*defaults);
        EXPECT_EQ(manager.currentOrganization.get().has_value(), c.organization) << c.name;
        EXPECT_EQ(manager.currentMembership.get().has_value(), c.membership) << c.name;
        EXPECT_EQ(manager.members.get().size(), c.members) << c.name;
        // Records placed later are seen at the next launch only.
        defaults->set(OrganizationManager::storageKey, organizationBytes(organizationRecord()));
        // The check bites in the rows that began without a valid organisation: if the manager
        // followed the store, the valid record just written would turn false into true.
        EXPECT_EQ(manager.currentOrganization.get().has_value(), c.organization) << c.name;
    }
    auto defaults = UserDefaults::makeInMemory();
    OrganizationManager organizations(*defaults);
    RBACManager roles(organizations);
    // Equal addresses show that the role manager refers to the object it was given and holds no
    // copy. The organisation manager therefore has to outlive it, which the order of declaration
    // ensures here.
    EXPECT_EQ(&roles.orgManager(), &organizations);
}

// Names are matched with their exact letter case, and unknown or empty text gives no role instead
// of a default one.
TEST(OrganizationRoles, OrderedByLevelAndMatchedExactly) {
    EXPECT_EQ(fromRawValue<OrgRole>("Owner"), OrgRole::owner);
    EXPECT_FALSE(fromRawValue<OrgRole>("owner").has_value());
    EXPECT_FALSE(fromRawValue<OrgRole>("").has_value());
    EXPECT_TRUE(OrgRole::viewer < OrgRole::member);
    EXPECT_TRUE(OrgRole::owner > OrgRole::admin);
    EXPECT_TRUE(OrgRole::admin <= OrgRole::admin);
    EXPECT_TRUE(OrgRole::admin >= OrgRole::admin);
    EXPECT_FALSE(OrgRole::owner < OrgRole::viewer);
    auto roles = std::vector<OrgRole>(allOrgRoles.begin(), allOrgRoles.end());
    std::sort(roles.begin(), roles.end());
    // Sorting puts the least powerful role first. Comparing the full vector also proves that
    // allOrgRoles holds these five roles with no duplicates.
    EXPECT_EQ(roles, (std::vector<OrgRole>{OrgRole::viewer, OrgRole::member, OrgRole::manager, OrgRole::admin,
                                           OrgRole::owner}));
}

// The sizes pin the table, so granting or removing a permission for a role means changing the
// number here. The subset check below adds that a higher role can do whatever a lower one can.
TEST(OrganizationRoles, PermissionSetsAreNestedWithFixedSizes) {
    const std::vector<std::pair<OrgRole, std::size_t>> sizes = {
        {OrgRole::owner, 16}, {OrgRole::admin, 13}, {OrgRole::manager, 6}, {OrgRole::member, 1}, {OrgRole::viewer, 0}};
    for (const auto& [role, size] : sizes) {
        EXPECT_EQ(RolePermissions::permissions(role).size(), size) << rawValue(role);
    }
    for (OrgRole higher : allOrgRoles) {
        for (OrgRole lower : allOrgRoles) {
            // Skips equal and reversed pairs. Of the 25 combinations of five roles, 10 are
            // compared.
            if (!(lower < higher)) continue;
            const auto big = RolePermissions::permissions(higher);
            const auto small = RolePermissions::permissions(lower);
            // std::includes needs both ranges sorted in the same order, which std::set provides.
            // Holding the sets in named variables keeps begin and end on the same object. The
            // viewer's empty set is contained in each of the others.
            EXPECT_TRUE(std::includes(big.begin(), big.end(), small.begin(), small.end()))
                << rawValue(higher) << " over " << rawValue(lower);
        }
    }
    EXPECT_FALSE(RolePermissions::permissions(OrgRole::admin).contains(OrgPermission::manageBilling));
    EXPECT_EQ(RolePermissions::permissions(OrgRole::member), std::set<OrgPermission>{OrgPermission::viewUsageMetrics});
}

// The raw names use snake case and differ from the C++ identifiers, so configureSSO is not
// accepted as text.
TEST(OrganizationRoles, PermissionNames) {
    EXPECT_EQ(fromRawValue<OrgPermission>("configure_sso"), OrgPermission::configureSSO);
    EXPECT_FALSE(fromRawValue<OrgPermission>("configureSSO").has_value());
    // The escapes are the UTF-8 bytes of an em dash. The space after \x94 also ends the escape,
    // since a hexadecimal digit there would be read as part of it.
    EXPECT_EQ(displayName(OrgPermission::manageSharedPinboards), "Shared pinboards \xE2\x80\x94 not yet available");
    // The round trip fails if two permissions share a raw name, because the lookup can return only
    // one of them.
    for (OrgPermission permission : allOrgPermissions) {
        EXPECT_EQ(fromRawValue<OrgPermission>(rawValue(permission)), permission);
        EXPECT_FALSE(displayName(permission).empty());
    }
}

} // namespace
} // namespace velmora
