/*
 * Turns HTML into a flat list of text, start tag and end tag tokens in one forward walk, without
 * building a tree. tokenize passes text runs to appendDecodedText and each "<" to
 * consumeAngleBracket, which returns the offset to go on from; that offset lies past the "<", so
 * the walk always ends. Comments, declarations and the content of certain elements give no tokens.
 * Broken markup is no error: a "<" that opens no tag becomes text, and an unclosed comment
 * swallows the rest.
 */
#include "app/intelligence/transforms/HTMLTokenizer.hpp"

#include "app/intelligence/transforms/HTMLTokenizerScanning.hpp"
#include "platform/foundation/Text.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <utility>

namespace velmora::HTMLTokenizer {

namespace {

using HTMLScanning::TagCloseFinder;

// A start tag with one of these names gives no token, and everything up to its closing tag is
// skipped with it.
constexpr std::array<std::string_view, 7> skippedSubtreeTags = {"head",     "script",   "style", "title",
                                                                "noscript", "template", "svg"};

// Tags with these names count as self-closing even without a "/".
constexpr std::array<std::string_view, 13> voidTags = {"area",  "base", "br",   "col",    "embed", "hr", "img",
                                                       "input", "link", "meta", "source", "track", "wbr"};

struct NamedEntity {
    std::string_view name;
    std::string_view replacement;
};

// Names have to be in lower case here, because resolveEntity lowers the name it looks up before
// comparing.
constexpr std::array<NamedEntity, 21> namedEntities = {{
    {"amp", "&"},         {"lt", "<"},         {"gt", ">"},          {"quot", "\""},       {"apos", "'"},
    {"nbsp", " "},        {"mdash", "\u2014"}, {"ndash", "\u2013"},  {"hellip", "\u2026"}, {"lsquo", "\u2018"},
    {"rsquo", "\u2019"},  {"ldquo", "\u201C"}, {"rdquo", "\u201D"},  {"bull", "\u2022"},   {"copy", "\u00A9"},
    {"reg", "\u00AE"},    {"trade", "\u2122"}, {"middot", "\u00B7"}, {"times", "\u00D7"},  {"divide", "\u00F7"},
    {"plusmn", "\u00B1"},
}};

// The longest entity name between "&" and ";" that is looked up. Names are
// ASCII, so a longer byte run can only be a name that resolves to nothing.
constexpr std::size_t maxEntityNameLength = 10;

template <std::size_t N>
bool containsName(const std::array<std::string_view, N>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

bool startsWithAt(std::string_view text, std::size_t at, std::string_view prefix) {
    // The bounds test comes first because substr throws when the start lies past the end.
    return at <= text.size() && text.substr(at).starts_with(prefix);
}

char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowercasedName(std::string_view raw) {
    // Pure ASCII names are lowered byte by byte; any other goes through the Unicode routine.
    if (std::all_of(raw.begin(), raw.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        std::string result(raw);
        std::transform(result.begin(), result.end(), result.begin(), asciiLower);
        return result;
    }
    return Text::lowercased(raw);
}

// White space by the Unicode property; `next` is moved past the code point read.
bool whiteSpaceAt(std::string_view text, std::size_t at, std::size_t& next) {
    next = at;
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x80) {
        ++next;
        // The ASCII white space: a blank, and 0x09 to 0x0D, which is tab to carriage return.
        return byte == ' ' || (byte >= 0x09 && byte <= 0x0D);
    }
    return Text::isWhiteSpaceProperty(Text::nextCodePoint(text, next));
}

std::size_t skipWhiteSpace(std::string_view text, std::size_t at) {
    while (at < text.size()) {
        std::size_t next = at;
        if (!whiteSpaceAt(text, at, next)) break;
        at = next;
    }
    return at;
}

struct ParsedTag {
    std::string name;
    std::map<std::string, std::string> attributes;
    bool isEndTag = false;
    bool selfClosing = false;
    // Offset just past the closing ">", where scanning goes on.
    std::size_t end = 0;
};

struct ParsedAttributes {
    std::map<std::string, std::string> attributes;
    bool hasTrailingSolidus = false;
};

// Reads what stands between a tag's name and its ">". For "a=1 B='x y' /" it gives a = "1" and b =
// "x y", with the trailing solidus set. Every turn moves `i` forward, so the loop ends at the end
// of the piece.
ParsedAttributes parseAttributes(std::string_view piece) {
    ParsedAttributes result;
    bool solidus = false;
    std::size_t i = 0;
    const std::size_t n = piece.size();
    while (true) {
        i = skipWhiteSpace(piece, i);
        if (i >= n) {
            result.hasTrailingSolidus = solidus;
            return result;
        }
        if (piece[i] == '/') {
            solidus = true;
            ++i;
            continue;
        }
        const std::size_t nameStart = i;
        while (i < n && piece[i] != '=' && piece[i] != '/') {
            std::size_t next = i;
            if (whiteSpaceAt(piece, i, next)) break;
            i = next;
        }
        std::string name = lowercasedName(piece.substr(nameStart, i - nameStart));
        i = skipWhiteSpace(piece, i);
        std::string value;
        if (i < n && piece[i] == '=') {
            i = skipWhiteSpace(piece, i + 1);
            std::string_view raw;
            if (i < n && (piece[i] == '"' || piece[i] == '\'')) {
                const char quote = piece[i];
                const std::size_t close = piece.find(quote, i + 1);
                // A quote that is never closed takes the rest of the piece as its value.
                if (close == std::string_view::npos) {
                    raw = piece.substr(i + 1);
                    i = n;
                } else {
                    raw = piece.substr(i + 1, close - i - 1);
                    i = close + 1;
                }
            } else {
                const std::size_t valueStart = i;
                // An unquoted value runs to white space, so a "/" belongs to it: "href=a/" gives
                // "a/" and no trailing solidus.
                while (i < n) {
                    std::size_t next = i;
                    if (whiteSpaceAt(piece, i, next)) break;
                    i = next;
                }
                raw = piece.substr(valueStart, i - valueStart);
            }
            value = decodeHTMLEntities(raw);
        }
        // A stray "=" leaves the name empty; its value is read, to get past it, and dropped. When
        // a name is repeated, the last value wins.
        if (!name.empty()) result.attributes.insert_or_assign(std::move(name), std::move(value));
        // Only a "/" after the last attribute counts, so an attribute clears an earlier one.
        solidus = false;
    }
}

// `from` is the offset just after "<". The result is none when no name follows, when the name
// stops at something other than white space, "/" or ">", or when the finder has no close; the
// caller then keeps the "<" as text.
std::optional<ParsedTag> parseTag(std::string_view html, std::size_t from, TagCloseFinder& finder) {
    ParsedTag tag;
    std::size_t i = from;
    if (i < html.size() && html[i] == '/') {
        tag.isEndTag = true;
        ++i;
    }
    const std::size_t nameStart = i;
    bool stoppedOnCharacter = false;
    while (i < html.size()) {
        std::size_t next = i;
        if (!HTMLScanning::isNameCodePoint(Text::nextCodePoint(html, next))) {
            stoppedOnCharacter = true;
            break;
        }
        i = next;
    }
    if (i == nameStart) return std::nullopt;
    // stoppedOnCharacter implies that `i` is inside the text, so html[i] may be read.
    if (stoppedOnCharacter && html[i] != '>' && html[i] != '/') {
        std::size_t next = i;
        if (!whiteSpaceAt(html, i, next)) return std::nullopt;
    }
    const auto close = finder.find(i);
    if (!close) return std::nullopt;
    tag.name = lowercasedName(html.substr(nameStart, i - nameStart));
    auto parsed = parseAttributes(html.substr(i, *close - i));
    tag.selfClosing = parsed.hasTrailingSolidus || containsName(voidTags, tag.name);
    // Attributes on an end tag are parsed for the solidus but not kept.
    if (!tag.isEndTag) tag.attributes = std::move(parsed.attributes);
    tag.end = *close + 1;
    return tag;
}

std::size_t advancePastTagClose(std::string_view html, std::size_t from, TagCloseFinder& finder) {
    const auto close = finder.find(from);
    return close ? *close + 1 : html.size();
}

// `offset` is the length of the opening mark at `from`, so the search starts behind it. In
// "<!--a-->b", from 1 and offset 3 start at 4; "-->" is found at 5 and the result is 8, the offset
// of "b". Without a delimiter it is the end of the text.
std::size_t advancePast(std::string_view delimiter, std::string_view html, std::size_t from, std::size_t offset) {
    const std::size_t start = std::min(from + offset, html.size());
    const std::size_t found = html.find(delimiter, start);
    return found == std::string_view::npos ? html.size() : found + delimiter.size();
}

bool equalsIgnoringASCIICase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (asciiLower(a[i]) != asciiLower(b[i])) return false;
    }
    return true;
}

// Finds "</" and the name in any ASCII case and returns the offset past that tag's close, or the
// end of the text when there is none.
std::size_t advancePastClosingTag(std::string_view name, std::string_view html, std::size_t from,
                                  TagCloseFinder& finder) {
    std::size_t at = from;
    while (true) {
        const std::size_t found = html.find("</", at);
        if (found == std::string_view::npos) return html.size();
        const std::size_t afterName = found + 2 + name.size();
        if (afterName > html.size() || !equalsIgnoringASCIICase(html.substr(found + 2, name.size()), name)) {
            at = found + 2;
            continue;
        }
        if (afterName == html.size()) return html.size();
        std::size_t next = afterName;
        // The name has to end here: "</styles>" does not close a "style" element.
        if (html[afterName] == '>' || whiteSpaceAt(html, afterName, next)) {
            return advancePastTagClose(html, afterName, finder);
        }
        at = afterName;
    }
}

// Joins text to a text token that is already last, so "a<![CDATA[b]]>c" gives one token "abc" and
// two text tokens never stand side by side.
void appendDecodedText(std::string_view text, std::vector<HTMLToken>& tokens) {
    if (text.empty()) return;
    std::string decoded = decodeHTMLEntities(text);
    if (!tokens.empty()) {
        if (auto* last = std::get_if<HTMLToken::Text>(&tokens.back().value)) {
            last->text += decoded;
            return;
        }
    }
    tokens.push_back(HTMLToken{HTMLToken::Text{std::move(decoded)}});
}

std::size_t consumeAngleBracket(std::string_view html, std::size_t afterLT, std::vector<HTMLToken>& tokens,
                                TagCloseFinder& finder) {
    const std::size_t p = afterLT;
    if (startsWithAt(html, p, "!--")) return advancePast("-->", html, p, 3);
    if (startsWithAt(html, p, "![CDATA[")) {
        // 8 is the length of "![CDATA[".
        const std::size_t close = html.find("]]>", p + 8);
        if (close == std::string_view::npos) return html.size();
        appendDecodedText(html.substr(p + 8, close - p - 8), tokens);
        return close + 3;
    }
    // html[p] exists because tokenize deals with a "<" at the very end itself.
    if (html[p] == '!' || html[p] == '?') return advancePastTagClose(html, p, finder);
    auto tag = parseTag(html, p, finder);
    if (!tag) {
        // Only the "<" becomes text. Returning p has what follows scanned again, so a tag further
        // on is still found.
        appendDecodedText("<", tokens);
        return p;
    }
    if (tag->isEndTag) {
        tokens.push_back(HTMLToken{HTMLToken::EndTag{std::move(tag->name)}});
        return tag->end;
    }
    // A self-closing one such as "<svg/>" has no closing tag to look for; it gives an ordinary
    // start token.
    if (!tag->selfClosing && containsName(skippedSubtreeTags, tag->name)) {
        return advancePastClosingTag(tag->name, html, tag->end, finder);
    }
    tokens.push_back(
        HTMLToken{HTMLToken::StartTag{std::move(tag->name), std::move(tag->attributes), tag->selfClosing}});
    return tag->end;
}

// Takes the name without "&" and ";". "#65" and "#x41" both give "A"; none means that the text
// stays as it was written.
std::optional<std::string> resolveEntity(std::string_view name) {
    if (name.starts_with('#')) {
        std::string_view digits = name.substr(1);
        int base = 10;
        if (!digits.empty() && (digits.front() == 'x' || digits.front() == 'X')) {
            base = 16;
            digits.remove_prefix(1);
        }
        if (digits.empty()) return std::nullopt;
        std::uint32_t value = 0;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
        // An overflowing number sets the error, and a stray character, as in "12a", stops the
        // parse before the end; both are refused.
        if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
        // Zero, the surrogates and values above 0x10FFFF are not accepted as characters.
        if (value == 0 || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) return std::nullopt;
        std::string result;
        Text::appendCodePoint(result, static_cast<char32_t>(value));
        return result;
    }
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(), asciiLower);
    for (const auto& entity : namedEntities) {
        if (entity.name == lower) return std::string(entity.replacement);
    }
    return std::nullopt;
}

} // namespace

std::vector<HTMLToken> tokenize(std::string_view html) {
    std::vector<HTMLToken> tokens;
    TagCloseFinder finder(html);
    std::size_t position = 0;
    while (position < html.size()) {
        const std::size_t lt = html.find('<', position);
        if (lt == std::string_view::npos) {
            appendDecodedText(html.substr(position), tokens);
            break;
        }
        appendDecodedText(html.substr(position, lt - position), tokens);
        if (lt + 1 == html.size()) {
            appendDecodedText("<", tokens);
            break;
        }
        position = consumeAngleBracket(html, lt + 1, tokens, finder);
    }
    return tokens;
}

// Decodes in one pass and does not look at a replacement again: "&amp;lt;" gives "&lt;" and not
// "<".
std::string decodeHTMLEntities(std::string_view text) {
    std::size_t amp = text.find('&');
    if (amp == std::string_view::npos) return std::string(text);
    std::string result;
    result.reserve(text.size());
    std::size_t copied = 0;
    while (amp != std::string_view::npos) {
        result.append(text.substr(copied, amp - copied));
        // Only the next few bytes can hold the ";" of a name that resolves.
        const std::string_view window = text.substr(amp + 1, maxEntityNameLength + 1);
        // An "&" that ends the text gives an empty window, and so no semicolon.
        const std::size_t semicolon = window.find(';');
        std::optional<std::string> replacement;
        if (semicolon != std::string_view::npos) replacement = resolveEntity(window.substr(0, semicolon));
        if (replacement) {
            result += *replacement;
            // Skips the "&", the name and the ";": for "&lt;" at offset 0 this is 0 + 1 + 2 + 1 =
            // 4.
            copied = amp + 1 + semicolon + 1;
        } else {
            result += '&';
            // Steps over the "&" alone, so an entity right behind it is still decoded: "&&lt;"
            // gives "&<".
            copied = amp + 1;
        }
        amp = text.find('&', copied);
    }
    result.append(text.substr(copied));
    return result;
}

} // namespace velmora::HTMLTokenizer
