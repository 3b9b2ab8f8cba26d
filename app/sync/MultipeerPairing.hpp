#pragma once

#include "platform/crypto/SecureBytes.hpp"
#include "platform/crypto/X25519.hpp"
#include "platform/foundation/Bytes.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace velmora {

// Which side of the nearby-device link failed to start.
enum class MultipeerLinkStartFailure { advertiser, browser };

// Why a pairing failed; userMessage() is what the user reads.
enum class MultipeerPairingFailure {
    invalidPairingCode,
    invalidSaltLength,
    invalidSASDigest,
    sasMismatch,
    unexpectedFrame,
    rateLimited,
    secretStoreFailed,
    peerNameCollision,
    handshakeSendFailed,
    protocolVersionMismatch,
    keyAgreementFailed,
};

std::string userMessage(MultipeerPairingFailure failure);

// The advertiser shows the code; the browser is where the user types it, and speaks first.
enum class MultipeerPairingRole { advertiser, browser };

// Every cryptographic step of pairing two computers. Stateless: only constants
// and pure operations (apart from the random draws), safe on any thread.
//
// Each side brings a fresh 16-byte salt and a fresh X25519 key pair. The code
// never travels; it only enters the transcript, which is the HKDF salt of both
// outputs, so two sides that hold different codes, or saw different salts, keys
// or device ids, derive different verification digests.
//
// Byte layouts (lp(x) = x's length as 4 bytes big-endian, then x):
//   party encoding = lp(publicKey) || lp(salt) || lp(UTF-8 deviceID)
//   transcript     = lp(transcriptLabel) || lp(UTF-8 code) || lp(first party) || lp(second party)
// where the first party is the bytewise smaller encoding (a proper prefix is
// smaller), so both sides build the same transcript without agreeing on order.
//   frame key  = HKDF-SHA256(ikm: X25519 secret, salt: transcript, info: frameKeyLabel, 32 bytes)
//   SAS digest = HKDF-SHA256(ikm: X25519 secret, salt: transcript, info: sasLabel, 6 bytes)
struct MultipeerPairingCoordinator {
    MultipeerPairingCoordinator() = delete;

    static constexpr int protocolVersion = 2;
    static constexpr int sasDigestLength = 6;
    static constexpr int sessionSecretLength = 32;
    static constexpr int saltLength = 16;
    static constexpr int publicKeyLength = 32;
    static constexpr std::size_t pairingCodeLength = 6;

    // Domain separation; never changed, the same on every computer (pinned by test vectors).
    static constexpr std::string_view transcriptLabel{"velmora.pairing.transcript.v2"};
    static constexpr std::string_view frameKeyLabel{"velmora.pairing.frame-key.v2"};
    static constexpr std::string_view sasLabel{"velmora.pairing.sas.v2"};

    // One side of a pairing as the transcript sees it.
    struct Party {
        Bytes publicKey{};
        Bytes salt{};
        std::string deviceID{};

        // The party encoding above. Throws std::length_error for a field longer
        // than a 4-byte length can state.
        Bytes encoded() const;
        bool operator==(const Party&) const = default;
    };

    // What the key agreement yields: the frame key and the verification digest.
    struct PairingMaterial {
        SecureBytes frameKey{};
        Bytes sasDigest{};
        bool operator==(const PairingMaterial&) const = default;
    };

    // A finished pairing: the peer's link id, the frame key both sides now share
    // and the verification digest both users compared.
    struct PairingResult {
        std::string peerID{};
        SecureBytes sessionSecret{};
        Bytes sasDigest{};
        bool operator==(const PairingResult&) const = default;
    };

    // The other side's public key is not a usable Curve25519 key. All values are equal.
    class KeyAgreementFailure : public std::runtime_error {
    public:
        enum class Case { malformedRemotePublicKey };

        static KeyAgreementFailure malformedRemotePublicKey();
        Case kind() const { return Case::malformedRemotePublicKey; }
        friend bool operator==(const KeyAgreementFailure&, const KeyAgreementFailure&) { return true; }

    private:
        KeyAgreementFailure();
    };

    // Six decimal digits, zero-padded: 4 secure random bytes read as a big-endian
    // number, modulo 1,000,000. A failing random source stops the process.
    static std::string generatePairingCode();
    // The code formed from 4 bytes that way (the first byte most significant).
    static std::string pairingCode(std::uint32_t bigEndianValue);
    // 16 secure random bytes.
    static Bytes generateSalt();
    // A fresh key-agreement key for one attempt.
    static X25519::PrivateKey generateEphemeralPrivateKey();
    // The 32-byte raw public key of `privateKey`.
    static Bytes publicKeyData(const X25519::PrivateKey& privateKey);
    // Exactly six bytes, each an ASCII digit; anything else (other lengths,
    // spaces, non-ASCII digits) is not a pairing code.
    static bool isValidPairingCode(std::string_view code);
    // Two lower-case hexadecimal digits per byte, no separators.
    static std::string sasHex(const Bytes& digest);
    // Constant time over the whole length; different lengths are unequal, two empty digests equal.
    static bool sasDigestsEqual(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b);
    // The same bytes whichever party is local. Throws std::length_error as Party::encoded does.
    static Bytes transcript(std::string_view pairingCode, const Party& local, const Party& remote);
    // Throws KeyAgreementFailure for a remote key that is not 32 bytes or does not
    // parse; a failure of the agreement itself (CryptoError) is passed on unchanged.
    static PairingMaterial deriveMaterial(const X25519::PrivateKey& privateKey,
                                          std::span<const std::uint8_t> remotePublicKey,
                                          std::span<const std::uint8_t> transcript);
    // deriveMaterial over the transcript of the two parties, as a result for `peerID`.
    static PairingResult finalize(std::string peerID, std::string_view pairingCode,
                                  const X25519::PrivateKey& privateKey, const Party& local, const Party& remote);
};

} // namespace velmora
