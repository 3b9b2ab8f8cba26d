#include "app/crypto/keychain/KeychainImplementation.hpp"

namespace velmora {

const char* keychainDisplayName(KeychainImplementation implementation) {
    return implementation == KeychainImplementation::dataProtection ? "data-protection" : "login";
}

} // namespace velmora
