#pragma once

#include <span>
#include <string_view>
#include <cstdint>

namespace velmora {

class PasswordKDF;
class SymmetricKey;
struct ExportKDF;

namespace ExportArchive {

// The file key of a sealed archive: the password in canonical composition
// (NFC) stretched by `passwordKDF` with the archive's Argon2id values into a
// 32-byte master key, then HKDF-SHA256 with the file salt and keyInfo. The
// password function's error passes through unchanged. The caller has
// refused an empty password already.
SymmetricKey deriveFileKey(std::string_view password, const ExportKDF& kdf, std::span<const std::uint8_t> fileSalt,
                           const PasswordKDF& passwordKDF);

} // namespace ExportArchive

} // namespace velmora
