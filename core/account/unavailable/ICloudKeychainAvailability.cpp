/*
 * Decides whether the synchronised keychain may be used and under which access group its items
 * live. live() asks the installed policy hook or, without one, reads the two stored policy records
 * through adminPolicyAllows(), and passes the answer to evaluate(). The hooks sit in process-wide
 * slots that can be replaced at run time from other threads, so callers work on copies of them.
 */
#include "core/account/unavailable/ICloudKeychainAvailability.hpp"

#include "platform/foundation/JSONReading.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/runtime/Mutex.hpp"

#include <nlohmann/json.hpp>

#include <mutex>

namespace velmora {

namespace {

// get() returns a copy, so the caller can run the function after the lock is released and a
// concurrent set() cannot destroy it in mid-call. A slot that was not set yet holds an empty
// function, which tests as false.
template <typename T>
struct ICloudPolicySlot {
    Mutex lock;
    T value GUARDED_BY(lock){};

    T get() {
        const MutexLock guard(lock);
        return value;
    }
    void set(T replacement) {
        const MutexLock guard(lock);
        value = std::move(replacement);
    }
};

// A static inside the function is built on first use and its initialisation is thread-safe, so a
// hook can be installed even while other static objects are still being set up.
ICloudPolicySlot<AccountICloudKeychainPolicyRegistry::AdminPolicyCheck>& adminPolicySlot() {
    static ICloudPolicySlot<AccountICloudKeychainPolicyRegistry::AdminPolicyCheck> slot;
    return slot;
}

ICloudPolicySlot<AccountICloudKeychainPolicyRegistry::SignedIdentifierCheck>& signedIdentifierSlot() {
    static ICloudPolicySlot<AccountICloudKeychainPolicyRegistry::SignedIdentifierCheck> slot;
    return slot;
}

ICloudPolicySlot<AccountICloudKeychainPolicyRegistry::PolicyDisabledHook>& policyDisabledSlot() {
    static ICloudPolicySlot<AccountICloudKeychainPolicyRegistry::PolicyDisabledHook> slot;
    return slot;
}

// The four fields of an administrator policy record that matter here.
struct LightweightAdminPolicy {
    // An absent isEnabled means that the policy is not in force, and the other fields restrict
    // only when they are explicitly false. decodeLightweightPolicy() passes the same values as
    // fallbacks, so both places must change together.
    bool isEnabled = false;
    bool allowCloudSync = true;
    bool allowICloudKeychain = true;
    bool allowMDMOverrides = true;
};

// A present field must be a truth value, as a plain decoder requires.
bool lightweightField(const nlohmann::json& object, const char* name, bool fallback, bool& ok) {
    const auto found = object.find(name);
    if (found == object.end()) return fallback;
    // The number 1, the text "true" and an explicit null are all refused; only a missing field
    // takes the fallback. `ok` is set to false and never back to true, so one flag can collect the
    // result of several calls.
    if (!found->is_boolean()) {
        ok = false;
        return fallback;
    }
    return found->get<bool>();
}

std::optional<LightweightAdminPolicy> decodeLightweightPolicy(const std::optional<DefaultsValue>& record) {
    if (!record) return std::nullopt;
    std::optional<nlohmann::json> json;
    if (const auto* data = record->getIf<Bytes>()) {
        json = JSONReading::parseIfValid(std::span<const std::uint8_t>(*data));
    } else if (const auto* text = record->getIf<std::string>()) {
        json = JSONReading::parseIfValid(*text);
    }
    if (!json || !json->is_object()) return std::nullopt;
    bool ok = true;
    LightweightAdminPolicy policy;
    policy.isEnabled = lightweightField(*json, "isEnabled", false, ok);
    policy.allowCloudSync = lightweightField(*json, "allowCloudSync", true, ok);
    policy.allowICloudKeychain = lightweightField(*json, "allowICloudKeychain", true, ok);
    policy.allowMDMOverrides = lightweightField(*json, "allowMDMOverrides", true, ok);
    // One field of the wrong type discards the whole record. A managed {"isEnabled": true,
    // "allowCloudSync": 0} counts as no record, and the local one decides.
    if (!ok) return std::nullopt;
    return policy;
}

} // namespace

AccountICloudKeychainPolicyRegistry::AdminPolicyCheck AccountICloudKeychainPolicyRegistry::isAllowedByAdminPolicy() {
    return adminPolicySlot().get();
}

void AccountICloudKeychainPolicyRegistry::setIsAllowedByAdminPolicy(AdminPolicyCheck check) {
    adminPolicySlot().set(std::move(check));
}

AccountICloudKeychainPolicyRegistry::SignedIdentifierCheck
AccountICloudKeychainPolicyRegistry::hasSignedApplicationIdentifier() {
    return signedIdentifierSlot().get();
}

void AccountICloudKeychainPolicyRegistry::setHasSignedApplicationIdentifier(SignedIdentifierCheck check) {
    signedIdentifierSlot().set(std::move(check));
}

AccountICloudKeychainPolicyRegistry::PolicyDisabledHook AccountICloudKeychainPolicyRegistry::onPolicyDisabled() {
    return policyDisabledSlot().get();
}

void AccountICloudKeychainPolicyRegistry::setOnPolicyDisabled(PolicyDisabledHook hook) {
    policyDisabledSlot().set(std::move(hook));
}

ICloudKeychainAvailability SystemICloudKeychainAvailability::evaluate(std::optional<bool> systemMDMAllows,
                                                                      bool adminPolicyAllows, bool hasEntitlement) {
    // An empty optional does not equal false, so an unknown restriction passes on to the next
    // rule.
    if (systemMDMAllows == false) return ICloudKeychainAvailability::disabledByAdmin();
    if (!adminPolicyAllows) return ICloudKeychainAvailability::disabledByAdmin();
    if (hasEntitlement) return ICloudKeychainAvailability::available();
    return ICloudKeychainAvailability::missingEntitlement();
}

bool SystemICloudKeychainAvailability::adminPolicyAllows(const std::optional<DefaultsValue>& managedRecord,
                                                         const std::optional<DefaultsValue>& localRecord) {
    const auto managed = decodeLightweightPolicy(managedRecord);
    // A managed record with allowMDMOverrides false is set aside as if it were absent. If there is
    // no readable local record either, the answer is then "allowed".
    std::optional<LightweightAdminPolicy> effective =
        managed && managed->allowMDMOverrides ? managed : decodeLightweightPolicy(localRecord);
    if (!effective) return true;
    // An enabled policy needs both permissions: allowCloudSync true with allowICloudKeychain false
    // forbids the keychain. A policy that is not enabled allows it whatever the other two say.
    return !effective->isEnabled || (effective->allowCloudSync && effective->allowICloudKeychain);
}

Task<ICloudKeychainAvailability> SystemICloudKeychainAvailability::live(Sources sources) {
    // No managed restriction on keychain sync exists on this desktop.
    const std::optional<bool> systemMDMAllows;
    bool adminAllows = true;
    // An installed hook replaces the stored records entirely; they are not consulted as well.
    // `check` is a local copy that lives across the co_await, so replacing the slot meanwhile does
    // not pull the function away from the running task.
    if (auto check = AccountICloudKeychainPolicyRegistry::isAllowedByAdminPolicy()) {
        auto asking = check();
        adminAllows = co_await std::move(asking);
    } else {
        // Calling an empty std::function would throw, so a source that was not supplied is read as
        // no record.
        std::optional<DefaultsValue> managed = sources.managedPolicyValue ? sources.managedPolicyValue() : std::nullopt;
        std::optional<DefaultsValue> local =
            sources.standardDefaults ? sources.standardDefaults->objectForKey(localPolicyKey) : std::nullopt;
        adminAllows = adminPolicyAllows(managed, local);
    }
    // Unsigned builds are the norm here; the answer does not hang on it.
    const auto signedCheck = AccountICloudKeychainPolicyRegistry::hasSignedApplicationIdentifier();
    const bool hasEntitlement = signedCheck ? signedCheck() : true;
    const ICloudKeychainAvailability decided = evaluate(systemMDMAllows, adminAllows, hasEntitlement);
    // Only the ban is passed on as decided; both available and missingEntitlement end in the
    // answer below.
    if (decided.kind == ICloudKeychainAvailability::Kind::disabledByAdmin) co_return decided;
    // There is no synchronised keychain to write to.
    co_return ICloudKeychainAvailability::unavailable();
}

// The prefix must bring its own separator, because none is added: " AB12.\n" gives
// "AB12.com.velmora.app". An empty list, or a list whose first element is not text, leaves the
// prefix empty and so gives the bare name.
std::string resolvedICloudAccessGroup(const std::optional<DefaultsValue>& appIdentifierPrefix) {
    std::string prefix;
    if (appIdentifierPrefix) {
        if (const auto* list = appIdentifierPrefix->getIf<DefaultsValue::Array>()) {
            if (!list->empty()) {
                if (const auto* first = list->front().getIf<std::string>()) prefix = *first;
            }
        } else if (const auto* text = appIdentifierPrefix->getIf<std::string>()) {
            prefix = *text;
        }
    }
    prefix = Text::trimmingSpacesAndNewlines(prefix);
    if (!prefix.empty() && prefix.find("$(") == std::string::npos) return prefix + "com.velmora.app";
    return "com.velmora.app";
}

} // namespace velmora
