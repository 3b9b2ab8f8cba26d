#pragma once

#include "core/account/keys/ICloudSecretKeySyncing.hpp"
#include "platform/foundation/DefaultsValue.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/runtime/Task.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace velmora {

// The hooks through which the application's policy service reaches the
// account layer. Each slot has its own lock, held only while the slot is read
// or replaced, never while its function runs. All empty at start.
struct AccountICloudKeychainPolicyRegistry {
    using AdminPolicyCheck = std::function<Task<bool>()>;
    using SignedIdentifierCheck = std::function<bool()>;
    using PolicyDisabledHook = std::function<Task<void>()>;

    static AdminPolicyCheck isAllowedByAdminPolicy();
    static void setIsAllowedByAdminPolicy(AdminPolicyCheck check);
    static SignedIdentifierCheck hasSignedApplicationIdentifier();
    static void setHasSignedApplicationIdentifier(SignedIdentifierCheck check);
    static PolicyDisabledHook onPolicyDisabled();
    static void setOnPolicyDisabled(PolicyDisabledHook hook);
};

// Answers whether the synchronised keychain may be used, from the managed
// restriction, the administrator policy and the program's signing.
//
// This desktop has no synchronised keychain: whenever the administrator does
// not forbid it, the answer is unavailable (never available), so every copy
// to it takes its unavailable path. An administrator's ban still answers
// disabledByAdmin, which makes callers delete any copy.
struct SystemICloudKeychainAvailability {
    // Where the administrator-policy fallback reads when no hook is installed.
    struct Sources {
        // The local record under "enterpriseAdminPolicy"; none: no local record.
        UserDefaults* standardDefaults = nullptr;
        // The managed record under "VelmoraAdminPolicy"; none: no managed record.
        std::function<std::optional<DefaultsValue>()> managedPolicyValue{};
    };

    static constexpr const char* managedPolicyKey = "VelmoraAdminPolicy";
    static constexpr const char* localPolicyKey = "enterpriseAdminPolicy";

    static Task<ICloudKeychainAvailability> live(Sources sources);

    // The decision, first rule that applies: a managed restriction that is
    // false, or a policy that forbids it: disabledByAdmin; a signed identifier:
    // available; otherwise missingEntitlement.
    static ICloudKeychainAvailability evaluate(std::optional<bool> systemMDMAllows, bool adminPolicyAllows,
                                               bool hasEntitlement);

    // The administrator-policy fallback over the two stored records (data, or
    // text holding JSON): a managed record that allows overrides wins, else the
    // local one; without a record, allowed.
    static bool adminPolicyAllows(const std::optional<DefaultsValue>& managedRecord,
                                  const std::optional<DefaultsValue>& localRecord);
};

// The access group of the synchronised items: the information value (the
// first text of a list, or the text itself), trimmed, followed by
// "com.velmora.app" when it is non-empty and holds no unexpanded "$(";
// otherwise "com.velmora.app".
std::string resolvedICloudAccessGroup(const std::optional<DefaultsValue>& appIdentifierPrefix);

} // namespace velmora
