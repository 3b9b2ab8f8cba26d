/*
 * Strict readers for values received as text or JSON: each returns the converted value or nothing,
 * and neither repairs its input nor reports why it was refused.
 */
#include "core/account/profile/AccountWireValues.hpp"

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

namespace velmora::AccountWireValues {

namespace {

int lowercaseHexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

} // namespace

std::optional<Bytes> lowercaseHex32(std::string_view text) {
    // The fixed even length also keeps text[i + 1] below in range.
    if (text.size() != 64) return std::nullopt;
    Bytes bytes;
    bytes.reserve(32);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = lowercaseHexDigit(text[i]);
        const int low = lowercaseHexDigit(text[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        // "a3" becomes 10 * 16 + 3 = 163.
        bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
    }
    return bytes;
}

std::optional<std::int64_t> positiveInt64(const nlohmann::json& value) {
    // Has to come before the is_number_integer test, which is true for unsigned numbers as well;
    // there, a value above the signed maximum would be converted to int64 without a range check.
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number < 1 || number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return std::nullopt;
        }
        return static_cast<std::int64_t>(number);
    }
    if (value.is_number_integer()) {
        const auto number = value.get<std::int64_t>();
        if (number < 1) return std::nullopt;
        return number;
    }
    if (value.is_number_float()) {
        // The range is checked before the cast, because converting an out-of-range double to an
        // integer is undefined. Zero, negatives, fractions, NaN and infinities give nothing.
        const double number = value.get<double>();
        // 2^63 is the first double past the signed 64-bit range.
        if (!std::isfinite(number) || number != std::floor(number) || number < 1.0 ||
            number >= 9223372036854775808.0) {
            return std::nullopt;
        }
        return static_cast<std::int64_t>(number);
    }
    return std::nullopt;
}

} // namespace velmora::AccountWireValues
