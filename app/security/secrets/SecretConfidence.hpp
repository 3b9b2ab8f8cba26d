#pragma once

#include <compare>
#include <cstdint>
#include <optional>

namespace velmora {

// How sure the scanner is of a finding; ordered low < medium < high.
enum class SecretConfidence : std::int64_t { low = 0, medium = 1, high = 2 };

inline std::int64_t rawValue(SecretConfidence confidence) { return static_cast<std::int64_t>(confidence); }
// 0 to 2; any other integer gives nullopt.
std::optional<SecretConfidence> secretConfidenceFromRawValue(std::int64_t raw);

} // namespace velmora
