#pragma once

#include "platform/foundation/Bytes.hpp"

#include <optional>
#include <string>

namespace velmora {

// Where a sign-in through an identity provider left the account's vault.
struct ProviderSignInOutcome {
    enum class Kind {
        // The account had no profile: a vault without a master password was made and opened.
        // `recoveryKey` (32 raw bytes) goes on the Emergency Kit; `email` is the session's, if any.
        enrolled,
        // The vault is locked and opens with the master password (and Secret Key) of `email`.
        needsPassword,
        // The vault is locked and has no master password here (or the session has no usable
        // address): the stored copy, the Emergency Kit or the Recovery Key opens it.
        needsVaultKey,
    };

    Kind kind = Kind::needsVaultKey;
    Bytes recoveryKey{};
    std::optional<std::string> email{};

    static ProviderSignInOutcome enrolled(Bytes recoveryKey, std::optional<std::string> email) {
        return {Kind::enrolled, std::move(recoveryKey), std::move(email)};
    }
    static ProviderSignInOutcome needsPassword(std::string email) { return {Kind::needsPassword, {}, std::move(email)}; }
    static ProviderSignInOutcome needsVaultKey() { return {Kind::needsVaultKey, {}, std::nullopt}; }

    // Same case, byte-equal Recovery Key and equal addresses.
    friend bool operator==(const ProviderSignInOutcome&, const ProviderSignInOutcome&) = default;
};

} // namespace velmora
