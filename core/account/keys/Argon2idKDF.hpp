#pragma once

#include "core/account/keys/PasswordKDF.hpp"

namespace velmora {

// Argon2id (version 1.3) over libargon2, without secret or associated data.
// Stateless; a derivation blocks its thread for its whole duration, so
// callers run it off the main thread.
class Argon2idKDF final : public PasswordKDF {
public:
    // Refusals, checked in this order, each AccountCryptoError::malformed:
    // an empty password ("argon2 empty password"), a salt under 8 bytes
    // ("argon2 salt < 8 bytes"), fewer than 16 output bytes ("argon2 output <
    // 16 bytes"), memory under 8 KiB or fewer than one iteration or lane
    // ("argon2 params below minimum"), a cost or length beyond 32 bits
    // ("argon2 params above maximum"); then the library's own failures
    // ("argon2id failed: <message> (<code>)"). The password's UTF-8 bytes are
    // taken as they are (no Unicode normalisation); `version` and `kdfHash` of
    // the parameters are not consulted. Working copies of the password and the
    // output are wiped before returning.
    SymmetricKey deriveMasterKey(std::string_view password, const AccountKDFParams& params) const override;
};

} // namespace velmora
