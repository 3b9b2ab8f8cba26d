#pragma once

#include "platform/crypto/SecureBytes.hpp"

#include <optional>
#include <string>

namespace velmora {

// What a new Emergency Kit prints, as a kit regeneration hands it to the account screens. The
// Recovery Key exists nowhere else on this computer: the caller shows or saves the kit at once,
// because the previous kit's Recovery Key stopped opening the vault when this one was stored.
struct RegeneratedEmergencyKit {
    SecureBytes recoveryKey;      // the new Recovery Key, 32 random bytes
    bool hasMasterPassword = false; // false for an account without a password wrap
    std::optional<std::string> email{};
    // None for an account without a master password or one whose keys take no Secret Key.
    std::optional<std::string> secretKey{};

    friend bool operator==(const RegeneratedEmergencyKit&, const RegeneratedEmergencyKit&) = default;
};

} // namespace velmora
