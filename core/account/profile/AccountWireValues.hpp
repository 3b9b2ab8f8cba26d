#pragma once

#include "platform/foundation/Bytes.hpp"

#include <cstdint>
#include <optional>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace velmora::AccountWireValues {

// Exactly 64 lower-case hexadecimal digits (0-9, a-f) as 32 bytes, high digit
// first; none for any other text (upper-case digits included).
std::optional<Bytes> lowercaseHex32(std::string_view text);

// A JSON number (never true or false) with an integral value from 1 to the
// largest signed 64-bit value; none otherwise. 2.0 counts as 2, 1.5 does not.
std::optional<std::int64_t> positiveInt64(const nlohmann::json& value);

} // namespace velmora::AccountWireValues
