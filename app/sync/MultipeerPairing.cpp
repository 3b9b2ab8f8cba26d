/*
 * Derives what two computers share after a pairing: a secret frame key and a short verification
 * digest that both users compare. finalize() runs the whole path: each Party is encoded, both
 * encodings and the code go into transcript(), and deriveMaterial() mixes that transcript with the
 * X25519 secret. The code, salt and key pair come from the generate functions beforehand. Both
 * computers have to produce identical bytes at every step, so a change to a length prefix, a label
 * or the party order makes them derive different keys. No state is kept between calls.
 */
#include "app/sync/MultipeerPairing.hpp"

#include "platform/crypto/CryptoError.hpp"
#include "platform/crypto/Hkdf.hpp"
#include "platform/crypto/Random.hpp"
#include "platform/foundation/Hex.hpp"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <optional>

namespace velmora {

namespace {

// Appends lp(bytes): the length as 4 bytes big-endian, then the bytes.
void appendLengthPrefixedForPairing(Bytes& out, std::span<const std::uint8_t> bytes) {
    // Without this check the cast below would cut a longer size down to its low 32 bits, and the
    // prefix would no longer state the true length.
    if (bytes.size() > std::numeric_limits<std::uint32_t>::max()) {
        throw std::length_error("pairing field too long to length-prefix");
    }
    const auto length = static_cast<std::uint32_t>(bytes.size());
    // Written byte by byte so the result does not depend on the machine's own byte order: a length
    // of 300 becomes 00 00 01 2C.
    out.push_back(static_cast<std::uint8_t>(length >> 24));
    out.push_back(static_cast<std::uint8_t>(length >> 16));
    out.push_back(static_cast<std::uint8_t>(length >> 8));
    out.push_back(static_cast<std::uint8_t>(length));
    out.insert(out.end(), bytes.begin(), bytes.end());
}

// Borrows the text without copying it, so the span is valid only as long as the characters behind
// it.
std::span<const std::uint8_t> pairingTextBytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

} // namespace

std::string userMessage(MultipeerPairingFailure failure) {
    // There is no default case, so a compiler that warns about switches can point out a new
    // failure without a text.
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
    // Reached only by a value that is none of the enumerators; it reads the same as
    // unexpectedFrame.
    return "Pairing failed: unexpected message from the other device.";
}

MultipeerPairingCoordinator::KeyAgreementFailure::KeyAgreementFailure()
    : std::runtime_error("The other device's key-agreement public key is malformed.") {}

MultipeerPairingCoordinator::KeyAgreementFailure
MultipeerPairingCoordinator::KeyAgreementFailure::malformedRemotePublicKey() {
    return KeyAgreementFailure();
}

std::string MultipeerPairingCoordinator::generatePairingCode() {
    const Bytes random = Random::bytes(4);
    // Each byte is widened to 32 bits unsigned before shifting; as a plain int, a first byte of
    // 0x80 or more would be shifted into the sign bit.
    const std::uint32_t value = (std::uint32_t{random[0]} << 24) | (std::uint32_t{random[1]} << 16) |
                                (std::uint32_t{random[2]} << 8) | std::uint32_t{random[3]};
    return pairingCode(value);
}

std::string MultipeerPairingCoordinator::pairingCode(std::uint32_t bigEndianValue) {
    char digits[16] = {};
    // The padding keeps the length at six, which isValidPairingCode requires: 1,000,042 leaves 42
    // and gives 000042, while the largest value, 4,294,967,295, gives 967295.
    std::snprintf(digits, sizeof digits, "%06u", static_cast<unsigned>(bigEndianValue % 1'000'000u));
    return digits;
}

Bytes MultipeerPairingCoordinator::generateSalt() { return Random::bytes(static_cast<std::size_t>(saltLength)); }

X25519::PrivateKey MultipeerPairingCoordinator::generateEphemeralPrivateKey() { return X25519::PrivateKey::generate(); }

Bytes MultipeerPairingCoordinator::publicKeyData(const X25519::PrivateKey& privateKey) {
    return privateKey.publicKey().rawRepresentation();
}

bool MultipeerPairingCoordinator::isValidPairingCode(std::string_view code) {
    // The length test also turns away an empty code, which all_of alone would accept. The plain
    // range test does not depend on the locale and is defined for negative char values too.
    return code.size() == pairingCodeLength &&
           std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string MultipeerPairingCoordinator::sasHex(const Bytes& digest) { return lowerHex(digest); }

bool MultipeerPairingCoordinator::sasDigestsEqual(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
    // Leaves early on the lengths alone, before any content is looked at.
    if (a.size() != b.size()) return false;
    std::uint8_t difference = 0;
    for (std::size_t index = 0; index < a.size(); ++index) {
        // A bit once set stays set, so the loop has no reason to stop at the first difference:
        // 0x12 against 0x13 adds 0x01, and the result stays nonzero whatever follows.
        difference = static_cast<std::uint8_t>(difference | (a[index] ^ b[index]));
    }
    return difference == 0;
}

Bytes MultipeerPairingCoordinator::Party::encoded() const {
    Bytes out;
    // The 12 is three 4-byte prefixes. A 32-byte key, a 16-byte salt and a 36-byte device id make
    // 96 bytes.
    out.reserve(12 + publicKey.size() + salt.size() + deviceID.size());
    // The prefixes keep the field borders in the bytes; without them, moving a byte from the end
    // of the key to the start of the salt would give the same encoding.
    appendLengthPrefixedForPairing(out, publicKey);
    appendLengthPrefixedForPairing(out, salt);
    appendLengthPrefixedForPairing(out, pairingTextBytes(deviceID));
    return out;
}

Bytes MultipeerPairingCoordinator::transcript(std::string_view pairingCode, const Party& local, const Party& remote) {
    const Bytes localEncoding = local.encoded();
    const Bytes remoteEncoding = remote.encoded();
    // Bytewise lexicographic order of unsigned bytes, a proper prefix first.
    const bool localFirst = std::lexicographical_compare(localEncoding.begin(), localEncoding.end(),
                                                         remoteEncoding.begin(), remoteEncoding.end());
    // References only, so neither encoding is copied. If both are equal, localFirst is false and
    // either order gives the same bytes.
    const Bytes& first = localFirst ? localEncoding : remoteEncoding;
    const Bytes& second = localFirst ? remoteEncoding : localEncoding;

    Bytes out;
    // Four prefixes of 4 bytes. With the 29-byte label, a 6-digit code and two parties of 96 bytes
    // the transcript has 243 bytes.
    out.reserve(16 + transcriptLabel.size() + pairingCode.size() + first.size() + second.size());
    appendLengthPrefixedForPairing(out, pairingTextBytes(transcriptLabel));
    appendLengthPrefixedForPairing(out, pairingTextBytes(pairingCode));
    appendLengthPrefixedForPairing(out, first);
    appendLengthPrefixedForPairing(out, second);
    return out;
}

MultipeerPairingCoordinator::PairingMaterial
MultipeerPairingCoordinator::deriveMaterial(const X25519::PrivateKey& privateKey,
                                            std::span<const std::uint8_t> remotePublicKey,
                                            std::span<const std::uint8_t> transcript) {
    if (remotePublicKey.size() != static_cast<std::size_t>(publicKeyLength)) {
        throw KeyAgreementFailure::malformedRemotePublicKey();
    }
    // An optional lets the key be filled inside the try and used after it.
    std::optional<X25519::PublicKey> remoteKey;
    try {
        remoteKey = X25519::PublicKey::fromRawRepresentation(remotePublicKey);
    } catch (const CryptoError&) {
        throw KeyAgreementFailure::malformedRemotePublicKey();
    }
    // Kept outside the try above, so that a CryptoError from the agreement is not reported as a
    // malformed key.
    const SecureBytes sharedSecret = privateKey.sharedSecretFromKeyAgreement(*remoteKey);

    PairingMaterial material;
    // Both outputs come from the same secret and transcript; only the info label separates them,
    // so the digest can be shown without giving away the frame key.
    material.frameKey = Hkdf::derive(sharedSecret, transcript, pairingTextBytes(frameKeyLabel),
                                     static_cast<std::size_t>(sessionSecretLength));
    const SecureBytes digest =
        Hkdf::derive(sharedSecret, transcript, pairingTextBytes(sasLabel), static_cast<std::size_t>(sasDigestLength));
    material.sasDigest.assign(digest.begin(), digest.end());
    return material;
}

MultipeerPairingCoordinator::PairingResult
MultipeerPairingCoordinator::finalize(std::string peerID, std::string_view pairingCode,
                                      const X25519::PrivateKey& privateKey, const Party& local, const Party& remote) {
    // local.publicKey has to belong to privateKey, because the other side computes its secret from
    // that public key. The temporary transcript lives until deriveMaterial returns, so passing it
    // as a span is sound.
    PairingMaterial material = deriveMaterial(privateKey, remote.publicKey, transcript(pairingCode, local, remote));
    PairingResult result;
    result.peerID = std::move(peerID);
    result.sessionSecret = std::move(material.frameKey);
    result.sasDigest = std::move(material.sasDigest);
    return result;
}

} // namespace velmora
