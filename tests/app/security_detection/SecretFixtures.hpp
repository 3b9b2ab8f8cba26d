#pragma once

// Synthetic tokens for the scanner tests. Bodies come from a fixed pseudo-random
// sequence and prefixes are joined at run time, so no literal credential appears
// in the source; checksum-bearing forms get their checksum computed here.

#include "app/security/secrets/Base62.hpp"
#include "app/security/secrets/Crc32.hpp"
#include "app/security/secrets/SecretFinding.hpp"
#include "platform/foundation/Text.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::testing {

inline constexpr std::string_view alnumAlphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
inline constexpr std::string_view hexAlphabet = "0123456789abcdef";
inline constexpr std::string_view upperDigitAlphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// `length` characters drawn from `alphabet` by a fixed generator seeded with `seed`.
inline std::string synthetic(std::size_t length, std::uint32_t seed, std::string_view alphabet = alnumAlphabet) {
    std::string out;
    std::uint32_t state = seed * 2654435761U + 12345U;
    while (out.size() < length) {
        state = state * 1664525U + 1013904223U;
        out.push_back(alphabet[(state >> 16) % alphabet.size()]);
    }
    return out;
}

// A 36-character token body: 30 characters and the Base62 CRC-32 of them.
inline std::string checksummedBody(std::uint32_t seed, bool valid = true) {
    std::string body = synthetic(30, seed);
    std::string check = Base62::encode(Crc32::checksum(body), 6);
    if (!valid) check[5] = check[5] == 'A' ? 'B' : 'A';
    return body + check;
}

// A number of `length` digits starting with `prefix` whose last digit completes the Luhn check
// (or breaks it when `valid` is false).
inline std::string luhnNumber(std::string_view prefix, std::size_t length, std::uint32_t seed = 7, bool valid = true) {
    std::string digits(prefix);
    digits += synthetic(length - 1 - prefix.size(), seed, "0123456789");
    int sum = 0;
    bool doubled = true; // the check digit will be appended at the end
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        int d = *it - '0';
        if (doubled) d = d * 2 > 9 ? d * 2 - 9 : d * 2;
        sum += d;
        doubled = !doubled;
    }
    int check = (10 - sum % 10) % 10;
    if (!valid) check = (check + 1) % 10;
    digits.push_back(static_cast<char>('0' + check));
    return digits;
}

// Groups a digit string as 4-4-4-4 (or 4-6-5 for 15 digits) with `separator` in every gap.
inline std::string grouped(std::string_view digits, std::string_view separator) {
    std::vector<std::size_t> sizes = digits.size() == 15 ? std::vector<std::size_t>{4, 6, 5}
                                                         : std::vector<std::size_t>{4, 4, 4, 4};
    std::string out;
    std::size_t at = 0;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        if (i) out += separator;
        out += digits.substr(at, sizes[i]);
        at += sizes[i];
    }
    return out;
}

// The UTF-16 range of the first occurrence of `part` in `text`.
inline SecretRange rangeOf(std::string_view text, std::string_view part) {
    const std::size_t at = text.find(part);
    if (at == std::string_view::npos) return SecretRange{-1, -1};
    const auto start = static_cast<std::int64_t>(Text::utf16Offset(text, at));
    return SecretRange{start, start + static_cast<std::int64_t>(Text::utf16Length(part))};
}

} // namespace velmora::testing
