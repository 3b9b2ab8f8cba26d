#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// The text operations of search, with a fast path for ASCII text (most clips),
// where a character is a byte except that "\r\n" is one character. Results are
// the same as those of the general Unicode path in platform/foundation/Text.
class SearchText {
public:
    SearchText() = delete;

    static bool isASCII(std::string_view text);

    // Locale-independent full lower-case mapping.
    static std::string lowercased(std::string_view text);
    // The characters (extended grapheme clusters) of `text`, as views into it.
    static std::vector<std::string_view> characters(std::string_view text);
    static std::size_t characterCount(std::string_view text);
    // The first `count` characters.
    static std::string_view prefix(std::string_view text, std::size_t count);

    // Whether `needle` occurs in `haystack` ignoring case by the rules of the
    // user's locale. An empty needle is not contained.
    static bool localizedCaseInsensitiveContains(std::string_view haystack, std::string_view needle);
    // `text` case-folded by the user's locale, for repeated containment tests.
    static std::string localizedFolded(std::string_view text);
};

} // namespace velmora
