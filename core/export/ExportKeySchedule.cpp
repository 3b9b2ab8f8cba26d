/*
 * Turns a password into an archive's file key in two steps, each with its own salt: Argon2id uses
 * kdf.salt, HKDF uses fileSalt. The master key between them stays inside the function.
 */
#include "core/export/ExportKeySchedule.hpp"

#include "core/account/keys/PasswordKDF.hpp"
#include "core/export/ExportArchive.hpp"
#include "platform/crypto/Hkdf.hpp"
#include "platform/crypto/SecureZero.hpp"
#include "platform/crypto/SymmetricKey.hpp"
#include "platform/foundation/Text.hpp"

namespace velmora::ExportArchive {

namespace {

// Wipes the normalised copy of the password however the derivation ends.
struct WipedText {
    std::string text;
    ~WipedText() { secureZero(text.data(), text.size()); }
};

} // namespace

SymmetricKey deriveFileKey(std::string_view password, const ExportKDF& kdf, std::span<const std::uint8_t> fileSalt,
                           const PasswordKDF& passwordKDF) {
    AccountKDFParams params;
    params.version = 1;
    params.argon2.memoryKiB = kdf.memoryKiB;
    params.argon2.iterations = kdf.iterations;
    params.argon2.parallelism = kdf.parallelism;
    params.argon2.salt = kdf.salt;
    params.argon2.outputBytes = 32;
    params.kdfHash = std::string(AccountKDFParams::hkdfSHA256);

    // An é typed as one code point or as e with a combining accent gives the same key. Being a
    // named local, the copy outlives the derivation and is wiped even if that throws.
    const WipedText composed{Text::normalizedNFC(password)};
    const SymmetricKey master = passwordKDF.deriveMasterKey(composed.text, params);
    // keyInfo is part of the derivation: changing it changes every file key.
    const auto info = std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(keyInfo.data()), keyInfo.size());
    return Hkdf::deriveKey(master, fileSalt, info, 32);
}

} // namespace velmora::ExportArchive
