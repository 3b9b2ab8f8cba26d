/*
 * Hashes the text's bytes and writes the digest's first 16 bytes as hexadecimal, two digits a
 * byte, hence 32 characters.
 */
#include "core/account/keys/VaultKeyCopyLabels.hpp"

#include "platform/crypto/Sha256.hpp"
#include "platform/foundation/Hex.hpp"

namespace velmora {

std::string accountLedgerFingerprint(std::string_view text) {
    const auto digest =
        Sha256::hash(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    return lowerHex(std::span<const std::uint8_t>(digest).first(16));
}

} // namespace velmora
