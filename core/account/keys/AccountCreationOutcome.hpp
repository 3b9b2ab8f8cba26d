#pragma once

#include "core/account/keys/RegeneratedEmergencyKit.hpp"
#include "platform/crypto/SecureBytes.hpp"

#include <exception>
#include <optional>
#include <string>

namespace velmora {

// What account creation hands the account screens: whether there is an Emergency Kit to show,
// and what it prints.
struct AccountCreationOutcome {
    enum class Kind {
        // A new vault: `recoveryKey` (32 bytes) and `secretKey` go on the Emergency Kit.
        created,
        // The account had a version-1 vault; it was opened and moved to version 2, which made
        // `secretKey` (no Recovery Key changed).
        alreadySetUpWithNewSecretKey,
        // The account already had a vault and it was opened; nothing new to show.
        alreadySetUp,
        // An earlier attempt on this computer stored the vault but never got the answer, so its
        // Recovery Key was never shown to anyone. The vault is open and a new Recovery Key
        // replaced that one: `kit` is the Emergency Kit to show (the earlier key opens nothing).
        resumedWithNewEmergencyKit,
        // As above, but the new Recovery Key could not be stored: the vault is open, and the
        // only Recovery Key the account has is one nobody has seen. The account screens must
        // say so and have the kit regenerated; `kitFailure` is why it was not.
        resumedEmergencyKitOwed,
    };

    Kind kind = Kind::alreadySetUp;
    std::optional<SecureBytes> recoveryKey{}; // created
    std::optional<std::string> secretKey{};   // created, alreadySetUpWithNewSecretKey, resumedEmergencyKitOwed
    std::optional<RegeneratedEmergencyKit> kit{}; // resumedWithNewEmergencyKit
    std::exception_ptr kitFailure{};              // resumedEmergencyKitOwed

    static AccountCreationOutcome created(SecureBytes recoveryKey, std::string secretKey) {
        AccountCreationOutcome outcome;
        outcome.kind = Kind::created;
        outcome.recoveryKey = std::move(recoveryKey);
        outcome.secretKey = std::move(secretKey);
        return outcome;
    }
    static AccountCreationOutcome alreadySetUpWithNewSecretKey(std::string secretKey) {
        AccountCreationOutcome outcome;
        outcome.kind = Kind::alreadySetUpWithNewSecretKey;
        outcome.secretKey = std::move(secretKey);
        return outcome;
    }
    static AccountCreationOutcome alreadySetUp() { return AccountCreationOutcome{}; }
    static AccountCreationOutcome resumedWithNewEmergencyKit(RegeneratedEmergencyKit kit) {
        AccountCreationOutcome outcome;
        outcome.kind = Kind::resumedWithNewEmergencyKit;
        outcome.secretKey = kit.secretKey;
        outcome.kit = std::move(kit);
        return outcome;
    }
    static AccountCreationOutcome resumedEmergencyKitOwed(std::optional<std::string> secretKey,
                                                          std::exception_ptr failure) {
        AccountCreationOutcome outcome;
        outcome.kind = Kind::resumedEmergencyKitOwed;
        outcome.secretKey = std::move(secretKey);
        outcome.kitFailure = std::move(failure);
        return outcome;
    }

    // True when the account screens have an Emergency Kit to show now.
    bool showsEmergencyKit() const { return kind == Kind::created || kind == Kind::resumedWithNewEmergencyKit; }

    // Same case and equal payloads; two failures are equal when both are present or both absent.
    friend bool operator==(const AccountCreationOutcome& lhs, const AccountCreationOutcome& rhs) {
        return lhs.kind == rhs.kind && lhs.recoveryKey == rhs.recoveryKey && lhs.secretKey == rhs.secretKey &&
               lhs.kit == rhs.kit && (lhs.kitFailure == nullptr) == (rhs.kitFailure == nullptr);
    }
};

} // namespace velmora
