// High-entropy tokens that no rule explains.

#include "app/security/secrets/SecretScanner.hpp"
#include "platform/foundation/Text.hpp"

#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

namespace velmora {

namespace {

// The 19 token separators, all ASCII.
constexpr std::string_view tokenSeparators = " \t\n\r\"'`,;:()[]{}<>=";

// The table has an entry for every byte value. Bytes from 0x80 up are false in it, so no part of a
// multi-byte UTF-8 character counts as a separator.
bool isTokenSeparator(unsigned char byte) {
    static constexpr auto table = [] {
        std::array<bool, 256> result{};
        for (char c : tokenSeparators) result[static_cast<unsigned char>(c)] = true;
        return result;
    }();
    return table[byte];
}

// CR LF is one grapheme cluster although both bytes are ASCII. A text holding it must not take the
// one-byte-per-character shortcuts that rest on this test, or the pair would be counted as two
// characters.
bool isPlainAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }) &&
           text.find("\r\n") == std::string_view::npos;
}

char32_t firstScalar(std::string_view character) {
    std::size_t offset = 0;
    return Text::nextCodePoint(character, offset);
}

bool isLowercase(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_LOWERCASE); }

bool hasHexDigitValue(char32_t c) {
    return (c >= U'0' && c <= U'9') || (c >= U'a' && c <= U'f') || (c >= U'A' && c <= U'F') ||
           (c >= 0xFF10 && c <= 0xFF19) || (c >= 0xFF21 && c <= 0xFF26) || (c >= 0xFF41 && c <= 0xFF46);
}

// Calls visit(character, firstScalar) for each character (grapheme cluster) of the text.
template <typename Visit>
void forEachCharacter(std::string_view text, Visit visit) {
    if (isPlainAscii(text)) {
        for (std::size_t i = 0; i < text.size(); ++i) visit(text.substr(i, 1), static_cast<char32_t>(text[i]));
        return;
    }
    for (std::string_view character : Text::characters(text)) visit(character, firstScalar(character));
}

// Counts characters, stopping once the count passes `limit`.
std::size_t characterCountUpTo(std::string_view text, std::size_t limit) {
    if (isPlainAscii(text)) return text.size();
    // A prefix shorter in bytes than the text means something was cut off, so the count is past
    // the limit and the rest need not be segmented. With limit 200, 5000 characters yield 201
    // here, while plain ASCII yields its full size above.
    const std::string head = Text::prefix(text, limit + 1);
    return head.size() < text.size() ? limit + 1 : Text::characterCount(head);
}

} // namespace

SecretScanner::TokenCharset::Case SecretScanner::TokenCharset::classify(std::string_view text) {
    bool allHex = true;
    bool allowed = true;
    forEachCharacter(text, [&](std::string_view, char32_t c) {
        if (!allowed) return;
        const bool symbol = c == U'+' || c == U'/' || c == U'-' || c == U'_' || c == U'=';
        if (!symbol && !Text::isAlphabetic(c) && !Text::hasNumericType(c)) {
            allowed = false;
            return;
        }
        // Symbols get here too and have no hex value, so a single hyphen turns a run of hex digits
        // into base64Like. Digits alone stay hex, and so does an empty text.
        allHex = allHex && hasHexDigitValue(c);
    });
    if (!allowed) return other;
    return allHex ? hex : base64Like;
}

// The result is in bits per character: "aabb" has two characters at p = 0.5 each and gives 1. With
// k distinct characters it is at most log2(k).
double SecretScanner::shannonEntropy(std::string_view text) {
    if (text.empty()) return 0;
    double total = 0;
    if (isPlainAscii(text)) {
        std::array<std::size_t, 128> counts{};
        for (char c : text) ++counts[static_cast<unsigned char>(c)];
        total = static_cast<double>(text.size());
        double entropy = 0;
        for (std::size_t count : counts) {
            if (count == 0) continue;
            const double p = static_cast<double>(count) / total;
            entropy -= p * std::log2(p);
        }
        return entropy;
    }
    std::map<std::string_view, std::size_t> counts;
    for (std::string_view character : Text::characters(text)) {
        ++counts[character];
        total += 1;
    }
    double entropy = 0;
    for (const auto& [character, count] : counts) {
        const double p = static_cast<double>(count) / total;
        entropy -= p * std::log2(p);
    }
    return entropy;
}

bool SecretScanner::entropyClassify(std::string_view token) {
    const std::size_t count = characterCountUpTo(token, 200);
    if (count < 20 || count > 200) return false;
    // Pure hex stops here, so digests and decimal numbers are dropped however varied their digits
    // are.
    if (TokenCharset::classify(token) != TokenCharset::base64Like) return false;
    bool lower = false, upper = false, number = false;
    forEachCharacter(token, [&](std::string_view, char32_t c) {
        if (isLowercase(c)) {
            lower = true;
        } else if (Text::isUppercase(c)) {
            upper = true;
        } else if (Text::hasNumericType(c)) {
            number = true;
        }
    });
    if (!(lower && upper && number)) return false;
    // log2(18) is about 4.17, so at least 19 distinct characters are needed to pass. In a token of
    // 20, one pair may be equal (about 4.22), but two pairs bring it down to about 4.12.
    return shannonEntropy(token) >= 4.2;
}

// Keeps two positions in step: bytes to cut tokens out of the UTF-8 text, and UTF-16 units for the
// reported ranges. With stopAtFirst at most one finding comes back.
std::vector<SecretFinding> SecretScanner::entropyFindings(std::string_view text, bool stopAtFirst) {
    std::vector<SecretFinding> results;
    std::size_t startByte = 0;
    std::int64_t startUnit = 0;
    std::int64_t unit = 0;
    const auto consider = [&](std::size_t endByte, std::int64_t endUnit) {
        // A character takes at least one UTF-16 unit, so fewer than 20 units cannot make the 20
        // characters entropyClassify asks for. This also disposes of the empty tokens between
        // adjacent separators.
        if (endUnit - startUnit < 20) return;
        if (entropyClassify(text.substr(startByte, endByte - startByte))) {
            results.push_back(SecretFinding{SecretKind::genericHighEntropy, SecretConfidence::low,
                                            SecretRange{startUnit, endUnit}});
        }
    };
    // Bytes that end a stretch of plain token bytes: the separators and every byte outside ASCII.
    static constexpr auto stops = [] {
        std::array<bool, 256> result{};
        for (char c : tokenSeparators) result[static_cast<unsigned char>(c)] = true;
        for (std::size_t b = 0x80; b < 256; ++b) result[b] = true;
        return result;
    }();
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t i = 0; i < text.size();) {
        if (!stops[bytes[i]]) {
            const std::size_t from = i;
            while (i < text.size() && !stops[bytes[i]]) ++i;
            unit += static_cast<std::int64_t>(i - from);
            continue;
        }
        const auto byte = bytes[i];
        if (byte < 0x80) {
            if (isTokenSeparator(byte)) {
                consider(i, unit);
                if (stopAtFirst && !results.empty()) return results;
                startByte = i + 1;
                startUnit = unit + 1;
            }
            ++i;
            ++unit;
        } else {
            // The call itself moves i past the whole character. The unit count grows by 2 for code
            // points above U+FFFF and by 1 otherwise; the token goes on, since its separators are
            // all ASCII.
            unit += U16_LENGTH(Text::nextCodePoint(text, i));
        }
    }
    // The last token has no separator after it, so it is judged here.
    consider(text.size(), unit);
    return results;
}

} // namespace velmora
