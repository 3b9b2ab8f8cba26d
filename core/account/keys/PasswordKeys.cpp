/*
 * Chooses the KEK derivation by parameter version: below 2 deriveStretchedKEK, from 2 on
 * deriveStretchedKEKV2.
 */
#include "core/account/keys/PasswordKeys.hpp"

#include "core/account/keys/AccountCrypto.hpp"

namespace velmora {

SymmetricKey PasswordKeys::kek() const {
    return params.version < 2 ? AccountCrypto::deriveStretchedKEK(masterKey)
                              : AccountCrypto::deriveStretchedKEKV2(masterKey);
}

} // namespace velmora
