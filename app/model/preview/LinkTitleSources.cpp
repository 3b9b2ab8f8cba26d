/*
 * Looks for a title for a copied http or https link in the data that came with the copy. Each
 * lookup first reduces the copied text to a comparable form and accepts a candidate only when its
 * own address reduces to the same form. The HTML lookup searches in UTF-16 units, turns the pieces
 * it needs back into UTF-8, then strips tags, decodes entities and collapses white space, in that
 * order. The functions keep no state between calls apart from one compiled pattern, and fixed
 * limits bound how much of the HTML is examined.
 */
#include "app/model/preview/LinkTitleSources.hpp"

#include "platform/foundation/Regex.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/foundation/UrlComponents.hpp"

#include <array>
#include <cstdint>

namespace velmora {

namespace {

// The pattern is built once, on the first call, and shared afterwards. Group 1 is the address: the
// opening quote is optional, and the value ends at a quote, white space or ">".
const Regex& hrefPattern() {
    Regex::Options options;
    options.caseInsensitive = true;
    static const Regex pattern(R"(\bhref\s*=\s*["']?([^"'\s>]*))", options);
    return pattern;
}

// Folds only A to Z and leaves every other unit alone, so a match covers exactly as many units as
// the needle.
char16_t lowerAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

// Position of an ASCII needle in `text` from `from`, ignoring ASCII case.
std::size_t findIgnoringCase(const std::u16string& text, std::u16string_view needle, std::size_t from) {
    if (needle.size() > text.size()) return std::u16string::npos;
    for (std::size_t i = from; i + needle.size() <= text.size(); ++i) {
        bool equal = true;
        // Only the text is folded, so the needle must already be lower case, as "<a" and "</a"
        // are.
        for (std::size_t j = 0; j < needle.size() && equal; ++j) equal = lowerAscii(text[i + j]) == needle[j];
        if (equal) return i;
    }
    return std::u16string::npos;
}

// Each byte is taken as the code point of the same value, so no input can fail: 0xE9 becomes
// U+00E9, two bytes in UTF-8.
std::string latin1ToUtf8(const Bytes& bytes) {
    std::string out;
    for (auto byte : bytes) Text::appendCodePoint(out, byte);
    return out;
}

} // namespace

std::optional<std::string> LinkTitleSources::normalized(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    const std::string_view link = Text::trimmedOfSpacesAndNewlines(*text);
    // The length is tested on a view, before the text is copied or parsed.
    if (link.empty() || link.size() > maxLinkLength) return std::nullopt;
    std::string trimmed(link);
    auto url = UrlComponents::parse(trimmed);
    if (!url) return std::nullopt;
    const auto scheme = url->lowercasedScheme();
    if (!scheme || (*scheme != "http" && *scheme != "https")) return std::nullopt;
    if (!url->host || url->host->empty()) return std::nullopt;
    while (trimmed.ends_with('/')) trimmed.pop_back();
    // The text keeps its own letter case, as only the scheme test ignores case; links that differ
    // in case therefore compare as different. All trailing slashes are gone, so "x/y//" and "x/y"
    // agree.
    return trimmed;
}

std::optional<std::string> LinkTitleSources::cleaned(std::string_view text) {
    std::string out;
    std::string word;
    std::size_t offset = 0;
    // Ends the current word. The space goes in front of a word and only when one precedes it, so
    // leading, trailing and repeated white space disappears: " a \n b " gives "a b".
    auto flush = [&] {
        if (word.empty()) return;
        if (!out.empty()) out += ' ';
        out += word;
        word.clear();
    };
    while (offset < text.size()) {
        const auto start = offset;
        const char32_t c = Text::nextCodePoint(text, offset);
        if (Text::isSpaceOrNewline(c)) {
            flush();
        } else {
            // nextCodePoint has moved the offset past one character, so this copies its original
            // bytes instead of encoding it again.
            word.append(text.substr(start, offset - start));
        }
    }
    // The last word has no white space after it to end it.
    flush();
    if (out.empty()) return std::nullopt;
    return out;
}

// Decodes in three passes: named references, numeric ones, then "&amp;". The ampersand comes last
// so that escaped text is decoded one level only: "&amp;lt;" becomes "&lt;" and not "<".
std::string LinkTitleSources::decodeEntities(std::string_view text) {
    if (text.find('&') == std::string_view::npos) return std::string(text);
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> named{{
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&apos;", "'"}, {"&nbsp;", " "},
    }};
    std::string current(text);
    for (const auto& [reference, replacement] : named) current = replacingAll(current, reference, replacement);

    // Numeric references: "&#x" with hex digits (only a lower-case x), or "&#" with decimal digits, then ";".
    std::string numeric;
    std::size_t i = 0;
    while (i < current.size()) {
        if (current.compare(i, 2, "&#") == 0) {
            std::size_t j = i + 2;
            const bool hex = j < current.size() && current[j] == 'x';
            if (hex) ++j;
            const std::size_t digitsStart = j;
            while (j < current.size() && (hex ? std::isxdigit(static_cast<unsigned char>(current[j]))
                                              : std::isdigit(static_cast<unsigned char>(current[j])))) {
                ++j;
            }
            // At least one digit and the closing ";" are required; otherwise the "&" is copied as
            // it stands and reading goes on with the next character.
            if (j > digitsStart && j < current.size() && current[j] == ';') {
                std::uint64_t value = 0;
                bool overflow = false;
                for (std::size_t k = digitsStart; k < j; ++k) {
                    const char d = current[k];
                    // Setting bit 0x20 turns an upper-case hex letter into lower case, so "F" and
                    // "f" both give 15.
                    const unsigned digit = std::isdigit(static_cast<unsigned char>(d)) ? static_cast<unsigned>(d - '0')
                                                                                       : static_cast<unsigned>((d | 0x20) - 'a' + 10);
                    value = value * (hex ? 16 : 10) + digit;
                    // Testing after each digit keeps the value within 32 bits before the next
                    // multiplication, so the 64-bit value cannot wrap however long the number is.
                    if (value > UINT32_MAX) {
                        overflow = true;
                        break;
                    }
                }
                // "&#x41;" gives 65, the letter A. Surrogates and values above 0x10FFFF are not
                // characters, so such a reference stays in the text as written, semicolon
                // included.
                if (!overflow && !(value >= 0xD800 && value <= 0xDFFF) && value <= 0x10FFFF) {
                    Text::appendCodePoint(numeric, static_cast<char32_t>(value));
                } else {
                    numeric.append(current, i, j + 1 - i);
                }
                i = j + 1;
                continue;
            }
        }
        numeric += current[i];
        ++i;
    }

    return replacingAll(numeric, "&amp;", "&");
}

std::string LinkTitleSources::replacingAll(std::string_view text, std::string_view from, std::string_view to) {
    // An empty search text would be found at the same position for ever.
    if (from.empty()) return std::string(text);
    std::string out;
    std::size_t position = 0;
    for (std::size_t found; (found = text.find(from, position)) != std::string_view::npos;) {
        out.append(text.substr(position, found - position));
        out.append(to);
        // The search goes on after the match and does not look at inserted text: replacing "aa" by
        // "b" in "aaa" gives "ba".
        position = found + from.size();
    }
    out.append(text.substr(position));
    return out;
}

std::string LinkTitleSources::withoutTags(std::string_view text) {
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '<') {
            const auto close = text.find('>', i);
            // A "<" without a ">" ends the text: what stands before it is kept, the rest is
            // dropped.
            if (close == std::string_view::npos) return out;
            // The space keeps words apart that only a tag separated: "a<br>b" gives "a b". Extra
            // spaces are left for cleaned() to collapse.
            out += ' ';
            i = close + 1;
        } else {
            out += text[i++];
        }
    }
    return out;
}

std::optional<std::string> LinkTitleSources::titleFromURLsWithTitles(const Json& value,
                                                                     const std::optional<std::string>& copied) {
    const auto link = normalized(copied);
    if (!link) return std::nullopt;
    if (!value.is_array() || value.size() < 2) return std::nullopt;
    const auto& links = value[0];
    const auto& titles = value[1];
    auto singleText = [](const Json& list) -> std::optional<std::string> {
        if (!list.is_array() || list.size() != 1 || !list[0].is_string()) return std::nullopt;
        return list[0].get<std::string>();
    };
    const auto listed = singleText(links);
    const auto title = singleText(titles);
    // The copied link has a value here, so a listed address that does not normalise compares as
    // different and is refused.
    if (!listed || !title || normalized(listed) != link) return std::nullopt;
    return cleaned(*title);
}

std::optional<std::string> LinkTitleSources::titleFromAnchorIn(const std::optional<Bytes>& html,
                                                               const std::optional<std::string>& copied) {
    const auto link = normalized(copied);
    if (!link) return std::nullopt;
    if (!html || html->empty() || html->size() > maxAnchorDataBytes) return std::nullopt;
    const std::string_view raw(reinterpret_cast<const char*>(html->data()), html->size());
    // Bytes that are not valid UTF-8 are read as Latin-1, which accepts any byte, so a wrongly
    // encoded page still yields its ASCII markup.
    const std::u16string text = Text::toUtf16(Text::isValidUtf8(raw) ? std::string(raw) : latin1ToUtf8(*html));
    if (text.empty()) return std::nullopt;

    std::size_t search = 0;
    std::size_t examined = 0;
    // The last closing tag found is kept across anchors and searched for again only once it lies
    // before the current content, which avoids scanning the same stretch for every anchor.
    std::size_t closing = std::u16string::npos;
    for (;;) {
        const auto open = findIgnoringCase(text, u"<a", search);
        if (open == std::u16string::npos || open + 2 >= text.size()) return std::nullopt;
        const char16_t after = text[open + 2];
        const bool surrogate = after >= 0xD800 && after <= 0xDFFF;
        // White space must follow "<a", which rules out tags such as "<abbr". A lone surrogate is
        // half a character and is rejected before the white space test.
        if (surrogate || !Text::isSpaceOrNewline(after)) {
            search = open + 2;
            continue;
        }
        const auto tagLimit = std::min(text.size(), open + 2 + maxOpeningTagLength);
        std::size_t tagEnd = std::u16string::npos;
        for (std::size_t i = open + 2; i < tagLimit; ++i) {
            if (text[i] == u'>') {
                tagEnd = i;
                break;
            }
        }
        // A tag that does not end within the limit is stepped over and does not count as an
        // examined anchor.
        if (tagEnd == std::u16string::npos) {
            search = open + 2;
            continue;
        }
        const std::size_t contentStart = tagEnd + 1;
        if (closing == std::u16string::npos || closing < contentStart) closing = findIgnoringCase(text, u"</a", contentStart);
        // With no closing tag after this point, no later anchor can have one either.
        if (closing == std::u16string::npos) return std::nullopt;

        const auto tag = Text::fromUtf16(std::u16string_view(text).substr(open, tagEnd + 1 - open));
        if (auto match = hrefPattern().firstMatch(tag); match && match->ranges.size() > 1 && match->ranges[1]) {
            const auto& group = *match->ranges[1];
            // Addresses in HTML carry "&" as "&amp;", so the value is decoded before it is
            // compared with the copied link.
            const auto href = decodeEntities(tag.substr(group.utf8Offset, group.utf8Length));
            if (normalized(href) == link) {
                // The first anchor with the right address decides: when its content is too long,
                // later anchors are not tried.
                if (closing - contentStart > maxAnchorContentLength) return std::nullopt;
                const auto content = Text::fromUtf16(std::u16string_view(text).substr(contentStart, closing - contentStart));
                // Tags go before entities are decoded, so a title written as "&lt;b&gt;" keeps its
                // visible "<b>" instead of losing it as markup.
                return cleaned(decodeEntities(withoutTags(content)));
            }
        }
        // Reached only by anchors that did not match; the last one allowed ends the search.
        if (++examined >= maxAnchorsExamined || contentStart >= text.size()) return std::nullopt;
        search = contentStart;
    }
}

std::optional<std::string> LinkTitleSources::titleFromLinkMetadata(const std::optional<Bytes>&,
                                                                   const std::optional<std::string>&) {
    return std::nullopt;
}

} // namespace velmora
