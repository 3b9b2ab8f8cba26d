#pragma once

#include "core/account/keys/AccountCrypto.hpp"
#include "platform/foundation/Bytes.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// The service's challenge for a password reset.
struct PasswordResetChallenge {
    std::string challengeID;
    std::string accountID;
    Bytes nonce; // 32 bytes
    std::int64_t expiresAt = 0;
    AccountCrypto::WrappedKey protectedVaultKeyRecovery;

    friend bool operator==(const PasswordResetChallenge&, const PasswordResetChallenge&) = default;

    // From the challenge reply: "challengeId", "accountId" strings; "nonce" 64
    // lower-case hexadecimal digits; "expiresAt" an integral number ≥ 1 within the
    // signed 64-bit range (not a boolean); "protectedVaultKeyRecovery" standard
    // Base64 of a WrappedKey's JSON. None when any rule fails.
    static std::optional<PasswordResetChallenge> fromJSON(std::string_view body);
};

} // namespace velmora
