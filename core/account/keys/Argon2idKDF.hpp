#pragma once

#include "core/account/keys/PasswordKDF.hpp"

#include <string>

namespace velmora {

// Argon2id (version 1.3) over libargon2, without secret or associated data.
// A derivation blocks its thread for its whole duration, so callers run it off
// the main thread. libargon2 is opened with the first derivation, not linked:
// a launch derives no key.
class Argon2idKDF final : public PasswordKDF {
public:
    Argon2idKDF();
    // Through `library` instead of libargon2.so.1.
    explicit Argon2idKDF(std::string library);

    // Refusals, checked in this order, each AccountCryptoError::malformed:
    // an empty password ("argon2 empty password"), a salt under 8 bytes
    // ("argon2 salt < 8 bytes"), fewer than 16 output bytes ("argon2 output <
    // 16 bytes"), memory under 8 KiB or fewer than one iteration or lane
    // ("argon2 params below minimum"), a cost or length beyond 32 bits
    // ("argon2 params above maximum"); then a library that cannot be had
    // ("argon2id is not available: <why>"); then the library's own failures
    // ("argon2id failed: <message> (<code>)"). The password's UTF-8 bytes are
    // taken as they are (no Unicode normalisation); `version` and `kdfHash` of
    // the parameters are not consulted. Working copies of the password and the
    // output are wiped before returning.
    SymmetricKey deriveMasterKey(std::string_view password, const AccountKDFParams& params) const override;

private:
    std::string library_;
};

} // namespace velmora
