#pragma once

#include <cstdint>
#include <optional>

namespace velmora {

// How sensitive captured content is. The JSON form is the integer raw value. The lowest
// level, "public", is spelled publicLevel because public is a keyword.
enum class SensitivityLevel : std::int64_t { publicLevel = 0, internal = 1, confidential = 2, restricted = 3, topSecret = 4 };

inline std::int64_t rawValue(SensitivityLevel level) { return static_cast<std::int64_t>(level); }
// 0 to 4; any other integer gives nullopt.
std::optional<SensitivityLevel> sensitivityLevelFromRawValue(std::int64_t raw);

} // namespace velmora
