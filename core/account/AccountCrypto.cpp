/*
 * Derives the login salt from an address's canonical form; changing the trimming or lower-casing
 * would give existing accounts a different salt.
 */
#include "core/account/AccountCrypto.hpp"

#include "platform/crypto/Sha256.hpp"
#include "platform/foundation/Text.hpp"

#include <span>
#include <string>

namespace velmora {

AccountCrypto::LoginSalt AccountCrypto::loginSalt(std::string_view email) {
    const std::string canonical = Text::lowercased(Text::trimmingSpacesAndNewlines(email));
    return Sha256::hash(std::span(reinterpret_cast<const std::uint8_t*>(canonical.data()), canonical.size()));
}

} // namespace velmora
