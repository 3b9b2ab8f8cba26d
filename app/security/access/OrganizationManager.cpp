/*
 * Fills three published properties from JSON records in the settings, once, from the constructor.
 * One helper fetches and parses each record, and the record type's own fromJSON then decides
 * whether it is published. A record that fails either step leaves its property at the initial
 * value and does not stop the next record from being read.
 */
#include "app/security/access/OrganizationManager.hpp"

#include "platform/foundation/JSONReading.hpp"
#include "platform/foundation/UserDefaults.hpp"

#include <nlohmann/json.hpp>

namespace velmora {

namespace {

std::optional<nlohmann::json> organizationRecordJSON(const UserDefaults& defaults, const char* key) {
    const auto data = defaults.dataForKey(key);
    if (!data) return std::nullopt;
    return JSONReading::parseIfValid(std::span<const std::uint8_t>(data->data(), data->size()));
}

} // namespace

OrganizationManager::OrganizationManager(const UserDefaults& defaults) { loadPersistedData(defaults); }

void OrganizationManager::loadPersistedData(const UserDefaults& defaults) {
    if (const auto json = organizationRecordJSON(defaults, storageKey)) {
        if (auto organization = Organization::fromJSON(*json)) currentOrganization.set(std::move(organization));
    }
    if (const auto json = organizationRecordJSON(defaults, membershipKey)) {
        if (auto membership = OrgMembership::fromJSON(*json)) currentMembership.set(std::move(membership));
    }
    if (const auto json = organizationRecordJSON(defaults, membersKey); json && json->is_array()) {
        std::vector<OrgMembership> list;
        for (const auto& element : *json) {
            auto membership = OrgMembership::fromJSON(element);
            // Returning here drops the partly built list, because set runs after the loop. Nothing
            // else is skipped as long as this record is the last one read.
            if (!membership) return;
            list.push_back(std::move(*membership));
        }
        members.set(std::move(list));
    }
}

} // namespace velmora
