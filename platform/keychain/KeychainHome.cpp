/*
 * Maps each keychain home to its tag; a value outside the enum gets "login".
 */
#include "platform/keychain/KeychainHome.hpp"

namespace velmora {

std::string_view keychainHomeTag(KeychainHome home) {
    switch (home) {
    case KeychainHome::login: return "login";
    case KeychainHome::dataProtection: return "data-protection";
    }
    return "login";
}

} // namespace velmora
