#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace velmora {

// The account key schedule. Only the login salt is here so far; the key
// derivations join it as the account layer grows.
struct AccountCrypto {
    using LoginSalt = std::array<std::uint8_t, 32>;

    // SHA-256 of the UTF-8 address after trimming white space and newlines from
    // both ends and lower-casing it (Unicode, not locale-dependent). Two
    // addresses belong to the same account exactly when their salts are equal.
    static LoginSalt loginSalt(std::string_view email);
};

} // namespace velmora
