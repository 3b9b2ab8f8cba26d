/*
 * Cheap byte scans that tell whether a text could hold a match at all, before an expression is run
 * over it. admits applies the requirements one after another, from the size bounds to the full
 * scan of allowed bytes, and stops at the first that fails. Wherever bytes outside ASCII leave
 * doubt, the helpers let the text through, since a wrong refusal would lose a match.
 */
#include "app/security/secrets/PatternRequirement.hpp"

#include <algorithm>
#include <array>

namespace velmora {

namespace {

constexpr bool isDigitByte(unsigned char c) { return c >= '0' && c <= '9'; }

// Every ASCII character \s may match, and a few more.
constexpr bool isBlankByte(unsigned char c) { return c == ' ' || (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x1F); }

bool isAsciiText(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Whether `literal` (lower-case) occurs in a text of 7-bit ASCII in any letter case.
bool containsFoldedLiteral(std::string_view text, std::string_view literal) {
    if (literal.size() > text.size()) return false;
    const auto fold = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    for (std::size_t at = 0; at + literal.size() <= text.size(); ++at) {
        std::size_t k = 0;
        while (k < literal.size() && fold(text[at + k]) == literal[k]) ++k;
        if (k == literal.size()) return true;
    }
    return false;
}

// Counts bytes, not characters, so one two-byte digit of another script counts as 2. That can only
// admit more, never refuse a real match.
bool holdsDigitsOrWide(std::string_view text, std::size_t needed) {
    std::size_t count = 0;
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((isDigitByte(byte) || byte >= 0x80) && ++count >= needed) return true;
    }
    return false;
}

// The text's ASCII bytes are the allowed ones and white space (the allowed ones in
// one run when asked), and it holds one byte of each needed set.
bool holdsOnlyAndAll(std::string_view text, const PatternRequirement& r) {
    std::array<bool, 128> allowed{};
    // The bytes index a table of 128 entries, so asciiBytes must be pure ASCII; the same goes for
    // bytesNeeded below.
    for (char c : r.asciiBytes) allowed[static_cast<unsigned char>(c)] = true;
    std::array<bool, 128> present{};
    bool inRun = false;
    bool afterRun = false;
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80 && allowed[byte]) {
            if (afterRun && r.asciiRun) return false;
            inRun = true;
            present[byte] = true;
        } else if (byte >= 0x80 || isBlankByte(byte)) {
            // The run ends at the first blank or wide byte after it. With asciiRun set, " 1234 "
            // passes but "12 34" is refused at the 3.
            afterRun = afterRun || inRun;
        } else {
            return false;
        }
    }
    // One byte from each set must have been seen. No sets at all passes, while an empty set could
    // never be met.
    return std::all_of(r.bytesNeeded.begin(), r.bytesNeeded.end(), [&](std::string_view set) {
        return std::any_of(set.begin(), set.end(), [&](char c) { return present[static_cast<unsigned char>(c)]; });
    });
}

} // namespace

bool PatternRequirement::admits(std::string_view text) const {
    if (text.size() < minimumBytes || text.size() > maximumBytes) return false;
    // Every group must be met, each by any one of its literals; with no groups the loop passes.
    for (const auto& group : literals) {
        const bool any = std::any_of(group.begin(), group.end(), [&](std::string_view literal) {
            return text.find(literal) != std::string_view::npos;
        });
        if (!any) return false;
    }
    // A text with any wide byte skips this test, because such a character may fold onto an ASCII
    // letter of the literal.
    if (!foldedLiteral.empty() && isAsciiText(text) && !containsFoldedLiteral(text, foldedLiteral)) return false;
    if (digitsOrWide > 0 && !holdsDigitsOrWide(text, digitsOrWide)) return false;
    // bytesNeeded and asciiRun are looked at only inside this call, so they have no effect while
    // asciiBytes is empty.
    if (!asciiBytes.empty() && !holdsOnlyAndAll(text, *this)) return false;
    return true;
}

} // namespace velmora
