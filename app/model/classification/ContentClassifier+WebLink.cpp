/*
 * Looks for a web link in two passes: the whole trimmed text as one URL, then the links found in a
 * short window at its start. Both passes end in the same scheme check.
 */
#include "app/model/classification/ContentClassifier.hpp"

#include "platform/foundation/LinkFinder.hpp"
#include "platform/foundation/Text.hpp"

namespace velmora {

namespace {

constexpr std::size_t scanWindowCharacters = 200;

std::optional<UrlComponents> parseWebURL(std::string_view text) {
    auto url = UrlComponents::parse(text);
    if (!url) return std::nullopt;
    const auto scheme = url->lowercasedScheme();
    if (scheme != "http" && scheme != "https") return std::nullopt;
    return url;
}

} // namespace

std::optional<UrlComponents> ContentClassifier::detectWebLink(std::string_view text) {
    const std::string_view trimmed = Text::trimmedOfSpacesAndNewlines(text);
    // Whitespace inside means more than one word, so such a text goes straight to the window scan.
    if (!Text::containsCodePoint(trimmed, Text::isSpaceOrNewline)) {
        if (auto url = parseWebURL(trimmed)) return url;
    }

    const std::string window = Text::prefix(text, scanWindowCharacters);
    // The window is cut by characters but compared in bytes; equal sizes mean that nothing was
    // dropped.
    const bool wasCut = window.size() < text.size();
    for (const LinkFinder::Link& link : LinkFinder::findLinks(window)) {
        // substr throws when its start lies past the end, so this check must come first.
        if (link.range.utf8End() > window.size()) continue;
        // A link that reaches the cut with no whitespace after it may run on beyond it.
        if (wasCut && !Text::containsCodePoint(std::string_view(window).substr(link.range.utf8End()),
                                               Text::isWhiteSpaceProperty)) {
            continue;
        }
        if (auto url = parseWebURL(std::string_view(window).substr(link.range.utf8Offset, link.range.utf8Length))) {
            return url;
        }
    }
    return std::nullopt;
}

} // namespace velmora
