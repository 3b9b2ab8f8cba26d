#pragma once

#include <string_view>

namespace velmora {

// Which of the two keychains an item lives in. Both are kept in the same
// system keyring here, told apart by this tag, so the same service and account
// may hold one item in each.
enum class KeychainHome {
    login,           // "login"
    dataProtection,  // "data-protection"
};

// The stored tag, also the name used in log messages.
std::string_view keychainHomeTag(KeychainHome home);

} // namespace velmora
