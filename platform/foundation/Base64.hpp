#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/foundation/Bytes.hpp"

namespace velmora {

// Base64 as records store bytes: the standard alphabet with "=" padding and no
// line breaks; plus the URL-safe alphabet without padding for tokens.
class Base64 {
public:
    enum class DecodingOptions {
        strict,
        // Skips every character outside the alphabet (line breaks, spaces, ...)
        // before decoding; padding is still required.
        ignoreUnknownCharacters,
    };

    static std::string encode(std::span<const std::uint8_t> bytes);
    static std::string encode(std::string_view bytes);

    // Strict by default: only alphabet characters, a length that is a multiple of 4,
    // and at most two "=" at the very end. Bits left over in the last character are
    // ignored. Anything else gives nullopt.
    static std::optional<Bytes> decode(std::string_view text,
                                       DecodingOptions options = DecodingOptions::strict);

    // "-" and "_" in place of "+" and "/", no padding.
    static std::string encodeURLSafe(std::span<const std::uint8_t> bytes);
    // Accepts the URL-safe alphabet without padding, or with exactly the right padding.
    static std::optional<Bytes> decodeURLSafe(std::string_view text);
};

} // namespace velmora
