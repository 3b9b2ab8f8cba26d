#pragma once

#include "core/account/keys/AccountKDFParams.hpp"
#include "platform/crypto/SymmetricKey.hpp"

#include <string_view>

namespace velmora {

// Stretches a password into a key with the given parameters. The account
// enrollment and the export archive ask through this interface.
class PasswordKDF {
public:
    virtual ~PasswordKDF() = default;
    // Throws AccountCryptoError::malformed when the input is refused or the
    // derivation fails.
    virtual SymmetricKey deriveMasterKey(std::string_view password, const AccountKDFParams& params) const = 0;
};

} // namespace velmora
