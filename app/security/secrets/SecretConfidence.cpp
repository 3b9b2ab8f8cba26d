/*
 * Range-checks an integer before casting it to SecretConfidence, because the cast itself checks
 * nothing.
 */
#include "app/security/secrets/SecretConfidence.hpp"

namespace velmora {

std::optional<SecretConfidence> secretConfidenceFromRawValue(std::int64_t raw) {
    if (raw < 0 || raw > 2) return std::nullopt;
    return static_cast<SecretConfidence>(raw);
}

} // namespace velmora
