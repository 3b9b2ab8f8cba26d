#include "app/crypto/keychain/KeychainImplementation.hpp"

namespace velmora {

// Gives "device-only" for dataProtection and "login" for any other value.
const char* keychainDisplayName(KeychainImplementation implementation) {
    return implementation == KeychainImplementation::dataProtection ? "device-only" : "login";
}

} // namespace velmora
