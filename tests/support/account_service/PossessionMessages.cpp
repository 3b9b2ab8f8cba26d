/*
 * Builds the exact bytes that an account's key signs to prove possession, and checks an Ed25519
 * signature over them. Each builder first checks the form of its inputs, then has one shared
 * routine join a label of its own, the fields, the nonce and the expiry; std::nullopt means that
 * no message may be signed or accepted. The bytes must match the client's to the last one, so a
 * change in order, separator or width makes valid signatures fail. A caller builds the message
 * from its stored challenge and passes it on with the commitment, which is the public key in
 * hexadecimal.
 */
#include "tests/support/account_service/ServiceContext.hpp"

#include "core/account/keys/AccountCrypto.hpp"
#include "platform/crypto/CryptoError.hpp"
#include "platform/crypto/Ed25519.hpp"

#include <initializer_list>

namespace velmora::testing::account_service {

namespace possession_messages {

// In bytes after decoding, so a nonce sent as hexadecimal has 64 digits.
constexpr std::size_t nonceLength = 32;

// label ‖ (0x00 ‖ field)… ‖ 0x00 ‖ nonce ‖ expiry as a big-endian signed 64-bit integer.
std::vector<std::uint8_t> layout(std::string_view label, std::initializer_list<const std::string*> fields,
                                 std::span<const std::uint8_t> nonce, std::int64_t expiresAt) {
    // The label opens the message with no separator before it. It ties a signature to one purpose,
    // so it cannot be replayed for an action with another label.
    std::vector<std::uint8_t> message(label.begin(), label.end());
    for (const std::string* field : fields) {
        // A zero byte ahead of each field marks where it starts. This is unambiguous because the
        // builders admit only UUIDs, hexadecimal digits and fixed words as fields, none of which
        // contains a zero byte.
        message.push_back(0x00);
        message.insert(message.end(), field->begin(), field->end());
    }
    message.push_back(0x00);
    // The nonce is raw and may itself contain zero bytes; its fixed length, which the builders
    // check beforehand, keeps the end of the message unambiguous.
    message.insert(message.end(), nonce.begin(), nonce.end());
    // Made unsigned so that the shifts work on the plain bit pattern; a negative value keeps its
    // two's complement form.
    const auto expiry = static_cast<std::uint64_t>(expiresAt);
    // Highest byte first, eight bytes in all: 1700000000 is 0x6553F100 and gives 00 00 00 00 65 53
    // F1 00.
    for (int byte = 7; byte >= 0; --byte) message.push_back(static_cast<std::uint8_t>(expiry >> (byte * 8)));
    return message;
}

// One spelling for each ID matters because the text itself is signed: the same UUID in another
// letter case would give other bytes. An empty list passes.
bool idsAreCanonical(std::initializer_list<const std::string*> ids) {
    for (const std::string* id : ids) {
        if (!isCanonicalUUID(*id)) return false;
    }
    return true;
}

} // namespace possession_messages

// Message for re-authenticating within a session. The purpose is a signed field, so a proof given
// for "sessions" cannot open a "delete" or "keys" window.
std::optional<std::vector<std::uint8_t>> sessionReauthSigningMessage(const std::string& accountID,
                                                                     const std::string& sessionID,
                                                                     const std::string& purpose,
                                                                     const std::string& challengeID,
                                                                     std::span<const std::uint8_t> nonce,
                                                                     std::int64_t expiresAt) {
    if (nonce.size() != possession_messages::nonceLength ||
        !possession_messages::idsAreCanonical({&accountID, &sessionID, &challengeID})) {
        return std::nullopt;
    }
    if (purpose != "sessions" && purpose != "delete" && purpose != "keys") return std::nullopt;
    std::vector<std::uint8_t> message = possession_messages::layout(
        AccountCrypto::sessionReauthPrefix, {&accountID, &sessionID, &purpose, &challengeID}, nonce, expiresAt);
    // The 153 is three UUIDs of 36 characters (108), five zero bytes, the nonce (32) and the
    // expiry (8). With "keys" the part after the label is 157 bytes, with "sessions" 161. A change
    // of layout that is not matched here makes every message fail.
    if (message.size() != AccountCrypto::sessionReauthPrefix.size() + 153 + purpose.size()) return std::nullopt;
    return message;
}

std::optional<std::vector<std::uint8_t>> deletionCancelSigningMessage(const std::string& accountID,
                                                                      const std::string& sessionID,
                                                                      const std::string& challengeID,
                                                                      std::span<const std::uint8_t> nonce,
                                                                      std::int64_t expiresAt) {
    if (nonce.size() != possession_messages::nonceLength ||
        !possession_messages::idsAreCanonical({&accountID, &sessionID, &challengeID})) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> message = possession_messages::layout(
        AccountCrypto::deletionCancelPrefix, {&accountID, &sessionID, &challengeID}, nonce, expiresAt);
    // One field fewer than the re-authentication message, so one zero byte fewer: 108 + 4 + 32 + 8
    // = 152.
    if (message.size() != AccountCrypto::deletionCancelPrefix.size() + 152) return std::nullopt;
    return message;
}

// Takes the same fields in the same order as deletionCancelSigningMessage, so the label is the one
// thing that can tell the two messages apart.
std::optional<std::vector<std::uint8_t>> iCloudBackupOnSigningMessage(const std::string& accountID,
                                                                      const std::string& sessionID,
                                                                      const std::string& challengeID,
                                                                      std::span<const std::uint8_t> nonce,
                                                                      std::int64_t expiresAt) {
    if (nonce.size() != possession_messages::nonceLength ||
        !possession_messages::idsAreCanonical({&accountID, &sessionID, &challengeID})) {
        return std::nullopt;
    }
    return possession_messages::layout(AccountCrypto::iCloudBackupOnPrefix, {&accountID, &sessionID, &challengeID},
                                       nonce, expiresAt);
}

// Has no session ID, since a reset happens without a sign-in. The new hash takes its place among
// the signed fields.
std::optional<std::vector<std::uint8_t>> passwordResetSigningMessage(const std::string& accountID,
                                                                     const std::string& challengeID,
                                                                     const std::string& newAuthHash,
                                                                     std::span<const std::uint8_t> nonce,
                                                                     std::int64_t expiresAt) {
    // The hash must be 64 lower-case hexadecimal digits, which also turns away an absent one that
    // the caller passed as an empty string. After the label come 2 × 36 + 64 + 4 + 32 + 8 = 180
    // bytes.
    if (nonce.size() != possession_messages::nonceLength ||
        !possession_messages::idsAreCanonical({&accountID, &challengeID}) || !isLowerHex64(newAuthHash)) {
        return std::nullopt;
    }
    return possession_messages::layout(AccountCrypto::passwordResetPrefix, {&accountID, &challengeID, &newAuthHash},
                                       nonce, expiresAt);
}

// Answers false for malformed input as well as for a wrong signature, so callers have one failure
// to handle and no exception of type CryptoError.
bool verifiesPossession(const std::string& commitment, const std::string& signatureHex,
                        std::span<const std::uint8_t> message) {
    // The key is 32 bytes, so 64 digits, and an Ed25519 signature is 64 bytes, so 128 digits. The
    // lengths are tested before decoding.
    if (!isLowerHex64(commitment) || signatureHex.size() != 128) return false;
    const std::optional<std::vector<std::uint8_t>> publicKey = lowerHexBytes(commitment);
    const std::optional<std::vector<std::uint8_t>> signature = lowerHexBytes(signatureHex);
    if (!publicKey || !signature) return false;
    try {
        // Sixty-four valid digits need not form a key the library accepts; its CryptoError is
        // turned into a plain refusal below.
        return Ed25519::PublicKey::fromRawRepresentation(*publicKey).isValidSignature(*signature, message);
    } catch (const CryptoError&) {
        return false;
    }
}

} // namespace velmora::testing::account_service
