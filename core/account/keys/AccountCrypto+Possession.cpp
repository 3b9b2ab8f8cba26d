/*
 * Builds the byte messages that prove possession of the vault key, and signs those for cancelling
 * a deletion and resetting a password. A message function checks its inputs and leaves the layout
 * to possessionMessage; a proof function hands the result to signedBy, which derives the Ed25519
 * key from the vault key and account ID and signs. Refused inputs and CryptoError come back as
 * nullopt. The commitment is the public half of the same key, so a signature can be checked
 * without the vault key, provided the checker rebuilds the message byte for byte.
 */
#include "core/account/keys/AccountCrypto.hpp"

#include "platform/crypto/CryptoError.hpp"
#include "platform/crypto/Hkdf.hpp"
#include "platform/foundation/Hex.hpp"
#include "platform/foundation/Text.hpp"

#include <algorithm>
#include <initializer_list>

namespace velmora {

namespace {

constexpr std::size_t possessionNonceSize = 32;

// Upper-case digits are refused, so that an ID or hash has a single spelling in the signed bytes.
bool isLowerHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

bool isAuthHash(std::string_view text) {
    return text.size() == 64 && std::all_of(text.begin(), text.end(), isLowerHexDigit);
}

// prefix ‖ (0x00 ‖ field)… ‖ 0x00 ‖ nonce ‖ expiry (8 bytes big-endian).
Bytes possessionMessage(std::string_view prefix, std::initializer_list<std::string_view> fields,
                        std::span<const std::uint8_t> nonce, std::int64_t expiresAt) {
    Bytes message(prefix.begin(), prefix.end());
    for (const std::string_view field : fields) {
        // The zero byte keeps field boundaries apart: "ab", "c" and "a", "bc" give different
        // messages. This holds as long as no field contains a zero byte itself.
        message.push_back(0);
        message.insert(message.end(), field.begin(), field.end());
    }
    message.push_back(0);
    message.insert(message.end(), nonce.begin(), nonce.end());
    // The unsigned copy keeps the bit pattern of a negative value and makes the shifts plain. An
    // expiry of 258 becomes six zero bytes, then 01 02.
    const auto expiry = static_cast<std::uint64_t>(expiresAt);
    for (int shift = 56; shift >= 0; shift -= 8) message.push_back(static_cast<std::uint8_t>(expiry >> shift));
    return message;
}

std::optional<Bytes> signedBy(const SymmetricKey& vaultKey, std::string_view accountID,
                              const std::optional<Bytes>& message) {
    // Checked first, so that refused inputs never cost a key derivation.
    if (!message) return std::nullopt;
    const std::optional<Ed25519::PrivateKey> key = AccountCrypto::possessionSigningKey(vaultKey, accountID);
    if (!key) return std::nullopt;
    try {
        return key->signature(*message);
    } catch (const CryptoError&) {
        return std::nullopt;
    }
}

} // namespace

// Accepts only the 8-4-4-4-12 form in lower case, with hyphens at indexes 8, 13, 18 and 23. UUID
// version and variant digits are not examined.
bool AccountCrypto::isCanonicalID(std::string_view text) {
    if (text.size() != 36) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool hyphenPosition = i == 8 || i == 13 || i == 18 || i == 23;
        if (hyphenPosition ? text[i] != '-' : !isLowerHexDigit(text[i])) return false;
    }
    return true;
}

std::optional<Ed25519::PrivateKey> AccountCrypto::possessionSigningKey(const SymmetricKey& vaultKey,
                                                                       std::string_view accountID) {
    // HKDF takes input of any length, so this test is what holds the vault key to 32 bytes.
    if (vaultKey.bitCount() != 256) return std::nullopt;
    // Lower-casing makes both spellings of an account ID give the same key; without it, the
    // commitment and a later signature could come from different keys.
    const std::string lowered = Text::lowercased(accountID);
    Bytes info(possessionKeyLabel.begin(), possessionKeyLabel.end());
    info.push_back(0);
    info.insert(info.end(), lowered.begin(), lowered.end());
    try {
        // The 32 derived bytes are the Ed25519 seed. The same vault key and account give the same
        // key pair each time, so the signing key need not be stored.
        const SecureBytes seed = vaultKey.withUnsafeBytes(
            [&](std::span<const std::uint8_t> bytes) { return Hkdf::derive(bytes, {}, info, 32); });
        return Ed25519::PrivateKey::fromRawRepresentation(seed);
    } catch (const CryptoError&) {
        return std::nullopt;
    }
}

// The 32-byte public key becomes 64 hex characters. Another vault key or account gives another
// commitment.
std::optional<std::string> AccountCrypto::vaultKeyCommitment(const SymmetricKey& vaultKey, std::string_view accountID) {
    const std::optional<Ed25519::PrivateKey> key = possessionSigningKey(vaultKey, accountID);
    if (!key) return std::nullopt;
    return lowerHex(key->publicKey().rawRepresentation());
}

std::optional<Bytes> AccountCrypto::deletionCancelMessage(std::string_view userID, std::string_view sessionID,
                                                          std::string_view challengeID,
                                                          std::span<const std::uint8_t> nonce, std::int64_t expiresAt) {
    // possessionMessage lays out whatever it is given, so the checks belong here: a 31-byte nonce
    // or an upper-case ID gives nullopt. The expiry is not compared with the clock.
    if (nonce.size() != possessionNonceSize || !isCanonicalID(userID) || !isCanonicalID(sessionID) ||
        !isCanonicalID(challengeID)) {
        return std::nullopt;
    }
    // Three IDs of 36 bytes with their separators take 111 bytes; the last separator, nonce and
    // expiry add 41, so 152 bytes follow the prefix.
    return possessionMessage(deletionCancelPrefix, {userID, sessionID, challengeID}, nonce, expiresAt);
}

std::optional<Bytes> AccountCrypto::iCloudBackupOnMessage(std::string_view userID, std::string_view sessionID,
                                                          std::string_view challengeID,
                                                          std::span<const std::uint8_t> nonce, std::int64_t expiresAt) {
    // The fields match those of deletionCancelMessage, so only the prefix tells the two messages
    // apart.
    if (nonce.size() != possessionNonceSize || !isCanonicalID(userID) || !isCanonicalID(sessionID) ||
        !isCanonicalID(challengeID)) {
        return std::nullopt;
    }
    return possessionMessage(iCloudBackupOnPrefix, {userID, sessionID, challengeID}, nonce, expiresAt);
}

std::optional<Bytes> AccountCrypto::sessionReauthMessage(std::string_view accountID, std::string_view sessionID,
                                                         std::string_view purpose, std::string_view challengeID,
                                                         std::span<const std::uint8_t> nonce, std::int64_t expiresAt) {
    if (nonce.size() != possessionNonceSize || !isCanonicalID(accountID) || !isCanonicalID(sessionID) ||
        !isCanonicalID(challengeID)) {
        return std::nullopt;
    }
    // The purpose goes in as given, without a format check, so the caller answers for its content.
    return possessionMessage(sessionReauthPrefix, {accountID, sessionID, purpose, challengeID}, nonce, expiresAt);
}

std::optional<Bytes> AccountCrypto::passwordResetMessage(std::string_view accountID, std::string_view challengeID,
                                                         std::string_view newAuthHash,
                                                         std::span<const std::uint8_t> nonce, std::int64_t expiresAt) {
    // The new hash is part of the message, so a proof made for one new password does not fit
    // another.
    if (nonce.size() != possessionNonceSize || !isCanonicalID(accountID) || !isCanonicalID(challengeID) ||
        !isAuthHash(newAuthHash)) {
        return std::nullopt;
    }
    return possessionMessage(passwordResetPrefix, {accountID, challengeID, newAuthHash}, nonce, expiresAt);
}

std::optional<Bytes> AccountCrypto::deletionCancelProof(const SymmetricKey& vaultKey, std::string_view userID,
                                                        std::string_view sessionID, std::string_view challengeID,
                                                        std::span<const std::uint8_t> nonce, std::int64_t expiresAt) {
    // The user ID does double duty: it is the first signed field and the account for which the
    // signing key is derived.
    return signedBy(vaultKey, userID, deletionCancelMessage(userID, sessionID, challengeID, nonce, expiresAt));
}

std::optional<Bytes> AccountCrypto::passwordResetProof(const SymmetricKey& vaultKey, std::string_view accountID,
                                                       std::string_view challengeID, std::string_view newAuthHash,
                                                       std::span<const std::uint8_t> nonce, std::int64_t expiresAt) {
    return signedBy(vaultKey, accountID, passwordResetMessage(accountID, challengeID, newAuthHash, nonce, expiresAt));
}

} // namespace velmora
