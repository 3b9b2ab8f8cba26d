/*
 * Derives login hashes and key-encryption keys with HKDF, and wraps the vault key under such a key
 * with AES-GCM. HKDF labels keep the values derived from one master key apart. A wrapped key
 * travels from wrapVaultKey through profileText, which encodes its JSON, and comes back through
 * fromProfileText and decodeJSON to unwrapVaultKey. Unwrapping needs the key and account ID used
 * for wrapping, and the epoch stored beside the ciphertext. Failures in decoding or unwrapping are
 * thrown as AccountCryptoError.
 */
#include "core/account/keys/AccountCrypto.hpp"

#include "core/account/keys/AccountCryptoError.hpp"
#include "core/account/keys/AccountKDFInfo.hpp"
#include "platform/crypto/CryptoError.hpp"
#include "platform/crypto/Hkdf.hpp"
#include "platform/crypto/SecureZero.hpp"
#include "platform/crypto/Sha256.hpp"
#include "platform/foundation/Base64.hpp"
#include "platform/foundation/Hex.hpp"
#include "platform/foundation/JSONReading.hpp"
#include "platform/foundation/Text.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <limits>
#include <span>
#include <string>

namespace velmora {

namespace {

// The salt is empty, so the label alone separates the outputs of one input key. Changing a label
// changes each key derived with it, and vault keys wrapped under the old one no longer open.
SymmetricKey hkdfKey(const SymmetricKey& inputKey, std::string_view label) {
    return Hkdf::deriveKey(inputKey, {}, AccountKDFInfo::bytes(label), 32);
}

std::string hexOf(const SymmetricKey& key) {
    return key.withUnsafeBytes([](std::span<const std::uint8_t> bytes) { return lowerHex(bytes); });
}

// The bytes of one Base64 field of a wrapped key; throws a decode reason.
Bytes wrappedKeyField(const nlohmann::json& object, const char* name) {
    // Presence, type and Base64 form are checked here; the length of a nonce or tag is left to the
    // AES-GCM step.
    const auto found = object.find(name);
    if (found == object.end()) throw AccountCryptoError::malformed(std::string("wrapped-key decode: missing ") + name);
    if (!found->is_string()) {
        throw AccountCryptoError::malformed(std::string("wrapped-key decode: ") + name + " is not a string");
    }
    std::optional<Bytes> bytes = Base64::decode(found->get_ref<const std::string&>());
    if (!bytes) throw AccountCryptoError::malformed(std::string("wrapped-key decode: ") + name + " is not Base64");
    return std::move(*bytes);
}

} // namespace

// Trimming and lower-casing come before the hash, so a stray space or capital in the address still
// gives the same salt. The salt follows from the address alone and need not be stored.
AccountCrypto::LoginSalt AccountCrypto::loginSalt(std::string_view email) {
    const std::string canonical = Text::lowercased(Text::trimmingSpacesAndNewlines(email));
    return Sha256::hash(std::span(reinterpret_cast<const std::uint8_t*>(canonical.data()), canonical.size()));
}

// Uses the same label and length as authHashString, but returns raw bytes in wiping storage
// instead of hex text.
SecureBytes AccountCrypto::deriveAuthHash(const SymmetricKey& masterKey) {
    return masterKey.withUnsafeBytes([](std::span<const std::uint8_t> bytes) {
        return Hkdf::derive(bytes, {}, AccountKDFInfo::bytes(AccountKDFInfo::auth), 32);
    });
}

std::string AccountCrypto::authHashString(const SymmetricKey& masterKey) {
    return hexOf(hkdfKey(masterKey, AccountKDFInfo::auth));
}

std::string AccountCrypto::authHashStringV2(const SymmetricKey& masterKey) {
    return hexOf(hkdfKey(masterKey, AccountKDFInfo::authV2));
}

SymmetricKey AccountCrypto::deriveStretchedKEK(const SymmetricKey& masterKey) {
    return hkdfKey(masterKey, AccountKDFInfo::wrap);
}

SymmetricKey AccountCrypto::deriveStretchedKEKV2(const SymmetricKey& masterKey) {
    return hkdfKey(masterKey, AccountKDFInfo::wrapV2);
}

SymmetricKey AccountCrypto::deriveRecoveryKEK(const SymmetricKey& recoveryKey) {
    return hkdfKey(recoveryKey, AccountKDFInfo::recovery);
}

// XOR makes the result depend on both parts, so neither the password part nor the secret part is
// enough alone: bytes a5 and 0f combine to aa.
SymmetricKey AccountCrypto::masterKeyV2(const SymmetricKey& passwordPart, const SymmetricKey& secretPart) {
    return passwordPart.withUnsafeBytes([&](std::span<const std::uint8_t> password) {
        return secretPart.withUnsafeBytes([&](std::span<const std::uint8_t> secret) {
            // The shorter part sets the length and surplus bytes are dropped, so both parts must
            // have 32 bytes to give a 256-bit key.
            SecureBytes combined(std::min(password.size(), secret.size()));
            for (std::size_t i = 0; i < combined.size(); ++i) combined[i] = password[i] ^ secret[i];
            return SymmetricKey(std::move(combined));
        });
    });
}

SymmetricKey AccountCrypto::generateVaultKey() { return SymmetricKey::random(256); }

std::string AccountCrypto::recoveryKeyHex(const SymmetricKey& recoveryKey) { return hexOf(recoveryKey); }

SymmetricKey AccountCrypto::recoveryKeyFromHex(std::string_view text) {
    std::string trimmed = Text::trimmingSpacesAndNewlines(text);
    std::string digits = Text::lowercased(trimmed);
    // The first copy is wiped once the lower-cased one exists. The caller's own text is left
    // untouched and stays the caller's to clear.
    secureZero(trimmed.data(), trimmed.size());
    SecureBytes bytes(32);
    const bool wellFormed = digits.size() == 64 && std::ranges::all_of(digits, [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
    });
    if (wellFormed) {
        for (std::size_t i = 0; i < 32; ++i) {
            // Two digits make one byte: "a7" gives 10 * 16 + 7 = 167.
            bytes[i] = static_cast<std::uint8_t>(hexDigitValue(digits[2 * i]) * 16 + hexDigitValue(digits[2 * i + 1]));
        }
    }
    // Wiping comes before the throw, so the digits are cleared on the failure path too.
    secureZero(digits.data(), digits.size());
    if (!wellFormed) throw AccountCryptoError::malformed("recovery key hex");
    return SymmetricKey(std::move(bytes));
}

// The account ID is followed by the epoch as four big-endian bytes; epoch 258 adds 00 00 01 02.
// The ID is used exactly as spelled, so a change of case between wrapping and unwrapping makes
// authentication fail.
Bytes AccountCrypto::aad(std::string_view accountID, std::uint32_t epoch) {
    Bytes data(accountID.begin(), accountID.end());
    for (int shift = 24; shift >= 0; shift -= 8) data.push_back(static_cast<std::uint8_t>(epoch >> shift));
    return data;
}

// The caller must never use a nonce twice with the same kek, as AES-GCM loses its protection then.
// The nonce, tag and epoch are stored with the ciphertext because unwrapping needs them all.
AccountCrypto::WrappedKey AccountCrypto::wrapVaultKey(const SymmetricKey& vaultKey, const SymmetricKey& kek,
                                                      std::string_view accountID, std::uint32_t epoch,
                                                      const AesGcm::Nonce& nonce) {
    const Bytes associatedData = aad(accountID, epoch);
    AesGcm::Detached sealed = vaultKey.withUnsafeBytes([&](std::span<const std::uint8_t> plaintext) {
        return AesGcm::sealDetached(plaintext, kek, nonce, associatedData);
    });
    WrappedKey wrapped;
    wrapped.ciphertext = std::move(sealed.ciphertext);
    wrapped.nonce.assign(nonce.bytes().begin(), nonce.bytes().end());
    wrapped.tag.assign(sealed.tag.begin(), sealed.tag.end());
    wrapped.epoch = epoch;
    return wrapped;
}

SymmetricKey AccountCrypto::unwrapVaultKey(const WrappedKey& wrapped, const SymmetricKey& kek,
                                           std::string_view accountID) {
    Bytes plaintext;
    try {
        // Built inside the try, so a CryptoError from the nonce also ends as unwrapFailed. A wrong
        // key, another account and an altered epoch give that same error.
        const AesGcm::Nonce nonce(wrapped.nonce);
        plaintext = AesGcm::openDetached(wrapped.ciphertext, wrapped.tag, nonce, kek, aad(accountID, wrapped.epoch));
    } catch (const CryptoError&) {
        throw AccountCryptoError::unwrapFailed();
    }
    SecureBytes key(plaintext);
    // The plain buffer is wiped before the length check, which may throw and would otherwise leave
    // the key in memory.
    secureZero(plaintext.data(), plaintext.size());
    // Authentication proves the content, not its size: a properly sealed 16-byte key is still
    // refused here.
    if (key.size() != 32) throw AccountCryptoError::malformed("vault key length " + std::to_string(key.size()));
    return SymmetricKey(std::move(key));
}

// --- WrappedKey coding ----------------------------------------------------------------

std::string AccountCrypto::WrappedKey::encodedJSON() const {
    // The ordered type keeps the fields in the order written below; the plain json type would sort
    // them by name and change the text.
    nlohmann::ordered_json object;
    object["ciphertext"] = Base64::encode(ciphertext);
    object["nonce"] = Base64::encode(nonce);
    object["tag"] = Base64::encode(tag);
    object["epoch"] = epoch;
    return object.dump();
}

AccountCrypto::WrappedKey AccountCrypto::WrappedKey::decodeJSON(std::string_view json) {
    const std::optional<nlohmann::json> object = JSONReading::parseIfValid(json);
    if (!object || !object->is_object()) throw AccountCryptoError::malformed("wrapped-key decode: not a JSON object");
    WrappedKey wrapped;
    wrapped.ciphertext = wrappedKeyField(*object, "ciphertext");
    wrapped.nonce = wrappedKeyField(*object, "nonce");
    wrapped.tag = wrappedKeyField(*object, "tag");
    const auto epoch = object->find("epoch");
    if (epoch == object->end()) throw AccountCryptoError::malformed("wrapped-key decode: missing epoch");
    // Negative numbers, fractions and strings fail the first test. Reading 64 bits before
    // comparing catches 4294967296, which would become 0 if narrowed to 32 bits at once.
    if (!epoch->is_number_unsigned() || epoch->get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max()) {
        throw AccountCryptoError::malformed("wrapped-key decode: epoch is not an unsigned 32-bit number");
    }
    wrapped.epoch = epoch->get<std::uint32_t>();
    return wrapped;
}

// Base64 is applied twice: to each binary field inside the JSON, then to the JSON as a whole.
// fromProfileText undoes the outer layer and decodeJSON the inner one.
std::string AccountCrypto::WrappedKey::profileText() const { return Base64::encode(encodedJSON()); }

AccountCrypto::WrappedKey AccountCrypto::WrappedKey::fromProfileText(std::string_view text) {
    const std::optional<Bytes> json = Base64::decode(text);
    if (!json) throw AccountCryptoError::malformed("wrapped-key base64");
    return decodeJSON(std::string_view(reinterpret_cast<const char*>(json->data()), json->size()));
}

} // namespace velmora
