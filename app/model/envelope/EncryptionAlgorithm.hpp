#pragma once

#include "app/model/json/RawValue.hpp"

#include <string_view>

namespace velmora {

// The cipher named in an envelope header. Envelopes the system writes always use aes256GCM.
enum class EncryptionAlgorithm { aes256GCM, aes256CBC, chacha20Poly1305 };

// "AES-256-GCM", "AES-256-CBC", "ChaCha20-Poly1305".
std::string_view rawValue(EncryptionAlgorithm algorithm);
template <>
std::optional<EncryptionAlgorithm> fromRawValue<EncryptionAlgorithm>(std::string_view raw);

} // namespace velmora
