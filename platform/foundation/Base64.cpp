/*
 * Turns bytes into Base64 text and back, with one encoder and one decoder shared by both
 * alphabets. Encoding picks an alphabet and whether to pad; decoding first settles the padding,
 * then maps the remaining characters through a table built at compile time from the same alphabet
 * string. No state is kept between calls, and malformed text comes back as nullopt.
 */
#include "platform/foundation/Base64.hpp"

#include <array>

namespace velmora {

namespace {

constexpr char standardAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char urlSafeAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

using DecodeTable = std::array<std::int8_t, 256>;

constexpr DecodeTable makeTable(const char* alphabet) {
    DecodeTable table{};
    // Zero is the value of 'A', so a table left zeroed would accept every byte; -1 marks what is
    // outside the alphabet, "=" included.
    table.fill(-1);
    for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
    return table;
}

constexpr DecodeTable standardTable = makeTable(standardAlphabet);
constexpr DecodeTable urlSafeTable = makeTable(urlSafeAlphabet);

std::string encodeWith(const std::uint8_t* data, size_t size, const char* alphabet, bool pad) {
    std::string out;
    out.reserve((size + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= size; i += 3) {
        // Three bytes form one 24-bit number, read out as four 6-bit indexes: "Man" is 0x4D616E,
        // giving 19, 22, 5 and 46, so "TWFu".
        std::uint32_t n = std::uint32_t(data[i]) << 16 | std::uint32_t(data[i + 1]) << 8 | data[i + 2];
        out += alphabet[n >> 18 & 63];
        out += alphabet[n >> 12 & 63];
        out += alphabet[n >> 6 & 63];
        out += alphabet[n & 63];
    }
    size_t rest = size - i;
    if (rest == 1) {
        std::uint32_t n = std::uint32_t(data[i]) << 16;
        out += alphabet[n >> 18 & 63];
        out += alphabet[n >> 12 & 63];
        if (pad) out += "==";
    } else if (rest == 2) {
        std::uint32_t n = std::uint32_t(data[i]) << 16 | std::uint32_t(data[i + 1]) << 8;
        out += alphabet[n >> 18 & 63];
        out += alphabet[n >> 12 & 63];
        out += alphabet[n >> 6 & 63];
        if (pad) out += '=';
    }
    return out;
}

// Decodes alphabet characters only (no padding); a length of 1 modulo 4 cannot
// come from any byte string.
std::optional<Bytes> decodeUnpadded(std::string_view text, const DecodeTable& table) {
    if (text.size() % 4 == 1) return std::nullopt;
    Bytes out;
    out.reserve(text.size() / 4 * 3 + 2);
    std::uint32_t accumulator = 0;
    int bits = 0;
    for (char c : text) {
        std::int8_t value = table[static_cast<unsigned char>(c)];
        if (value < 0) return std::nullopt;
        // At most 12 bits are still unwritten here, well within the mask. For "TWE", 19 and 22
        // make 1238, whose upper 8 of 12 bits are 77 ('M'); appending 4 leaves 10 bits and yields
        // 97 ('a').
        accumulator = (accumulator << 6 | std::uint32_t(value)) & 0xFFFFFF;
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<std::uint8_t>(accumulator >> bits & 0xFF));
        }
    }
    return out;
}

// Splits off the "=" padding; the padded length must be a multiple of 4 and the
// padding must be exactly what the data length calls for.
std::optional<std::string_view> stripPadding(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    // Two is the most that valid data needs; a third "=" stays in the body, where decodeUnpadded
    // rejects it.
    size_t padding = 0;
    while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
    std::string_view body = text.substr(0, text.size() - padding);
    if (padding > 0 && body.size() % 4 != 4 - padding) return std::nullopt;
    return body;
}

} // namespace

std::string Base64::encode(std::span<const std::uint8_t> bytes) {
    return encodeWith(bytes.data(), bytes.size(), standardAlphabet, true);
}

std::string Base64::encode(std::string_view bytes) {
    return encodeWith(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), standardAlphabet, true);
}

std::optional<Bytes> Base64::decode(std::string_view text, DecodingOptions options) {
    // Declared outside the branch because text may become a view into it and is read until the end
    // of the function.
    std::string filtered;
    if (options == DecodingOptions::ignoreUnknownCharacters) {
        filtered.reserve(text.size());
        for (char c : text) {
            if (c == '=' || standardTable[static_cast<unsigned char>(c)] >= 0) filtered += c;
        }
        text = filtered;
    }
    auto body = stripPadding(text);
    if (!body) return std::nullopt;
    return decodeUnpadded(*body, standardTable);
}

std::string Base64::encodeURLSafe(std::span<const std::uint8_t> bytes) {
    return encodeWith(bytes.data(), bytes.size(), urlSafeAlphabet, false);
}

std::optional<Bytes> Base64::decodeURLSafe(std::string_view text) {
    // The multiple-of-4 rule applies only once a "=" appears: "TQ" and "TQ==" decode, "TQ=" does
    // not.
    if (text.find('=') != std::string_view::npos) {
        auto body = stripPadding(text);
        if (!body) return std::nullopt;
        text = *body;
    }
    return decodeUnpadded(text, urlSafeTable);
}

} // namespace velmora
