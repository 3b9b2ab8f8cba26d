#include "app/sync/MultipeerPairing.hpp"

#include "platform/crypto/Random.hpp"
#include "platform/foundation/Hex.hpp"

#include <algorithm>
#include <cstdio>

namespace velmora {

std::string userMessage(MultipeerPairingFailure failure) {
    switch (failure) {
    case MultipeerPairingFailure::invalidPairingCode:
        return "Enter the 6-digit code shown on your computer.";
    case MultipeerPairingFailure::invalidSaltLength:
        return "Pairing failed: the other device sent a malformed salt.";
    case MultipeerPairingFailure::invalidSASDigest:
        return "Pairing failed: the other device sent a malformed verification code.";
    case MultipeerPairingFailure::sasMismatch:
        return "The verification codes didn't match. Check the pairing code and try again.";
    case MultipeerPairingFailure::unexpectedFrame:
        return "Pairing failed: unexpected message from the other device.";
    case MultipeerPairingFailure::rateLimited:
        return "Too many failed pairing attempts. Wait a minute and try again.";
    case MultipeerPairingFailure::secretStoreFailed:
        return "Pairing failed: could not save the shared secret on this device.";
    case MultipeerPairingFailure::peerNameCollision:
        return "A different device is already paired under that name. Forget it first, then retry.";
    case MultipeerPairingFailure::handshakeSendFailed:
        return "Pairing failed: could not reach the other device. Try again.";
    case MultipeerPairingFailure::protocolVersionMismatch:
        return "The other device is running an older version of Velmora. Update both devices, then pair again.";
    case MultipeerPairingFailure::keyAgreementFailed:
        return "Pairing failed: the other device sent a malformed key. Try again.";
    }
    return "Pairing failed: unexpected message from the other device.";
}

std::string MultipeerPairingCoordinator::generatePairingCode() {
    const Bytes random = Random::bytes(4);
    const std::uint32_t value = (std::uint32_t{random[0]} << 24) | (std::uint32_t{random[1]} << 16) |
                                (std::uint32_t{random[2]} << 8) | std::uint32_t{random[3]};
    return pairingCode(value);
}

std::string MultipeerPairingCoordinator::pairingCode(std::uint32_t bigEndianValue) {
    char digits[16] = {};
    std::snprintf(digits, sizeof digits, "%06u", static_cast<unsigned>(bigEndianValue % 1'000'000u));
    return digits;
}

bool MultipeerPairingCoordinator::isPairingCode(std::string_view code) {
    return code.size() == pairingCodeLength &&
           std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; });
}

Bytes MultipeerPairingCoordinator::generateSalt() { return Random::bytes(saltLength); }

std::string MultipeerPairingCoordinator::sasHex(const Bytes& bytes) { return lowerHex(bytes); }

} // namespace velmora
