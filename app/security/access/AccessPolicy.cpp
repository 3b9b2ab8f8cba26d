/*
 * Turns access policies into JSON and back, singly or as a whole mapping keyed by id. Writing
 * builds each object straight from the fields; reading goes key by key and reports a bad value by
 * throwing Coding::Malformed from whatever depth it is found at. AccessPolicy::fromJSON catches
 * that exception and returns nullopt, so a half-filled policy is discarded. The mapping functions
 * wrap the single-policy ones and add the step to and from bytes.
 */
#include "app/security/access/AccessPolicy.hpp"

#include "app/security/PolicyRecordCoding.hpp"
#include "platform/foundation/JSONReading.hpp"

namespace velmora {

namespace {

namespace Coding = PolicyRecordCoding;

// Guards the range-for loops below: nlohmann's json would also iterate an object's values, visit a
// lone scalar once and treat null as empty, so "allowedRoles": null would pass as no roles. The
// argument itself is returned by reference, so it must outlive the loop.
const nlohmann::json& accessArray(const nlohmann::json& value, std::string_view key) {
    if (!value.is_array()) throw Coding::Malformed(std::string(key) + " is not an array");
    return value;
}

template <typename Enum>
nlohmann::json accessRawValues(const std::set<Enum>& members) {
    // Starting from array() matters for an empty set: a default-constructed json is null and would
    // be stored as null, which accessArray rejects on reading.
    nlohmann::json array = nlohmann::json::array();
    for (Enum member : members) array.push_back(std::string(rawValue(member)));
    return array;
}

nlohmann::json timeRestrictionJSON(const TimeRestriction& restriction) {
    // Both times are full instants in seconds, so 86400 stands for 2001-01-02 00:00:00 UTC. An
    // empty daysOfWeek is written as [].
    return {{"startTime", restriction.startTime.timeIntervalSinceReferenceDate()},
            {"endTime", restriction.endTime.timeIntervalSinceReferenceDate()},
            {"daysOfWeek", restriction.daysOfWeek}};
}

TimeRestriction decodeTimeRestriction(const nlohmann::json& value) {
    TimeRestriction restriction;
    restriction.startTime = Coding::referenceDate(Coding::required(value, "startTime"), "startTime");
    restriction.endTime = Coding::referenceDate(Coding::required(value, "endTime"), "endTime");
    for (const auto& day : accessArray(Coding::required(value, "daysOfWeek"), "daysOfWeek")) {
        restriction.daysOfWeek.insert(Coding::integer(day, "daysOfWeek"));
    }
    return restriction;
}

DeviceRestrictions decodeDeviceRestrictions(const nlohmann::json& value) {
    DeviceRestrictions restrictions;
    for (const auto& device : accessArray(Coding::required(value, "allowedDevices"), "allowedDevices")) {
        restrictions.allowedDevices.insert(Coding::text(device, "allowedDevices"));
    }
    restrictions.requireTrustedDevice =
        Coding::boolean(Coding::required(value, "requireTrustedDevice"), "requireTrustedDevice");
    restrictions.allowUnknownDevices =
        Coding::boolean(Coding::required(value, "allowUnknownDevices"), "allowUnknownDevices");
    return restrictions;
}

} // namespace

std::string_view rawValue(AccessPolicy::PolicyType type) {
    switch (type) {
    case AccessPolicy::PolicyType::standard:
        return "standard";
    case AccessPolicy::PolicyType::restrictive:
        return "restrictive";
    case AccessPolicy::PolicyType::custom:
        return "custom";
    }
    // Reached only by a value outside the enumerators. Having no default label lets the compiler
    // warn when a new enumerator lacks a case.
    return {};
}

template <>
std::optional<AccessPolicy::PolicyType> fromRawValue<AccessPolicy::PolicyType>(std::string_view raw) {
    // The candidates come from allAccessPolicyTypes, so a new type must be added there as well as
    // to the switch above before it can be read back.
    return memberWithRawValue<AccessPolicy::PolicyType>(allAccessPolicyTypes, raw);
}

std::string_view rawValue(AccessPolicy::EnforcementLevel level) {
    switch (level) {
    case AccessPolicy::EnforcementLevel::advisory:
        return "advisory";
    case AccessPolicy::EnforcementLevel::enforced:
        return "enforced";
    case AccessPolicy::EnforcementLevel::strict:
        return "strict";
    }
    return {};
}

template <>
std::optional<AccessPolicy::EnforcementLevel> fromRawValue<AccessPolicy::EnforcementLevel>(std::string_view raw) {
    return memberWithRawValue<AccessPolicy::EnforcementLevel>(allEnforcementLevels, raw);
}

nlohmann::json AccessPolicy::toJSON() const {
    nlohmann::json object = {
        {"id", id.uuidString()},
        {"type", std::string(rawValue(type))},
        {"allowedRoles", accessRawValues(allowedRoles)},
        {"allowedPermissions", accessRawValues(allowedPermissions)},
        {"enforcementLevel", std::string(rawValue(enforcementLevel))},
        {"createdAt", createdAt.timeIntervalSinceReferenceDate()},
        {"updatedAt", updatedAt.timeIntervalSinceReferenceDate()},
    };
    // An engaged but empty list and nullopt share one stored form, the absent key, and both read
    // back as nullopt.
    if (timeRestrictions && !timeRestrictions->empty()) {
        nlohmann::json array = nlohmann::json::array();
        for (const TimeRestriction& restriction : *timeRestrictions) array.push_back(timeRestrictionJSON(restriction));
        object["timeRestrictions"] = std::move(array);
    }
    if (ipRestrictions && !ipRestrictions->empty()) object["ipRestrictions"] = *ipRestrictions;
    // Presence alone decides here: an engaged value with no devices and both flags false is still
    // written, which keeps it distinct from nullopt.
    if (deviceRestrictions) {
        object["deviceRestrictions"] = {{"allowedDevices", deviceRestrictions->allowedDevices},
                                        {"requireTrustedDevice", deviceRestrictions->requireTrustedDevice},
                                        {"allowUnknownDevices", deviceRestrictions->allowUnknownDevices}};
    }
    return object;
}

std::optional<AccessPolicy> AccessPolicy::fromJSON(const nlohmann::json& value) {
    try {
        AccessPolicy policy;
        policy.id = Coding::uuid(Coding::required(value, "id"), "id");
        policy.type = Coding::member<PolicyType>(Coding::required(value, "type"), "type");
        for (const auto& role : accessArray(Coding::required(value, "allowedRoles"), "allowedRoles")) {
            policy.allowedRoles.insert(Coding::member<PinboardRole>(role, "allowedRoles"));
        }
        for (const auto& permission :
             accessArray(Coding::required(value, "allowedPermissions"), "allowedPermissions")) {
            policy.allowedPermissions.insert(Coding::member<Permission>(permission, "allowedPermissions"));
        }
        // An absent key leaves the field nullopt, while a present empty array gives an engaged
        // empty vector. Being optional does not excuse bad content: one malformed element fails
        // the whole policy.
        if (const auto* times = Coding::optional(value, "timeRestrictions")) {
            std::vector<TimeRestriction> restrictions;
            for (const auto& restriction : accessArray(*times, "timeRestrictions")) {
                restrictions.push_back(decodeTimeRestriction(restriction));
            }
            policy.timeRestrictions = std::move(restrictions);
        }
        if (const auto* addresses = Coding::optional(value, "ipRestrictions")) {
            std::vector<std::string> restrictions;
            for (const auto& address : accessArray(*addresses, "ipRestrictions")) {
                restrictions.push_back(Coding::text(address, "ipRestrictions"));
            }
            policy.ipRestrictions = std::move(restrictions);
        }
        if (const auto* devices = Coding::optional(value, "deviceRestrictions")) {
            policy.deviceRestrictions = decodeDeviceRestrictions(*devices);
        }
        policy.enforcementLevel =
            Coding::member<EnforcementLevel>(Coding::required(value, "enforcementLevel"), "enforcementLevel");
        policy.createdAt = Coding::referenceDate(Coding::required(value, "createdAt"), "createdAt");
        policy.updatedAt = Coding::referenceDate(Coding::required(value, "updatedAt"), "updatedAt");
        return policy;
    } catch (const Coding::Malformed&) {
        // Only Malformed becomes nullopt; any other exception passes on to the caller.
        return std::nullopt;
    }
}

Bytes AccessPolicy::encodeMapping(const std::map<Uuid, AccessPolicy>& policies) {
    // object() makes an empty map encode as {} and not as null, which decodeMapping would refuse.
    nlohmann::json object = nlohmann::json::object();
    for (const auto& [id, policy] : policies) object[id.uuidString()] = policy.toJSON();
    const std::string text = object.dump();
    return Bytes(text.begin(), text.end());
}

std::optional<std::map<Uuid, AccessPolicy>> AccessPolicy::decodeMapping(std::span<const std::uint8_t> bytes) {
    const auto value = JSONReading::parseIfValid(bytes);
    if (!value || !value->is_object()) return std::nullopt;
    std::map<Uuid, AccessPolicy> policies;
    for (const auto& [key, element] : value->items()) {
        const auto id = Uuid::parse(key);
        auto policy = AccessPolicy::fromJSON(element);
        // Returning here also drops the policies already read, so the caller never gets a partial
        // map. An empty object skips the loop and gives an empty map, not nullopt.
        if (!id || !policy) return std::nullopt;
        // The map key is taken from the JSON key, not from policy.id. emplace keeps an existing
        // entry, so if two keys parse to the same Uuid the first one visited stays.
        policies.emplace(*id, std::move(*policy));
    }
    return policies;
}

} // namespace velmora
