#pragma once

#include "core/account/keys/AccountKDFParams.hpp"
#include "platform/crypto/SymmetricKey.hpp"

namespace velmora {

// The parameters a master key was derived with, and the key: the Argon2id
// output for version 1, the version-2 master key (password part XOR Secret
// Key part) for version 2.
struct PasswordKeys {
    AccountKDFParams params;
    SymmetricKey masterKey;

    // The vault-key KEK: label wrap below version 2, wrapV2 from version 2 on.
    SymmetricKey kek() const;
};

} // namespace velmora
