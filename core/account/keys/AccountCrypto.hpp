#pragma once

#include "platform/crypto/AesGcm.hpp"
#include "platform/crypto/Ed25519.hpp"
#include "platform/crypto/SecureBytes.hpp"
#include "platform/crypto/SymmetricKey.hpp"
#include "platform/foundation/Bytes.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// The account key schedule: from the e-mail address, the master password
// (stretched by PasswordKDF) and, for version-2 accounts, the Secret Key, it
// derives the login salt, the authentication hash sent as the account password,
// the key-encryption keys, and wraps the 256-bit vault key for the account
// profile. From the vault key it derives the possession key, whose public half
// is the vault-key commitment and which signs the account service's challenges.
//
// Every derivation is HKDF-SHA256 with an empty salt unless said otherwise and
// a label of AccountKDFInfo as info. All members are pure and thread-safe.
struct AccountCrypto {
    using LoginSalt = std::array<std::uint8_t, 32>;

    // A vault key sealed with AES-256-GCM under a KEK, bound to an account id
    // and a key epoch. It does not record which KEK or label made it.
    struct WrappedKey {
        Bytes ciphertext; // 32 bytes
        Bytes nonce;      // 12 bytes
        Bytes tag;        // 16 bytes
        std::uint32_t epoch = 0;

        friend bool operator==(const WrappedKey&, const WrappedKey&) = default;

        // {"ciphertext","nonce","tag": standard Base64 with padding, "epoch": number}.
        std::string encodedJSON() const;
        // All four keys required, extra keys ignored. Throws
        // AccountCryptoError::malformed("wrapped-key decode: " + reason).
        static WrappedKey decodeJSON(std::string_view json);
        // The profile's form: the Base64 text of the JSON document.
        std::string profileText() const;
        // Throws malformed("wrapped-key base64") when the text is not Base64,
        // else as decodeJSON.
        static WrappedKey fromProfileText(std::string_view text);
    };

    // SHA-256 of the UTF-8 address after trimming white space and newlines from
    // both ends and lower-casing it (Unicode, not locale-dependent). Two
    // addresses belong to the same account exactly when their salts are equal.
    static LoginSalt loginSalt(std::string_view email);

    // The 32 raw bytes of the version-1 authentication hash (label auth).
    static SecureBytes deriveAuthHash(const SymmetricKey& masterKey);
    // The authentication hash as 64 lower-case hexadecimal characters: the
    // account password of version-1 accounts (label auth) and of version-2
    // accounts (label authV2).
    static std::string authHashString(const SymmetricKey& masterKey);
    static std::string authHashStringV2(const SymmetricKey& masterKey);

    static SymmetricKey deriveStretchedKEK(const SymmetricKey& masterKey);   // label wrap
    static SymmetricKey deriveStretchedKEKV2(const SymmetricKey& masterKey); // label wrapV2
    static SymmetricKey deriveRecoveryKEK(const SymmetricKey& recoveryKey);  // label recovery, both versions

    // Byte-wise XOR of the two keys; as long as the shorter one.
    static SymmetricKey masterKeyV2(const SymmetricKey& passwordPart, const SymmetricKey& secretPart);

    // A fresh random 256-bit key from the system's secure random source.
    static SymmetricKey generateVaultKey();
    static SymmetricKey generateRecoveryKey() { return generateVaultKey(); }

    // The Recovery Key as the user sees it: 64 lower-case hexadecimal digits.
    static std::string recoveryKeyHex(const SymmetricKey& recoveryKey);
    // Reads it back: trimmed, lower-cased, exactly 64 hexadecimal digits.
    // Throws AccountCryptoError::malformed("recovery key hex") otherwise.
    static SymmetricKey recoveryKeyFromHex(std::string_view text);

    // The UTF-8 account id exactly as given, then the epoch as 4 bytes big-endian.
    static Bytes aad(std::string_view accountID, std::uint32_t epoch);

    // Seals the vault key's bytes under the KEK with aad(accountID, epoch). A
    // failure of the seal is passed on unchanged.
    static WrappedKey wrapVaultKey(const SymmetricKey& vaultKey, const SymmetricKey& kek, std::string_view accountID,
                                   std::uint32_t epoch, const AesGcm::Nonce& nonce = AesGcm::Nonce());
    // Opens a wrapped key with the epoch it carries. Throws
    // AccountCryptoError::unwrapFailed when the box does not open (wrong key,
    // changed data, account id or epoch, a nonce of the wrong size), and
    // malformed("vault key length N") when an authentic plaintext is not 32 bytes.
    static SymmetricKey unwrapVaultKey(const WrappedKey& wrapped, const SymmetricKey& kek, std::string_view accountID);

    // --- Possession key and signed messages ---------------------------------------
    // Domain-separation labels; the account service verifies signatures over
    // messages that start with these prefixes, so they are part of the protocol
    // with it: never change them.
    static constexpr std::string_view possessionKeyLabel = "velmora.account.possession-key.v2";
    static constexpr std::string_view deletionCancelPrefix = "velmora.account.deletion-cancel.v1";
    static constexpr std::string_view iCloudBackupOnPrefix = "velmora.account.icloud-backup-on.v1";
    static constexpr std::string_view sessionReauthPrefix = "velmora.account.session-reauth.v1";
    static constexpr std::string_view passwordResetPrefix = "velmora.account.password-reset.v1";

    // The Ed25519 key derived from the vault key for the account (the id is
    // lower-cased first). Absent when the vault key is not 256 bits.
    static std::optional<Ed25519::PrivateKey> possessionSigningKey(const SymmetricKey& vaultKey,
                                                                   std::string_view accountID);
    // The possession key's raw public key as 64 lower-case hexadecimal characters.
    static std::optional<std::string> vaultKeyCommitment(const SymmetricKey& vaultKey, std::string_view accountID);

    // The signed messages: the prefix, then each field after one 0x00 byte, the
    // 32-byte nonce raw and the expiry as 8 bytes big-endian without a separator.
    // Ids must be canonical (lower-case UUID text); absent for a non-canonical
    // id, a nonce that is not 32 bytes or a malformed authentication hash.
    static std::optional<Bytes> deletionCancelMessage(std::string_view userID, std::string_view sessionID,
                                                      std::string_view challengeID, std::span<const std::uint8_t> nonce,
                                                      std::int64_t expiresAt);
    static std::optional<Bytes> iCloudBackupOnMessage(std::string_view userID, std::string_view sessionID,
                                                      std::string_view challengeID, std::span<const std::uint8_t> nonce,
                                                      std::int64_t expiresAt);
    // `purpose` is "sessions", "delete" or "keys".
    static std::optional<Bytes> sessionReauthMessage(std::string_view accountID, std::string_view sessionID,
                                                     std::string_view purpose, std::string_view challengeID,
                                                     std::span<const std::uint8_t> nonce, std::int64_t expiresAt);
    // `newAuthHash` is 64 lower-case hexadecimal characters.
    static std::optional<Bytes> passwordResetMessage(std::string_view accountID, std::string_view challengeID,
                                                     std::string_view newAuthHash, std::span<const std::uint8_t> nonce,
                                                     std::int64_t expiresAt);

    // The 64-byte signatures of the messages by the possession key; absent when
    // the key or the message is absent or signing fails.
    static std::optional<Bytes> deletionCancelProof(const SymmetricKey& vaultKey, std::string_view userID,
                                                    std::string_view sessionID, std::string_view challengeID,
                                                    std::span<const std::uint8_t> nonce, std::int64_t expiresAt);
    static std::optional<Bytes> passwordResetProof(const SymmetricKey& vaultKey, std::string_view accountID,
                                                   std::string_view challengeID, std::string_view newAuthHash,
                                                   std::span<const std::uint8_t> nonce, std::int64_t expiresAt);

    // A lower-case UUID text: 36 bytes, hyphens at 8, 13, 18 and 23, else 0-9 a-f.
    static bool isCanonicalID(std::string_view text);
};

} // namespace velmora
