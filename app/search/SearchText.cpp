#include "app/search/SearchText.hpp"

#include "platform/foundation/Text.hpp"

#include <unicode/locid.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string.h>

namespace velmora {

namespace {

char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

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
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + i, sizeof word);
        if (word & 0x8080808080808080ull) return false;
    }
    for (; i < text.size(); ++i) {
        if (static_cast<unsigned char>(text[i]) >= 0x80) return false;
    }
    return true;
}

std::string SearchText::lowercased(std::string_view text) {
    if (isASCII(text)) {
        std::string out(text);
        for (char& c : out) c = asciiLower(c);
        return out;
    }
    return Text::lowercased(text);
}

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
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    }
    return count;
}

std::string_view SearchText::prefix(std::string_view text, std::size_t count) {
    // Plain ASCII without carriage returns: one byte per character.
    const std::size_t cut = std::min(count, text.size());
    const std::string_view head = text.substr(0, cut);
    if (head.find('\r') == std::string_view::npos && isASCII(head) &&
        (cut == text.size() || static_cast<unsigned char>(text[cut]) < 0x80)) {
        return head;
    }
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
    return Text::lowercased(Text::uppercased(text, userLocale()), userLocale());
}

SearchText::FoldedNeedle SearchText::foldNeedle(std::string_view needle) {
    FoldedNeedle folded{localizedFolded(needle), false};
    folded.isASCII = isASCII(folded.text);
    return folded;
}

bool SearchText::containsFolded(std::string_view haystack, const FoldedNeedle& needle) {
    if (needle.text.empty() || haystack.empty()) return false;
    if (isASCII(haystack) && asciiFoldingIsPlain()) {
        // ASCII folds to ASCII here, so a needle that folds to anything else is not in it.
        if (!needle.isASCII || needle.text.size() > haystack.size()) return false;
        // Lower-case the haystack (a loop the compiler vectorises), then a plain search.
        thread_local std::string lowerHaystack;
        lowerHaystack.resize(haystack.size());
        std::transform(haystack.begin(), haystack.end(), lowerHaystack.begin(), asciiLower);
        return ::memmem(lowerHaystack.data(), lowerHaystack.size(), needle.text.data(), needle.text.size()) != nullptr;
    }
    return localizedFolded(haystack).find(needle.text) != std::string::npos;
}

bool SearchText::localizedCaseInsensitiveContains(std::string_view haystack, std::string_view needle) {
    return containsFolded(haystack, foldNeedle(needle));
}

} // namespace velmora
