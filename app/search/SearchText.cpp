/*
 * Lower-cases, splits, counts, cuts and searches text. Lower-casing, splitting and counting first
 * scan for a byte of 0x80 or above; without one they work byte by byte, otherwise they hand the
 * text to Text. The locale-aware functions also need asciiFoldingIsPlain() to hold before they
 * take the byte path.
 */
#include "app/search/SearchText.hpp"

#include "platform/foundation/Text.hpp"

#include <unicode/locid.h>

#include <algorithm>

namespace velmora {

namespace {

char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The name is captured on the first call, so a later change of the default locale has no effect
// here.
const std::string& userLocale() {
    static const std::string name = icu::Locale::getDefault().getName();
    return name;
}

// A locale whose lower-casing of ASCII letters differs from the root mapping
// (Turkish and Azeri dotless i).
bool asciiFoldingIsPlain() {
    static const bool plain = [] {
        const std::string language = icu::Locale::getDefault().getLanguage();
        return language != "tr" && language != "az";
    }();
    return plain;
}

} // namespace

bool SearchText::isASCII(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string SearchText::lowercased(std::string_view text) {
    if (isASCII(text)) {
        std::string out(text);
        for (char& c : out) c = asciiLower(c);
        return out;
    }
    return Text::lowercased(text);
}

// The views point into the caller's buffer, which must outlive them. "a\r\nb" gives three: "a",
// "\r\n" and "b".
std::vector<std::string_view> SearchText::characters(std::string_view text) {
    if (!isASCII(text)) return Text::characters(text);
    std::vector<std::string_view> out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
        out.push_back(text.substr(i, length));
        i += length;
    }
    return out;
}

std::size_t SearchText::characterCount(std::string_view text) {
    if (!isASCII(text)) return Text::characterCount(text);
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++i, ++count) {
        // The extra step passes over the line feed of a pair, so "a\r\nb" counts 3, not 4.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    }
    return count;
}

// Walks the text only as far as the cut: for "abcé" and a count of 2 it stops at the "c" and
// returns "ab" without reaching the "é".
std::string_view SearchText::prefix(std::string_view text, std::size_t count) {
    std::size_t i = 0;
    std::size_t taken = 0;
    while (i < text.size() && taken < count) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x80) {
            // Past here a character may span several code points.
            return text.substr(0, Text::prefix(text, count).size());
        }
        i += (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
        ++taken;
    }
    // A combining mark right after the cut belongs to the last character.
    if (i < text.size() && static_cast<unsigned char>(text[i]) >= 0x80) {
        // With "e" plus a combining acute accent and a count of 1, the loop stops after the "e";
        // cutting there would strip the accent.
        return text.substr(0, Text::prefix(text, count).size());
    }
    return text.substr(0, i);
}

std::string SearchText::localizedFolded(std::string_view text) {
    if (isASCII(text) && asciiFoldingIsPlain()) {
        std::string out(text);
        for (char& c : out) c = asciiLower(c);
        return out;
    }
    // Upper-casing first joins spellings that lower-casing alone keeps apart: "ß" becomes "SS" and
    // then "ss", so "Straße" and "STRASSE" fold alike.
    return Text::lowercased(Text::uppercased(text, userLocale()), userLocale());
}

bool SearchText::localizedCaseInsensitiveContains(std::string_view haystack, std::string_view needle) {
    // std::search finds an empty needle at the start, which would count as a match without this
    // test.
    if (needle.empty() || haystack.empty()) return false;
    if (isASCII(haystack) && isASCII(needle) && asciiFoldingIsPlain()) {
        auto equal = [](char a, char b) { return asciiLower(a) == asciiLower(b); };
        return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end(), equal) != haystack.end();
    }
    return localizedFolded(haystack).find(localizedFolded(needle)) != std::string::npos;
}

} // namespace velmora
