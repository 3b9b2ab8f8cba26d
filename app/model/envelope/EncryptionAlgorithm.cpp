/*
 * Maps ciphers to their header names and back through a single table, so the two directions cannot
 * disagree.
 */
#include "app/model/envelope/EncryptionAlgorithm.hpp"

#include <array>
#include <utility>

namespace velmora {

namespace {

constexpr std::array<std::pair<EncryptionAlgorithm, std::string_view>, 3> algorithmNames = {{
    {EncryptionAlgorithm::aes256GCM, "AES-256-GCM"},
    {EncryptionAlgorithm::aes256CBC, "AES-256-CBC"},
    {EncryptionAlgorithm::chacha20Poly1305, "ChaCha20-Poly1305"},
}};

} // namespace

std::string_view rawValue(EncryptionAlgorithm algorithm) {
    for (const auto& [member, raw] : algorithmNames) {
        if (member == algorithm) {
            return raw;
        }
    }
    // Reached only by a value with no row in the table, such as an enumerator added without its
    // name.
    return {};
}

template <>
std::optional<EncryptionAlgorithm> fromRawValue<EncryptionAlgorithm>(std::string_view raw) {
    // The match is exact: "aes-256-gcm" gives nullopt, which readRawValue reports as
    // dataCorrupted.
    for (const auto& [member, name] : algorithmNames) {
        if (name == raw) {
            return member;
        }
    }
    return std::nullopt;
}

} // namespace velmora
